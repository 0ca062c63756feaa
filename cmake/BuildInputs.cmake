# Build inputs: chosen per build, validated here so that a bad value stops the
# configure step instead of the program at start-up.
#
# The defaults point at the demo service on loopback. Its throw-away keys and
# certificates are made in ${CMAKE_BINARY_DIR}/demo by scripts/gen-demo-secrets.sh:
#   - VELQUORA_UPDATE_PUBKEY empty        -> the demo update-signing key
#   - VELQUORA_EXTRA_CA_FILE left as is   -> the demo CA (its default value)
#   - VELQUORA_EXTRA_CA_FILE set to ""    -> no extra CA: the system store only
# A release build sets every input on the command line (see README.md).

set(VELQUORA_DEMO_DIR "${CMAKE_BINARY_DIR}/demo")

set(VELQUORA_APP_ID "org.velquora.desktop" CACHE STRING
    "Application identifier (reverse-domain, three lower-case labels)")
set(VELQUORA_SERVICE_URL "https://localhost:8443/" CACHE STRING
    "Service URL: absolute https URL with the path /")
set(VELQUORA_UPDATE_URL "https://localhost:8443/releases/latest.json" CACHE STRING
    "Update manifest URL: absolute https URL ending in /releases/latest.json")
set(VELQUORA_UPDATE_PUBKEY "" CACHE STRING
    "Base64 of a minisign public-key file (empty: the demo key of this build tree)")
set(VELQUORA_BUILD_CODE "5e1d0c9a" CACHE STRING "Build code: eight lower-case hex digits")
set(VELQUORA_EXTRA_CA_FILE "${VELQUORA_DEMO_DIR}/ca.pem" CACHE STRING
    "PEM file whose certificates are trusted besides the system store (empty: none)")

execute_process(
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/gen-demo-secrets.sh" "${VELQUORA_DEMO_DIR}"
  RESULT_VARIABLE demo_rc
  ERROR_VARIABLE demo_err)
if(NOT demo_rc EQUAL 0)
  message(FATAL_ERROR "Making the demo keys and certificates in ${VELQUORA_DEMO_DIR} failed:\n${demo_err}")
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VELQUORA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${VELQUORA_GENERATED_DIR}")
set(ca_out "${VELQUORA_GENERATED_DIR}/extra_ca.pem")

execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/check_build_inputs.py"
    --app-id "${VELQUORA_APP_ID}"
    --service-url "${VELQUORA_SERVICE_URL}"
    --update-url "${VELQUORA_UPDATE_URL}"
    --pubkey "${VELQUORA_UPDATE_PUBKEY}"
    --demo-pubkey-file "${VELQUORA_DEMO_DIR}/minisign.pub"
    --build-code "${VELQUORA_BUILD_CODE}"
    --ca-file "${VELQUORA_EXTRA_CA_FILE}"
    --ca-out "${ca_out}"
  RESULT_VARIABLE check_rc
  OUTPUT_VARIABLE check_out
  ERROR_VARIABLE check_err)
if(NOT check_rc EQUAL 0)
  message(FATAL_ERROR "Invalid build inputs:\n${check_err}")
endif()
string(REGEX MATCH "pubkey=([A-Za-z0-9+/=]+)" _ "${check_out}")
set(VELQUORA_RESOLVED_UPDATE_PUBKEY "${CMAKE_MATCH_1}")
file(READ "${ca_out}" VELQUORA_RESOLVED_EXTRA_CA_PEM)

# Editing the inputs' files re-runs this check.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/check_build_inputs.py"
  "${VELQUORA_DEMO_DIR}/minisign.pub")
if(VELQUORA_EXTRA_CA_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELQUORA_EXTRA_CA_FILE}")
endif()

set(demo_parts "")
if(VELQUORA_UPDATE_PUBKEY STREQUAL "")
  list(APPEND demo_parts "the demo update key")
endif()
if(VELQUORA_EXTRA_CA_FILE STREQUAL "${VELQUORA_DEMO_DIR}/ca.pem")
  list(APPEND demo_parts "the demo CA")
endif()
if(demo_parts)
  list(JOIN demo_parts " and " demo_text)
  if(VELQUORA_SERVICE_URL MATCHES "^https://(localhost|127\\.0\\.0\\.1|\\[::1\\])[:/]")
    message(STATUS "Build inputs: ${VELQUORA_SERVICE_URL} with ${demo_text} (demo build)")
  else()
    message(WARNING "Build inputs: ${demo_text} of this build tree with the service ${VELQUORA_SERVICE_URL}; "
                    "a release build sets VELQUORA_UPDATE_PUBKEY and VELQUORA_EXTRA_CA_FILE explicitly.")
  endif()
endif()
