if(WIN32)
  # Two copies of a small program on the real single-instance facility, started by
  # the tests under Wine.
  add_executable(velquora_instance_probe ${CMAKE_CURRENT_LIST_DIR}/probe/instance_probe_win32.cpp)
  target_link_libraries(velquora_instance_probe PRIVATE velquora_desktop velquora_warnings)
  if(TARGET velquora_desktop_tests)
    # The update tests' launch recorder plays a program named for a URL.
    add_dependencies(velquora_desktop_tests velquora_instance_probe velquora_launch_recorder)
    target_compile_definitions(velquora_desktop_tests PRIVATE
      VELQUORA_INSTANCE_PROBE="Z:$<TARGET_FILE:velquora_instance_probe>"
      VELQUORA_LAUNCH_RECORDER="Z:$<TARGET_FILE:velquora_launch_recorder>")
    target_link_libraries(velquora_desktop_tests PRIVATE advapi32)
    # The hand-off window is a real top-level window, which Wine makes only with an
    # X display: this run gets one, in a prefix of its own (the window tests' display
    # prefix is bound to their display).
    add_test(NAME windows.desktop.single_instance
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display.sh ${CMAKE_CURRENT_LIST_DIR}/wine_display_run.sh
              ${CMAKE_BINARY_DIR}/wineprefix-desktop $<TARGET_FILE:velquora_desktop_tests>
              --gtest_filter=SingleInstanceWindows.*)
    set_tests_properties(windows.desktop.single_instance PROPERTIES LABELS "windows;desktop" TIMEOUT 900
                         RUN_SERIAL TRUE)
  endif()
elseif(TARGET velquora_desktop_tests)
  # The scheme tests ask the desktop's own lookup (GIO) what it finds.
  target_link_libraries(velquora_desktop_tests PRIVATE PkgConfig::GIO)
endif()

# The page's `deepLink`, `opener` and `dialog` members and the dialog page script,
# under Node's test runner.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND NOT WIN32)
  add_test(NAME desktop.js.api COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_LIST_DIR}/js/desktop_api.test.js)
  set_tests_properties(desktop.js.api PROPERTIES LABELS desktop)
  add_test(NAME desktop.js.dialog COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_LIST_DIR}/js/dialog_scripts.test.js)
  set_tests_properties(desktop.js.dialog PROPERTIES LABELS desktop)
endif()
