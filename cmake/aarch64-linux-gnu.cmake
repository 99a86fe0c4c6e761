# The 64-bit ARM Linux build, cross-compiled with Debian's aarch64 toolchain
# (g++-aarch64-linux-gnu) and linked statically, so that its tests run under
# qemu-aarch64-static (package qemu-user-static) with no ARM libraries or
# binfmt registration on the machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES aarch64-linux-gnu-gcc)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under the emulator.
find_program(WHET_QEMU NAMES qemu-aarch64-static qemu-aarch64)
if(WHET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WHET_QEMU})
endif()
