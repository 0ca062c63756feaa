# Libraries come from Debian's packages (scripts/install-deps.sh); the Windows
# build takes its own set (DependenciesWindows.cmake). Either way the layers link
# the same names:
#   velquora_date     the date library (header-only)
#   velquora_sodium   libsodium
#   velquora_idna     what url_idna_*.cpp needs (ICU on Linux)
#   velquora_http     what http_client_*.cpp needs (libcurl on Linux)
# plus ZLIB::ZLIB, fmt::fmt, nlohmann_json::nlohmann_json and Threads::Threads.
find_package(Threads REQUIRED)
add_library(velquora_date INTERFACE)
add_library(velquora_sodium INTERFACE)
add_library(velquora_idna INTERFACE)
add_library(velquora_http INTERFACE)

if(WIN32)
  include(DependenciesWindows)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
# The date library is header-only in Debian (libhowardhinnant-date-dev).
find_path(DATE_INCLUDE_DIR date/date.h REQUIRED)
target_include_directories(velquora_date SYSTEM INTERFACE ${DATE_INCLUDE_DIR})
target_link_libraries(velquora_sodium INTERFACE PkgConfig::SODIUM)
target_link_libraries(velquora_idna INTERFACE PkgConfig::ICU)
target_link_libraries(velquora_http INTERFACE CURL::libcurl)
