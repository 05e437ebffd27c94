# The per-user installer, dist-ready as quenlix-<version>-setup.exe in the build folder:
# `cmake --build <build> --target installer`. Needs makensis (Debian's nsis) and ImageMagick
# for the wizard's pictures.
#
# QUENLIX_SIGN=ON signs quenlix.exe (a signed copy is packed), the uninstaller (before it is
# packed) and the installer with Authenticode, through packaging/win32/sign: the certificate
# comes from the environment of the build (QUENLIX_SIGNING_CERTIFICATE), never the cache.
option(QUENLIX_SIGN "Sign the executable, the uninstaller and the installer (Authenticode)" OFF)
find_program(QUENLIX_MAKENSIS makensis)
if(QUENLIX_MAKENSIS)
  # Debian's ImageMagick; HINTS come before PATH, where another `convert` may stand.
  find_program(QUENLIX_CONVERT convert HINTS /usr/bin REQUIRED)
  set(QUENLIX_INSTALLER "${CMAKE_BINARY_DIR}/quenlix-${PROJECT_VERSION}-setup.exe")
  set(_nsi "${CMAKE_CURRENT_LIST_DIR}/installer.nsi")
  set(_art "${CMAKE_BINARY_DIR}/packaging/installer")
  set(_icon_large "${PROJECT_SOURCE_DIR}/icons/128x128.png")
  set(_icon_small "${PROJECT_SOURCE_DIR}/icons/48x48.png")

  # The Welcome and Finish pages' picture: the icon on the icon's own dark tile colours; the
  # header's: the icon on the header's white. 24-bit BMPs without alpha, as NSIS shows them.
  add_custom_command(OUTPUT "${_art}/wizard.bmp" "${_art}/header.bmp"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_art}"
    COMMAND "${QUENLIX_CONVERT}" -size 164x314 "gradient:#2b2f4a-#161827" "${_icon_large}"
            -gravity north -geometry +0+72 -composite -alpha off -type TrueColor "BMP3:${_art}/wizard.bmp"
    COMMAND "${QUENLIX_CONVERT}" -size 150x57 xc:white "${_icon_small}"
            -gravity east -geometry +6+0 -composite -alpha off -type TrueColor "BMP3:${_art}/header.bmp"
    DEPENDS "${_icon_large}" "${_icon_small}"
    COMMENT "Making the installer's pictures from icons/"
    VERBATIM)

  set(_executable "$<TARGET_FILE:quenlix>")
  set(_sign_options "")
  set(_sign_depends "")
  if(QUENLIX_SIGN)
    set(_sign "${CMAKE_CURRENT_LIST_DIR}/sign")
    set(_executable "${_art}/signed/quenlix.exe")
    add_custom_command(OUTPUT "${_executable}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_art}/signed"
      COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:quenlix>" "${_executable}"
      COMMAND "${_sign}" "${_executable}"
      DEPENDS quenlix "${_sign}"
      COMMENT "Signing quenlix.exe"
      VERBATIM)
    set(_sign_options "-DSIGN=${_sign}")
    set(_sign_depends "${_executable}" "${_sign}")
  endif()

  add_custom_command(OUTPUT "${QUENLIX_INSTALLER}"
    COMMAND "${QUENLIX_MAKENSIS}" -V2 -WX -NOCD
            "-DPRODUCT=${QUENLIX_PRODUCT_NAME}"
            "-DVERSION=${PROJECT_VERSION}"
            "-DEXECUTABLE=${_executable}"
            "-DLOADER=${FW_WEBVIEW2_LOADER}"
            "-DICON=${QUENLIX_WINDOWS_ICON}"
            "-DIDENTIFIER=${QUENLIX_IDENTIFIER}"
            "-DWIZARD_BITMAP=${_art}/wizard.bmp"
            "-DHEADER_BITMAP=${_art}/header.bmp"
            ${_sign_options}
            "-DOUTFILE=${QUENLIX_INSTALLER}"
            "${_nsi}"
    DEPENDS quenlix "${_nsi}" "${FW_WEBVIEW2_LOADER}" "${QUENLIX_WINDOWS_ICON}" "${_art}/wizard.bmp"
            "${_art}/header.bmp" ${_sign_depends}
    COMMENT "Making the installer quenlix-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
  add_custom_target(installer DEPENDS "${QUENLIX_INSTALLER}")
endif()
