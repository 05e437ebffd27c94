# Cross build for 64-bit Windows with mingw-w64 (posix threads, for std::thread and
# std::mutex). Tests built this way run under Wine, the emulator set below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not hand the host's Linux libraries to the cross build.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${_triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# -O2 rather than -O3 for releases: smaller, and free of GCC 12's false -Wrestrict warnings
# from inside libstdc++'s std::string at -O3.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")

# Static C and C++ runtimes (and winpthread): the executables import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The two host libraries the cross build borrows: nlohmann/json (header-only) and
# GoogleTest (built from its source). Their package files here expose only what is needed,
# never the host's /usr/include as a whole.
set(nlohmann_json_DIR "${CMAKE_CURRENT_LIST_DIR}/mingw-w64" CACHE PATH "")
set(GTest_DIR "${CMAKE_CURRENT_LIST_DIR}/mingw-w64" CACHE PATH "")

# Tests (ctest, gtest_discover_tests) run the executables under Wine, in a private prefix,
# through scripts/lib/wine-run (which runs a program again when Wine itself failed the run).
set(QUENLIX_WINE "/usr/lib/wine/wine64" CACHE FILEPATH "Wine loader that runs the cross-built tests")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_CURRENT_LIST_DIR}/../../scripts/lib/wine-run" "${CMAKE_BINARY_DIR}/wineprefix" "${QUENLIX_WINE}")
endif()
