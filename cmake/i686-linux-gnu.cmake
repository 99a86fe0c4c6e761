# The 32-bit x86 Linux build with Debian's cross compiler g++-i686-linux-gnu,
# which installs beside the other cross compilers: the same 32-bit code paths
# as the Windows executable. It runs natively where the kernel executes 32-bit
# programs, and under qemu-i386 (qemu-user-static) elsewhere.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(CMAKE_CXX_COMPILER NAMES i686-linux-gnu-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES i686-linux-gnu-gcc)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime linked in, so the program needs only the system's C library
# (Debian's i386 libc6, built for the same i686 baseline), whose multi-arch
# string and memory functions choose their SSE2 forms at run time only where
# the processor has them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
