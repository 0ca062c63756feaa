# The program's Windows resources (resources/windows): icon, version information and
# the application manifest, compiled with windres. VELQUORA_WINDOWS_RESOURCES names
# the script for the programs that carry them.
enable_language(RC)
set(VELQUORA_ICON_FILE "${PROJECT_SOURCE_DIR}/resources/icons/icon.ico")
set(VELQUORA_MANIFEST_FILE "${CMAKE_BINARY_DIR}/generated/velquora.manifest")
configure_file("${PROJECT_SOURCE_DIR}/resources/windows/velquora.manifest.in" "${VELQUORA_MANIFEST_FILE}" @ONLY)
set(VELQUORA_WINDOWS_RESOURCES "${CMAKE_BINARY_DIR}/generated/velquora.rc")
configure_file("${PROJECT_SOURCE_DIR}/resources/windows/velquora.rc.in" "${VELQUORA_WINDOWS_RESOURCES}" @ONLY)
# The compiled resources depend on the files the script names.
set_source_files_properties("${VELQUORA_WINDOWS_RESOURCES}" PROPERTIES
  OBJECT_DEPENDS "${VELQUORA_ICON_FILE};${VELQUORA_MANIFEST_FILE}")
