# Run by cpack after the Debian packages are built (CPACK_POST_BUILD_SCRIPTS): mends what cpack
# 3.25 writes otherwise than Debian's rules want, and rebuilds the package with dpkg-deb.
#   - The shared library's package: cpack adds maintainer scripts that call ldconfig; Debian brings
#     the loader's cache up to date once per installation run, through the ldconfig trigger that
#     the package's triggers file activates. The two scripts hold nothing else and are taken out.
#   - The -dbgsym packages: cpack lists the build machine's absolute paths in md5sums, and gives
#     the package no /usr/share/doc entry; as Debian's own debug packages do, the md5sums name the
#     files in the package and /usr/share/doc/<package>-dbgsym links to the package's folder.
#     Debug files are data, not programs: mode 0644.
function(rebuild tree package)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${package}.tree")
  if(package MATCHES "/libombrixdll[0-9]+_[^/]*\\.deb$")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    foreach(script postinst postrm)
      file(READ "${tree}/DEBIAN/${script}" text)
      string(REGEX REPLACE "[ \t\n]" "" words "${text}")
      if(NOT words MATCHES "^#!/bin/shset-eif\\[\"\\$1\"=\"(configure|remove)\"\\];thenldconfigfi$")
        message(FATAL_ERROR "${package}: ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE "${tree}/DEBIAN/${script}")
    endforeach()
    if(NOT EXISTS "${tree}/DEBIAN/triggers")
      message(FATAL_ERROR "${package} has no triggers file")
    endif()
    rebuild("${tree}" "${package}")
  elseif(package MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
    set(main "${CMAKE_MATCH_1}")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE debug_files RELATIVE "${tree}" "${tree}/usr/lib/debug/*")
    list(SORT debug_files)
    set(md5sums "")
    foreach(file IN LISTS debug_files)
      file(CHMOD "${tree}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      file(MD5 "${tree}/${file}" sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${main}" "${tree}/usr/share/doc/${main}-dbgsym" SYMBOLIC)
    rebuild("${tree}" "${package}")
  endif()
endforeach()
