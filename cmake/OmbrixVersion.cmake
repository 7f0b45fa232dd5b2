# The one version of the project, from project(VERSION): a generated header that the programs
# include for --version (target ombrix_version), and a check that the exported header's
# OMBRIX_VERSION_MAJOR/MINOR/PATCH say the same. OmbrixDll.h stays a plain file that a host can
# copy and use alone, so its macros are written out; a release that changes project(VERSION)
# without them stops here.
configure_file(${CMAKE_CURRENT_LIST_DIR}/ombrix_version.h.in
               ${PROJECT_BINARY_DIR}/generated/ombrix_version.h @ONLY)
add_library(ombrix_version INTERFACE)
target_include_directories(ombrix_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

file(STRINGS ${PROJECT_SOURCE_DIR}/lib/OmbrixDll.h _ombrix_version_lines
     REGEX "^#define OMBRIX_VERSION_(MAJOR|MINOR|PATCH) ")
foreach(_part MAJOR MINOR PATCH)
  set(_header_value "")
  foreach(_line IN LISTS _ombrix_version_lines)
    if(_line MATCHES "^#define OMBRIX_VERSION_${_part} +([0-9]+)")
      set(_header_value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT _header_value STREQUAL PROJECT_VERSION_${_part})
    message(FATAL_ERROR "lib/OmbrixDll.h: OMBRIX_VERSION_${_part} is '${_header_value}', but "
                        "project(VERSION) is ${PROJECT_VERSION}: update the header's macros")
  endif()
endforeach()
