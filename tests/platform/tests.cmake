# The WebView2 backend's tests under Wine run against a stand-in for the runtime's
# loader (tests/platform/webview2_standin), built from our own interface
# declarations and put beside the test program, where the backend looks for the
# loader. The web view test also drives the real page bridge, on the recording
# toolkit's application.
if(WIN32 AND TARGET velquora_platform_tests)
  add_library(velquora_webview2_standin SHARED
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/webview2_standin/standin_loader.cpp)
  target_include_directories(velquora_webview2_standin PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velquora_webview2_standin PRIVATE velquora_warnings ole32 shlwapi user32)
  target_link_options(velquora_webview2_standin PRIVATE -static)
  set_target_properties(velquora_webview2_standin PROPERTIES
    PREFIX "" OUTPUT_NAME WebView2Loader
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(velquora_platform_tests velquora_webview2_standin)
  target_include_directories(velquora_platform_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/webview2_standin)
  target_link_libraries(velquora_platform_tests PRIVATE velquora_bridge velquora_platform_fake ole32 user32)
endif()

# The same web view tests once more where Wine can make windows (the shared prefix
# runs without a display, where they skip).
if(WIN32 AND TARGET velquora_platform_tests)
  add_test(NAME windows.webview2.with_windows
    COMMAND ${CMAKE_COMMAND} -DWINE_RUN=${PROJECT_SOURCE_DIR}/scripts/wine-run.sh
      -DPREFIX=${CMAKE_BINARY_DIR}/wineprefix-webview2 -DPROGRAM=$<TARGET_FILE:velquora_platform_tests>
      -DFILTER=WebView2Test.* -P ${CMAKE_CURRENT_SOURCE_DIR}/platform/webview2_null_display.cmake)
  set_tests_properties(windows.webview2.with_windows PROPERTIES LABELS "windows;platform" TIMEOUT 900)
endif()

# The WebView2 message channel script, under Node's test runner.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND NOT WIN32)
  add_test(NAME platform.js.webview2_channel
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/platform/js/webview2_ipc_channel.test.js)
  set_tests_properties(platform.js.webview2_channel PROPERTIES LABELS platform)
endif()
