# The page's `updater` API script, under Node's test runner.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND NOT WIN32)
  add_test(NAME update.js.updater_api
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/update/js/updater_api.test.js)
  set_tests_properties(update.js.updater_api PROPERTIES LABELS update)
endif()
