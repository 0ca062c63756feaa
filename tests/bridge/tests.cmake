# Page-side event and channel scripts, under Node's test runner.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_test(NAME bridge.js.events
    COMMAND ${NODE_EXECUTABLE} --test
      ${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/event_page.test.js
      ${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/channel.test.js)
  set_tests_properties(bridge.js.events PROPERTIES LABELS bridge)
endif()
