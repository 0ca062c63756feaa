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
