# What the Linux executable needs beyond its code: the desktop entry that registers it for
# quenlix:// links, the icons under the name the window asks the icon theme for (the
# application identifier), the AppStream metainfo and the man page; and the Debian package
# made from these install rules (package.cmake). Included by src/CMakeLists.txt with the
# target `quenlix` defined.
include(GNUInstallDirs)

# The release's date in the man page, the metainfo and the changelog: the day of
# SOURCE_DATE_EPOCH (scripts/package sets it), else of the last commit, so every build of
# one commit says the same.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git REQUIRED)
  execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE _quenlix_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _quenlix_git)
  if(NOT _quenlix_git EQUAL 0 OR NOT _quenlix_commit_time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no commit to date the release by: set SOURCE_DATE_EPOCH")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${_quenlix_commit_time}")
endif()
string(TIMESTAMP QUENLIX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUENLIX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The entry runs `quenlix` from PATH, as packaged applications do.
configure_file("${CMAKE_CURRENT_LIST_DIR}/quenlix.desktop"
               "${CMAKE_CURRENT_BINARY_DIR}/${QUENLIX_IDENTIFIER}.desktop" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/com.quenlix.desktop.metainfo.xml.in"
               "${CMAKE_CURRENT_BINARY_DIR}/${QUENLIX_IDENTIFIER}.metainfo.xml" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/quenlix.1.in" "${CMAKE_CURRENT_BINARY_DIR}/quenlix.1" @ONLY)

# Compressed the Debian way: no name or time stamp in the gzip header, so builds repeat.
find_program(QUENLIX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/quenlix.1.gz"
  COMMAND "${QUENLIX_GZIP}" -n -9 -c "${CMAKE_CURRENT_BINARY_DIR}/quenlix.1" > "${CMAKE_CURRENT_BINARY_DIR}/quenlix.1.gz"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/quenlix.1")
add_custom_target(quenlix_man_page ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/quenlix.1.gz")

install(TARGETS quenlix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' version notes (.comment) go, as Debian's own packages drop them.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}/quenlix\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${QUENLIX_IDENTIFIER}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${QUENLIX_IDENTIFIER}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/quenlix.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Every size panels and launchers ask the hicolor theme for, and the scalable source.
foreach(_icon "16x16:16x16.png" "24x24:24x24.png" "32x32:32x32.png" "48x48:48x48.png"
              "64x64:64x64.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" _icon "${_icon}")
  list(GET _icon 0 _size)
  list(GET _icon 1 _file)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${_file}"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps
          RENAME ${QUENLIX_IDENTIFIER}.png)
endforeach()

# The web engine is a library of its own that only the running instance loads
# (framework/platform/gtk/web_engine.hpp); the executable finds it through its run path.
add_dependencies(quenlix fw_web_gtk)
file(RELATIVE_PATH _quenlix_engine_dir "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/quenlix")
set_target_properties(quenlix PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:fw_web_gtk>"
                                         INSTALL_RPATH "$ORIGIN/${_quenlix_engine_dir}")
install(TARGETS fw_web_gtk LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quenlix)
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_LIBDIR}/quenlix/$<TARGET_FILE_NAME:fw_web_gtk>\"
                COMMAND_ERROR_IS_FATAL ANY)")

install(FILES "${PROJECT_SOURCE_DIR}/icons/icon.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUENLIX_IDENTIFIER}.svg)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
