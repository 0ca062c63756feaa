# velquora_embed(<target> <namespace> <symbol> <file> [AS_IS])
#
# Compiles the bytes of <file> into <target> as
#   extern const std::string_view <namespace>::<symbol>;
# A page script (.js) goes in with its comments and layout taken out by esbuild,
# which changes nothing else: the scripts are injected into every document and
# frame, and held in the program. AS_IS keeps a file's bytes unchanged (a .js file
# that is not a whole script, such as a lone function expression).
# The module that uses it declares the same name in its own header. Editing the
# file re-runs the configure step, which writes the generated source again.
find_program(VELQUORA_ESBUILD esbuild REQUIRED)

function(velquora_embed target ns symbol file)
  cmake_parse_arguments(arg "AS_IS" "" "" ${ARGN})
  get_filename_component(path "${file}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  set(source "${path}")
  if(path MATCHES "\\.js$" AND NOT arg_AS_IS)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.min.js")
    execute_process(
      COMMAND "${VELQUORA_ESBUILD}" "${path}" --minify-whitespace --log-level=error "--outfile=${source}"
      RESULT_VARIABLE minified ERROR_VARIABLE why)
    if(NOT minified EQUAL 0)
      message(FATAL_ERROR "esbuild could not read ${path}:\n${why}")
    endif()
  endif()
  file(READ "${source}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Generated from ${path}.\n#include <string_view>\nnamespace ${ns} {\nnamespace {\nconstexpr char bytes[] = {${bytes} '\\0'};\n}\nextern const std::string_view ${symbol};\nconst std::string_view ${symbol}{bytes, ${len}};\n}\n" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
