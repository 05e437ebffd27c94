# The win32 platform's executable settings live with the Windows packaging.
include(${CMAKE_CURRENT_LIST_DIR}/../windows/executable.cmake)
