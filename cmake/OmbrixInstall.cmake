# How a program and a manual page are installed: one call each, naming the install component
# (runtime, development, tools, gaugesim) that decides the package they land in.
#
#   ombrix_install_program(<target> COMPONENT <component> [EXCLUDE_FROM_ALL])
#   ombrix_install_man_page(<name.section> COMPONENT <component> [EXCLUDE_FROM_ALL])
#
# Manual pages are roff sources in docs/man/. They are installed gzip-compressed under
# share/man/man<section>/ on Linux, and rendered as plain text (CR LF) into the kit's man/ folder
# on Windows.
# GNUInstallDirs gives Debian's multiarch libdir (lib/x86_64-linux-gnu) only when the prefix is
# /usr at configure time; `cpack` and `cmake --install --prefix` choose the prefix later. The
# loader of a multiarch system searches lib/<multiarch> under /usr and /usr/local alike, so the
# library goes there whatever the prefix (CMAKE_INSTALL_LIBDIR given on the command line wins).
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
      "Object code libraries (lib/<multiarch>)")
endif()
include(GNUInstallDirs)

add_custom_target(ombrix_man_pages ALL)
set(OMBRIX_MAN_SOURCE_DIR ${PROJECT_SOURCE_DIR}/docs/man)
set(OMBRIX_MAN_BINARY_DIR ${PROJECT_BINARY_DIR}/man)

function(ombrix_install_man_page page)
  cmake_parse_arguments(M "EXCLUDE_FROM_ALL" "COMPONENT" "" ${ARGN})
  set(source ${OMBRIX_MAN_SOURCE_DIR}/${page})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "no manual page ${source}")
  endif()
  string(REGEX MATCH "[^.]+$" section ${page})
  set(exclude)
  if(M_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  if(WIN32)
    set(output ${OMBRIX_MAN_BINARY_DIR}/${page}.txt)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output}
              -P ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
      COMMENT "Rendering ${page} as text" VERBATIM)
    install(FILES ${output} DESTINATION man COMPONENT ${M_COMPONENT} ${exclude})
  else()
    # -n: no name or time stamp in the header, so that the same page gives the same bytes.
    set(output ${OMBRIX_MAN_BINARY_DIR}/${page}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${OMBRIX_MAN_BINARY_DIR}
      COMMAND gzip -9 -n -c ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing ${page}")
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT ${M_COMPONENT} ${exclude})
  endif()
  string(MAKE_C_IDENTIFIER "ombrix_man_${page}" target)
  add_custom_target(${target} DEPENDS ${output})
  add_dependencies(ombrix_man_pages ${target})
endfunction()

# A program that links OmbrixDll finds it, in the build tree, through the absolute path of the
# library's folder, and once installed through $ORIGIN/../<libdir>: never through an empty or a
# relative element, which the loader would take as the working directory. CMake's own way pads
# the build tree's RUNPATH with empty elements to make room for the installed one, so these
# programs are linked with their build-tree RUNPATH as it is (BUILD_WITH_INSTALL_RPATH) and the
# installed copy is rewritten in place; the build tree's path is lengthened with "/." steps when
# it is shorter than the installed one. Under /usr the library is in the loader's own search
# path, and Debian's rules want no RUNPATH there: it is removed.
set(OMBRIX_INSTALLED_RUNPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

function(ombrix_install_program target)
  cmake_parse_arguments(P "EXCLUDE_FROM_ALL" "COMPONENT" "" ${ARGN})
  set(exclude)
  if(P_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${P_COMPONENT} ${exclude})
  get_target_property(links ${target} LINK_LIBRARIES)
  if(WIN32 OR APPLE OR NOT "OmbrixDll" IN_LIST links)
    return()
  endif()
  get_target_property(library_dir OmbrixDll LIBRARY_OUTPUT_DIRECTORY)
  if(NOT library_dir)
    get_target_property(library_dir OmbrixDll BINARY_DIR)
  endif()
  string(LENGTH "${OMBRIX_INSTALLED_RUNPATH}" needed)
  string(LENGTH "${library_dir}" length)
  while(length LESS needed)
    string(APPEND library_dir "/.")
    math(EXPR length "${length} + 2")
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                                             INSTALL_RPATH "${library_dir}")
  install(CODE "
    set(_program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(RPATH_REMOVE FILE \"\${_program}\")
    else()
      file(RPATH_SET FILE \"\${_program}\" NEW_RPATH \"\\\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}\")
    endif()"
    COMPONENT ${P_COMPONENT} ${exclude})
endfunction()
