# The page's `updater` API script, under Node's test runner.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND NOT WIN32)
  add_test(NAME update.js.updater_api
    COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/update/js/updater_api.test.js)
  set_tests_properties(update.js.updater_api PROPERTIES LABELS update)
endif()

# A package written to a disk that is really full: a 64 KiB file system of the
# test's own, mounted where nothing else sees it.
if(NOT WIN32)
  add_test(NAME update.full_disk
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/update/with_tiny_filesystem.sh ${CMAKE_CURRENT_BINARY_DIR}/tiny-filesystem
            $<TARGET_FILE:velquora_update_tests> --gtest_filter=InstallerFullDisk.ADiskThatFillsUpSaysSoAndKeepsNothing)
  set_tests_properties(update.full_disk PROPERTIES LABELS update SKIP_RETURN_CODE 77)
endif()
