# velquora_layer(<name> [DEPS <layer targets>...] [PRIVATE_DEPS <targets>...])
#
# Makes the library target velquora_<name> from every .cpp of the calling folder,
# leaving out the files that belong to the other platform. A file says so by its
# last name part: the platform itself (_unix, _win32) or what it wraps when that
# exists on one platform only (see velquora_platform_suffixes below).
function(velquora_layer name)
  cmake_parse_arguments(arg "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  velquora_filter_platform_sources(sources)
  set(target velquora_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${arg_DEPS} PRIVATE velquora_warnings ${arg_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${arg_DEPS})
  endif()
endfunction()

# Name suffixes of files built on one platform only:
#   Linux:   _unix, _curl (libcurl), _icu (the ICU library linked in)
#   Windows: _win32, _winhttp (WinHTTP), _icudll (the system's icu.dll, loaded at run time)
set(VELQUORA_LINUX_ONLY_SUFFIXES unix curl icu)
set(VELQUORA_WINDOWS_ONLY_SUFFIXES win32 winhttp icudll)

# Drops from the list variable <var> the files of the platform not built for.
function(velquora_filter_platform_sources var)
  if(WIN32)
    set(other ${VELQUORA_LINUX_ONLY_SUFFIXES})
  else()
    set(other ${VELQUORA_WINDOWS_ONLY_SUFFIXES})
  endif()
  set(files ${${var}})
  foreach(suffix IN LISTS other)
    list(FILTER files EXCLUDE REGEX "_${suffix}(_test)?\\.cpp$")
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()
