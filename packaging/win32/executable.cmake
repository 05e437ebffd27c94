# quenlix.exe: a GUI-subsystem program (no console), linked statically so it imports only
# system DLLs, with its icon, manifest and version resources, and WebView2Loader.dll beside it.
include(${CMAKE_CURRENT_LIST_DIR}/icon.cmake)

set_target_properties(quenlix PROPERTIES WIN32_EXECUTABLE ON)
# No link time in the PE header, so two builds of one commit are the same file.
target_link_options(quenlix PRIVATE -static $<$<CONFIG:Release,MinSizeRel>:-s> -Wl,--no-insert-timestamp)

quenlix_windows_icon(QUENLIX_WINDOWS_ICON)
set(QUENLIX_WINDOWS_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/quenlix.manifest")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quenlix.rc ${CMAKE_BINARY_DIR}/packaging/quenlix.rc @ONLY)
target_sources(quenlix PRIVATE ${CMAKE_BINARY_DIR}/packaging/quenlix.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/packaging/quenlix.rc PROPERTIES
  COMPILE_OPTIONS "--codepage=65001"
  OBJECT_DEPENDS "${QUENLIX_WINDOWS_ICON};${QUENLIX_WINDOWS_MANIFEST}")

add_custom_command(TARGET quenlix POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${FW_WEBVIEW2_LOADER}" "$<TARGET_FILE_DIR:quenlix>"
  VERBATIM)

include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
