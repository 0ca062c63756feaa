# The packages: the Debian package on Linux, the Windows Installer package under
# Wine, each built by the packaging scripts from this tree's program, and a probe
# whose bundle marker the tests patch as the scripts patch the program's.
add_executable(velquora_bundle_probe ${CMAKE_CURRENT_LIST_DIR}/bundle_probe.cpp)
target_link_libraries(velquora_bundle_probe PRIVATE velquora_app velquora_warnings)
target_link_options(velquora_bundle_probe PRIVATE -Wl,--undefined=velquora_bundle_marker)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(NOT WIN32)
  add_test(NAME packaging.deb
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_package_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:velquora>
            ${PROJECT_VERSION} $<TARGET_FILE:velquora_bundle_probe>)
  set_tests_properties(packaging.deb PROPERTIES LABELS packaging TIMEOUT 900)
endif()

# Under Wine, in a display prefix of its own that the test makes afresh and stops.
if(WIN32 AND TARGET velquora_handoff_probe)
  add_executable(velquora_registry_dump ${CMAKE_CURRENT_LIST_DIR}/registry_dump_win32.cpp)
  target_link_libraries(velquora_registry_dump PRIVATE velquora_base velquora_warnings advapi32 shell32)
  add_test(NAME windows.packaging.msi
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/msi_package_test.py
            --source ${PROJECT_SOURCE_DIR} --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh
            --prefix ${CMAKE_BINARY_DIR}/wineprefix-msi --program $<TARGET_FILE:velquora>
            --version ${PROJECT_VERSION} --app-id ${VELQUORA_APP_ID}
            --handoff $<TARGET_FILE:velquora_handoff_probe> --reader $<TARGET_FILE:velquora_window_text>
            --registry $<TARGET_FILE:velquora_registry_dump> --bundle-probe $<TARGET_FILE:velquora_bundle_probe>)
  set_tests_properties(windows.packaging.msi PROPERTIES LABELS "windows;packaging;display" TIMEOUT 900
                       RUN_SERIAL TRUE)
endif()

# The Windows program stays within 2 MiB once stripped.
if(WIN32)
  add_test(NAME windows.packaging.program_size
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:velquora> -DSTRIP=${VELQUORA_MINGW_TRIPLE}-strip
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/program_size -DLIMIT=2097152
            -P ${CMAKE_CURRENT_LIST_DIR}/program_size.cmake)
  set_tests_properties(windows.packaging.program_size PROPERTIES LABELS "windows;packaging")
endif()
