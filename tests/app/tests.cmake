# The page bridge end to end needs a display: the test program runs itself again
# under scripts/with-display.sh (tests/platform/gtk_test_support.cpp).
if(TARGET velquora_app_tests AND NOT WIN32)
  target_sources(velquora_app_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/gtk_test_support.cpp)
endif()
