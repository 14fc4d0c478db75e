# SPDX-License-Identifier: MIT
# mingw-w64-x86_64.cmake -- CMake toolchain: Windows x86-64 programs from Debian's MinGW-w64 cross compiler.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=platform/windows/mingw-w64-x86_64.cmake
#         -DCMAKE_FIND_ROOT_PATH=<prefix of the target's libraries, e.g. a static freeglut>
#
# Every program is linked statically (C and C++ runtime included), so an
# .exe imports nothing but Windows' own DLLs.  platform/windows/build.sh uses
# this file for freeglut and for Orvanel.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANEL_MINGW_TRIPLET x86_64-w64-mingw32)
# the win32 thread model: nothing here starts a thread, and it needs no winpthread
set(CMAKE_C_COMPILER ${ORVANEL_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ORVANEL_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${ORVANEL_MINGW_TRIPLET}-windres)

# the target's headers and libraries: the prefixes given on the command line, then MinGW's own
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ORVANEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
