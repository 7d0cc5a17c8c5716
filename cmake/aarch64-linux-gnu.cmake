# Cross build for 64-bit ARM Linux with Debian's aarch64 compilers:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# No vector step of the text format is built for ARM, so its tests run the
# portable steps on a real non-x86 build; ctest runs them through
# qemu-aarch64. -static leaves them needing no ARM C library at run time, so
# the emulator looks no path up under a library prefix of its own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(aarch64_prefix aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${aarch64_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${aarch64_prefix}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${aarch64_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(GLEANTXT_QEMU_AARCH64 qemu-aarch64)
if(GLEANTXT_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLEANTXT_QEMU_AARCH64})
endif()
