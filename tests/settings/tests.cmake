# Configures the tree with bad build inputs; slow-ish (one configure per case). The
# checks run on the build machine, so the Linux build covers them.
if(NOT WIN32)
  add_test(NAME settings.build_inputs_check
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/build_inputs_check
      -P ${CMAKE_CURRENT_SOURCE_DIR}/settings/build_inputs_check.cmake)
  set_tests_properties(settings.build_inputs_check PROPERTIES LABELS settings TIMEOUT 600)
endif()

# The record's tests compare it with the build inputs this tree was configured with.
if(TARGET velquora_settings_tests)
  target_include_directories(velquora_settings_tests PRIVATE ${PROJECT_BINARY_DIR}/src/settings/generated)
endif()
