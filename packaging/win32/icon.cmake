# The icon file the Windows resources use: icons/icon.ico, or until it exists a placeholder
# made in the build tree (six 32-bit images, as the real one has).
function(quenlix_windows_icon out_var)
  set(_icon "${PROJECT_SOURCE_DIR}/icons/icon.ico")
  if(NOT EXISTS "${_icon}")
    set(_icon "${CMAKE_BINARY_DIR}/packaging/placeholder.ico")
    if(NOT EXISTS "${_icon}")
      find_program(QUENLIX_CONVERT convert REQUIRED)
      file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
      execute_process(
        COMMAND "${QUENLIX_CONVERT}" -size 256x256 xc:none -fill "#3b6cf6" -draw "circle 128,128 128,16"
                -define icon:auto-resize=256,64,48,32,24,16 "${_icon}"
        RESULT_VARIABLE _failed)
      if(_failed)
        message(FATAL_ERROR "could not make the placeholder icon ${_icon}")
      endif()
    endif()
  endif()
  set(${out_var} "${_icon}" PARENT_SCOPE)
endfunction()
