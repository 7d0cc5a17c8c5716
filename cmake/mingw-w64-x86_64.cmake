# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# (with the libarchive of .ci/mingw-libarchive.sh for zipped backups: see
# README.md, "Windows").
# The -posix compilers have the threads that GoogleTest needs (the -win32
# ones lack them in GCC 12); -static leaves the .exe needing no DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the Windows tests through Wine when it is there;
# -DGLEANTXT_WINE=OFF keeps it out (libarchive's configure checks, which
# would start it in a prefix of HOME's).
find_program(GLEANTXT_WINE wine)
if(GLEANTXT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLEANTXT_WINE})
endif()
