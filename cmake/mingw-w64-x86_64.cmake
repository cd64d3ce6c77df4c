# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-x86-64-posix); the tests and the build's own tools run under
# wine. `cmake --preset windows` uses this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRACKWIN_MINGW_PREFIX x86_64-w64-mingw32)
# The posix flavour: the win32 one lacks std::thread and std::mutex.
find_program(CMAKE_CXX_COMPILER NAMES ${BRACKWIN_MINGW_PREFIX}-g++-posix ${BRACKWIN_MINGW_PREFIX}-g++ REQUIRED)
# GoogleTest's project asks for C as well.
find_program(CMAKE_C_COMPILER NAMES ${BRACKWIN_MINGW_PREFIX}-gcc-posix ${BRACKWIN_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${BRACKWIN_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${BRACKWIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A clean Windows has no DLL of the compiler's: everything linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(BRACKWIN_WINE NAMES wine wine64)
if(BRACKWIN_WINE)
  # Without wine's own debugging lines, which would mix with the programs' output.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${BRACKWIN_WINE})
endif()
