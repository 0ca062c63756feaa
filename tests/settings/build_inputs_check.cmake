# Configures the source tree with one bad build input at a time and expects the
# configure step to fail naming that input; one good non-default set of inputs
# (what a release build passes) must configure and reach the generated header.
#
#   cmake -DSOURCE_DIR=<src> -DWORK_DIR=<scratch dir> -P build_inputs_check.cmake

cmake_minimum_required(VERSION 3.25)
foreach(v SOURCE_DIR WORK_DIR)
  if(NOT ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A public key only: the secret half of this key was never kept.
set(pubkey "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTI4QTQ1MDg2MzExNTAzQwpSV1E4VUJGakNFV0s0bS9uOElIc3NKaEF3U0NKaWxyNWlRdmhHeVpNYWVDY2t6d3MyOXV3d09UWAo=")
file(WRITE "${WORK_DIR}/key-only.pem" "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIA==\n-----END PRIVATE KEY-----\n")
file(WRITE "${WORK_DIR}/bad-key.txt" "untrusted comment: x\nRWQshort\n")
execute_process(COMMAND base64 -w0 "${WORK_DIR}/bad-key.txt" OUTPUT_VARIABLE short_key)

set(good
  VELQUORA_APP_ID=com.example.velquora
  VELQUORA_SERVICE_URL=https://app.example.com/
  VELQUORA_UPDATE_URL=https://updates.example.com/desktop/releases/latest.json
  VELQUORA_UPDATE_PUBKEY=${pubkey}
  VELQUORA_BUILD_CODE=0123abcd
  VELQUORA_EXTRA_CA_FILE=)

# Runs the configure step with the good inputs, <name> replaced by <value>.
function(configure out_rc out_log name value)
  set(args -S "${SOURCE_DIR}" -B "${build}" -G Ninja
    -DVELQUORA_BUILD_TESTS=OFF -DVELQUORA_BUILD_BENCHMARKS=OFF)
  foreach(kv IN LISTS good)
    string(REGEX MATCH "^[A-Z_]+" k "${kv}")
    if(k STREQUAL name)
      list(APPEND args "-D${name}=${value}")
    else()
      list(APPEND args "-D${kv}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_log} "${log}" PARENT_SCOPE)
endfunction()

set(failures "")

configure(rc log "" "")
if(NOT rc EQUAL 0)
  list(APPEND failures "release-style inputs did not configure:\n${log}")
else()
  file(READ "${build}/src/settings/generated/settings/build_inputs.hpp" header)
  foreach(expected "\"https://app.example.com/\"" "\"${pubkey}\"" "\"0123abcd\"" "R\"pem()pem\"")
    string(FIND "${header}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "generated header lacks ${expected}")
    endif()
  endforeach()
endif()

# name | bad value
set(cases
  "VELQUORA_SERVICE_URL|http://app.example.com/"
  "VELQUORA_SERVICE_URL|https://app.example.com/app/"
  "VELQUORA_SERVICE_URL|https://app.example.com/?q=1"
  "VELQUORA_SERVICE_URL|https://user:secret@app.example.com/"
  "VELQUORA_SERVICE_URL|https://App.Example.com/"
  "VELQUORA_UPDATE_URL|http://updates.example.com/releases/latest.json"
  "VELQUORA_UPDATE_URL|https://updates.example.com/releases/latest"
  "VELQUORA_UPDATE_PUBKEY|not base64!"
  "VELQUORA_UPDATE_PUBKEY|${short_key}"
  "VELQUORA_BUILD_CODE|0123ABCD"
  "VELQUORA_APP_ID|com.example"
  "VELQUORA_APP_ID|com.example.Velquora"
  "VELQUORA_EXTRA_CA_FILE|${WORK_DIR}/missing.pem"
  "VELQUORA_EXTRA_CA_FILE|${WORK_DIR}/key-only.pem")

foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} name)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 value)
  configure(rc log "${name}" "${value}")
  if(rc EQUAL 0)
    list(APPEND failures "${name}='${value}' was accepted")
  elseif(NOT log MATCHES "${name}:")
    list(APPEND failures "${name}='${value}' failed without naming ${name}:\n${log}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
