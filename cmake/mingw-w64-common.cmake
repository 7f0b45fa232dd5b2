# What the MinGW-w64 cross builds share; the toolchain file of each architecture sets
# CMAKE_SYSTEM_PROCESSOR and _mingw_triplet and includes this.
#
# The "posix" flavour of the compiler is the one with std::thread and std::mutex (through
# winpthreads); the "win32" flavour lacks them. Everything the runtime brings (libgcc, libstdc++,
# winpthreads) is linked statically, so the .exe and .dll files depend on nothing but the system's
# own DLLs and run under Wine or on a bare Windows machine as they are.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw_triplet}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Libraries, headers and CMake packages come only from the MinGW-w64 tree and from the prefixes
# that the build adds to CMAKE_FIND_ROOT_PATH (the windows presets add the pugixml that
# tools/windows-deps.sh builds), never from the build machine's own /usr, whose Linux libraries
# would only fail at link time. Programs (the compiler's helpers, code generators) are the build
# machine's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
