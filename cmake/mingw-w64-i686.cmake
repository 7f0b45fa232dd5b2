# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686-posix): the
# OmbrixDll.dll that 32-bit hosts load.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(_mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
