# Cross-compiles the 32-bit Windows executable with Debian's MinGW-w64 i686
# toolchain (the posix-threads variant). The result is linked statically, so
# it needs nothing on the Windows machine but kernel32 and msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(WHET_MINGW_PREFIX i686-w64-mingw32)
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

# Test programs run under Wine.
find_program(WHET_WINE NAMES wine)
if(WHET_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WHET_WINE})
endif()
