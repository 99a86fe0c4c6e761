# The 32-bit Windows executable, cross-compiled with Debian's MinGW-w64 i686
# toolchain; its tests run under Wine's 32-bit half.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(WHET_MINGW_PREFIX i686-w64-mingw32)
set(WHET_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
