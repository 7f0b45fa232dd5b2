# Windows: version resources in the DLL and the programs, an import library for Visual C++ hosts,
# and the kit, one ZIP per architecture (`cpack` in the build folder):
#   bin/      OmbrixDll.dll, folderize.exe, fetch_pull_data.exe
#   lib/      libOmbrixDll.dll.a (MinGW), OmbrixDll.lib (Visual C++), OmbrixDll.def
#   include/  OmbrixDll.h
#   man/      the manual pages as text
#   LICENSE
set(_windows ${CMAKE_CURRENT_SOURCE_DIR}/windows)

# ombrix_add_version_resource(<target> "<description>"): a VERSIONINFO resource with the
# project's version.
function(ombrix_add_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(OMBRIX_RC_FILETYPE VFT_DLL)
    set(OMBRIX_RC_FILENAME ${target}${CMAKE_SHARED_LIBRARY_SUFFIX})
  else()
    set(OMBRIX_RC_FILETYPE VFT_APP)
    set(OMBRIX_RC_FILENAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(OMBRIX_RC_NAME ${target})
  set(OMBRIX_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/version/${target}.rc)
  configure_file(${_windows}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

ombrix_add_version_resource(OmbrixDll "Ombrix gauge library: finds, opens and downloads gauges")
ombrix_add_version_resource(folderize "Ombrix folderize: converts gauge downloads into folders")
ombrix_add_version_resource(fetch_pull_data "Ombrix fetch_pull_data: lists and fetches adhesion testers")

# OmbrixDll.lib: the import library of the module-definition file, with every name a Visual C++
# host may ask for. dlltool writes it in the archive format that Microsoft's linker reads too. (A
# build with Visual C++ itself makes its own .lib of its own names.)
if(MINGW)
  get_target_property(_sources OmbrixDll SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.def$")
  set(OMBRIX_DEF_FILE ${_sources})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_dlltool_machine i386:x86-64)
  else()
    set(_dlltool_machine i386)
  endif()
  string(REGEX REPLACE "gcc(-posix|-win32)?$" "dlltool" _dlltool_default "${CMAKE_C_COMPILER}")
  find_program(OMBRIX_DLLTOOL NAMES ${_dlltool_default} dlltool REQUIRED)
  set(OMBRIX_MSVC_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/OmbrixDll.lib)
  # Run where the library is made: dlltool names the library's internal symbols after the path
  # it is given, which should not carry the build folder.
  add_custom_command(OUTPUT ${OMBRIX_MSVC_IMPORT_LIBRARY}
    COMMAND ${OMBRIX_DLLTOOL} --machine ${_dlltool_machine} --input-def ${OMBRIX_DEF_FILE}
            --dllname OmbrixDll.dll --output-lib OmbrixDll.lib
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${OMBRIX_DEF_FILE}
    COMMENT "Making the import library OmbrixDll.lib" VERBATIM)
  add_custom_target(ombrix_msvc_import_library ALL DEPENDS ${OMBRIX_MSVC_IMPORT_LIBRARY})
  # tests/dist links a host against it.
  set_property(GLOBAL PROPERTY OMBRIX_MSVC_IMPORT_LIBRARY ${OMBRIX_MSVC_IMPORT_LIBRARY})
  install(FILES ${OMBRIX_MSVC_IMPORT_LIBRARY} ${OMBRIX_DEF_FILE}
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT runtime)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_VENDOR "Ombrix")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_PACKAGE_FILE_NAME ombrix-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_STRIP_FILES ON)
include(CPack)
