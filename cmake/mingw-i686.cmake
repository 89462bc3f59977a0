# Cross build for 32-bit Windows with Debian's mingw-w64 compilers (the
# -posix variants: std::thread and std::mutex on winpthreads).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# Builds lanrpc.dll with its import library and the lanrpc command-line
# tool; the updater, the simulated unit and the Linux tests stay Linux's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(LANRPC_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${LANRPC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LANRPC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LANRPC_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${LANRPC_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${LANRPC_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${LANRPC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
