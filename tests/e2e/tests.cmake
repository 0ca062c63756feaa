# End-to-end tests: the program's own assembly in a real window under Xvfb, driven
# from outside (window manager, loopback HTTPS service), as a user would.
add_executable(velquora_e2e_app ${CMAKE_CURRENT_LIST_DIR}/e2e_app.cpp)
target_link_libraries(velquora_e2e_app PRIVATE velquora_app velquora_warnings)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME e2e.main_window
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display.sh
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/main_window_test.py
          --app $<TARGET_FILE:velquora_e2e_app> --program $<TARGET_FILE:velquora>
          --demo ${PROJECT_BINARY_DIR}/demo --source ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e.main_window PROPERTIES LABELS e2e TIMEOUT 1200)

# Deep links, second launches and the opener: the program started as the desktop
# starts it, a recording default handler and a recording file manager on a private
# session bus.
add_executable(velquora_e2e_desktop ${CMAKE_CURRENT_LIST_DIR}/desktop_app.cpp)
target_link_libraries(velquora_e2e_desktop PRIVATE velquora_app velquora_warnings)
add_executable(velquora_file_manager_recorder ${CMAKE_CURRENT_LIST_DIR}/file_manager_recorder.cpp)
target_link_libraries(velquora_file_manager_recorder PRIVATE PkgConfig::GIO velquora_warnings)
add_test(NAME e2e.desktop_integration
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display.sh dbus-run-session --
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/desktop_integration_test.py
          --app $<TARGET_FILE:velquora_e2e_desktop>
          --file-manager $<TARGET_FILE:velquora_file_manager_recorder>
          --demo ${PROJECT_BINARY_DIR}/demo --source ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e.desktop_integration PROPERTIES LABELS e2e TIMEOUT 1200)

# The context menu and the menu bar: real input with xdotool, the menus read through
# the accessibility bus of a private session bus, as a screen reader reads them.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
add_executable(velquora_menu_reader ${CMAKE_CURRENT_LIST_DIR}/menu_reader.cpp)
target_link_libraries(velquora_menu_reader PRIVATE PkgConfig::ATSPI fmt::fmt velquora_warnings)
add_test(NAME e2e.menus
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display.sh dbus-run-session --
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/menus_test.py
          --app $<TARGET_FILE:velquora_e2e_app> --reader $<TARGET_FILE:velquora_menu_reader>
          --demo ${PROJECT_BINARY_DIR}/demo --source ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e.menus PROPERTIES LABELS e2e TIMEOUT 1200)

# Message dialogs from a page: real GTK dialogs over the main window, answered from
# the keyboard.
add_test(NAME e2e.dialogs
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display.sh
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/dialog_test.py
          --app $<TARGET_FILE:velquora_e2e_app> --demo ${PROJECT_BINARY_DIR}/demo --source ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e.dialogs PROPERTIES LABELS e2e TIMEOUT 1200)

# The window and web view commands from a real page, checked against the X server's
# view of the window while the window manager and the pointer change it.
add_test(NAME e2e.window
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display.sh
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/window_test.py
          --app $<TARGET_FILE:velquora_e2e_app> --demo ${PROJECT_BINARY_DIR}/demo --source ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e.window PROPERTIES LABELS e2e TIMEOUT 1200)
