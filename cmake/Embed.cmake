# velquora_embed(<target> <namespace> <symbol> <file>)
#
# Compiles the bytes of <file>, unchanged, into <target> as
#   extern const std::string_view <namespace>::<symbol>;
# The module that uses it declares the same name in its own header. Editing the
# file re-runs the configure step, which writes the generated source again.
function(velquora_embed target ns symbol file)
  get_filename_component(path "${file}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Generated from ${path}.\n#include <string_view>\nnamespace ${ns} {\nnamespace {\nconstexpr char bytes[] = {${bytes} '\\0'};\n}\nextern const std::string_view ${symbol};\nconst std::string_view ${symbol}{bytes, ${len}};\n}\n" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
