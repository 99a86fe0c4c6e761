# Cross-compiling for Windows with one of Debian's MinGW-w64 toolchains (the
# posix-threads variant), named by WHET_MINGW_PREFIX in the toolchain file that
# includes this one. The result is linked statically, so it needs nothing on
# the Windows machine but kernel32 and msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_CXX_COMPILER NAMES ${WHET_MINGW_PREFIX}-g++-posix ${WHET_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${WHET_MINGW_PREFIX}-gcc-posix ${WHET_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${WHET_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${WHET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# C99 printf formats (%llu, exact %f conversions) instead of msvcrt's own.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, through a script that starts again a program
# Wine never started.
find_program(WHET_WINE NAMES ${WHET_WINE_NAMES})
if(WHET_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/cross/wine_run.sh ${WHET_WINE})
endif()
