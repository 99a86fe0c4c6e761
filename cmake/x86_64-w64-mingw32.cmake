# The 64-bit Windows executable, cross-compiled with Debian's MinGW-w64 x86-64
# toolchain; its tests run under Wine's 64-bit half, which runs on machines
# whose kernel cannot execute 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(WHET_MINGW_PREFIX x86_64-w64-mingw32)
set(WHET_WINE_NAMES wine64 /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
