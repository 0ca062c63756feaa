# Libraries of the Windows build. Nothing comes from the host's /usr/include:
#  - header-only libraries are reached through a folder of the build tree that
#    holds symbolic links to their folders only;
#  - libsodium is built from Debian's source packages, once per build
#    tree (scripts/build-windows-libs.sh);
#  - zlib is Debian's mingw package; ICU and libcurl have no Windows build here:
#    IDNA loads the system's icu.dll at run time and HTTP goes through WinHTTP.

set(cross_include "${CMAKE_BINARY_DIR}/cross-include")
file(MAKE_DIRECTORY "${cross_include}")
foreach(folder nlohmann fmt date)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${folder} "${cross_include}/${folder}" SYMBOLIC)
endforeach()

# A fixed thousands separator keeps fmt from reading std::locale, whose facets
# would bring most of the C++ library's locale and stream code into the program.
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${cross_include}"
  INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY;FMT_STATIC_THOUSANDS_SEPARATOR=','")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${cross_include}")
target_include_directories(velquora_date SYSTEM INTERFACE "${cross_include}")

set(VELQUORA_WINDOWS_LIBS "${CMAKE_BINARY_DIR}/windows-libs" CACHE PATH
    "Prefix of the libraries built from Debian's source packages for Windows")
execute_process(
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-windows-libs.sh"
    "${VELQUORA_WINDOWS_LIBS}" "${CMAKE_BINARY_DIR}/windows-libs-src" "${CMAKE_TOOLCHAIN_FILE}"
  RESULT_VARIABLE libs_rc)
if(NOT libs_rc EQUAL 0)
  message(FATAL_ERROR "Building the Windows libraries into ${VELQUORA_WINDOWS_LIBS} failed")
endif()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

function(velquora_windows_lib target file)
  set(path "${VELQUORA_WINDOWS_LIBS}/lib/${file}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing after building the Windows libraries")
  endif()
  target_include_directories(${target} SYSTEM INTERFACE "${VELQUORA_WINDOWS_LIBS}/include")
  target_link_libraries(${target} INTERFACE "${path}" ${ARGN})
endfunction()

# The static build wants to be told so by its users (no dllimport).
velquora_windows_lib(velquora_sodium libsodium.a)
target_compile_definitions(velquora_sodium INTERFACE SODIUM_STATIC)

target_link_libraries(velquora_http INTERFACE winhttp crypt32)
