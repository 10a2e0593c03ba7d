# Cross build for 64-bit Windows with Debian's mingw-w64, tested under Wine.
# The posix thread model: with the win32 one, GCC 12's libstdc++ has no
# std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread linked in: an .exe runs with no DLLs
# beside it, on Windows as under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine's 64-bit loader itself: the `wine` wrapper script only adds a hint
# about the 32-bit loader, which a 64-bit program does not need.
find_program(ZIVIDUVU_WINE wine64 PATHS /usr/lib/wine NO_CACHE)
if(ZIVIDUVU_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIVIDUVU_WINE})
endif()

# No GoogleTest package is built for this target: build it from the
# sources Debian's googletest package installs.
set(ZIVIDUVU_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built with the tests")
