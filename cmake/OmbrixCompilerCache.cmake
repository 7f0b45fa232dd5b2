# Compiles through ccache where it is installed. Every build folder of every checkout shares one
# cache: paths under the source folder are hashed relative to it and the build folder is left out
# of the hash, so a fresh clone elsewhere (CI's) finds what an earlier build of the same sources
# compiled. OMBRIX_CCACHE=OFF compiles directly.
option(OMBRIX_CCACHE "Compile through ccache when it is found" ON)
if(OMBRIX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(OMBRIX_CCACHE_PROGRAM ccache)
  if(OMBRIX_CCACHE_PROGRAM)
    set(_ombrix_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=25G ${OMBRIX_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_ombrix_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_ombrix_launcher})
  endif()
endif()
