# Page-side event and channel scripts, under Node's test runner.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND NOT WIN32)
  add_test(NAME bridge.js.events
    COMMAND ${NODE_EXECUTABLE} --test
      ${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/event_page.test.js
      ${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/channel.test.js)
  set_tests_properties(bridge.js.events PROPERTIES LABELS bridge)
  # The page transport: payload encoder, headers, fallback, early invocations.
  add_test(NAME bridge.js.transport
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/transport.test.js)
  set_tests_properties(bridge.js.transport PROPERTIES LABELS bridge)
  # The dpi classes and the window and web view namespaces on the page's transport.
  add_test(NAME bridge.js.window_api
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/window_api.test.js)
  set_tests_properties(bridge.js.window_api PROPERTIES LABELS bridge)
  # The global API bundle: mocks, plugin listeners and the app, path, image and tray wrappers.
  add_test(NAME bridge.js.api
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/api.test.js)
  set_tests_properties(bridge.js.api PROPERTIES LABELS bridge)
endif()
