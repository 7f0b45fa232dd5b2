# Installs the tools component into a staging folder: ombrix, its man page, its bash completion
# and the JSON Schemas its man page names are there.
# The manual page names the folder the schemas are installed into.
file(READ "${SOURCE}/docs/man/ombrix.1" _man)
string(FIND "${_man}" "/usr/share/ombrix/ombrix\\-download.schema.json" _named)
if(_named EQUAL -1)
  message(FATAL_ERROR "ombrix(1) does not say where the schemas are")
endif()
file(READ "${SOURCE}/dist/debian/packages.cmake" _packages)
foreach(_said "TOOLS_PACKAGE_RECOMMENDS \"bash-completion, chromium\"" "\nombrix lists the gauges")
  string(FIND "${_packages}" "${_said}" _found)
  if(_found EQUAL -1)
    message(FATAL_ERROR "ombrix-tools' control data lacks: ${_said}")
  endif()
endforeach()
file(READ "${SOURCE}/dist/debian/changelog" _changelog)
string(FIND "${_changelog}" "ombrix, the command" _found)
if(_found EQUAL -1)
  message(FATAL_ERROR "the Debian changelog does not mention ombrix")
endif()
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}"
                        ${CMAKE_COMMAND} --install "${BUILD}" --prefix /usr --component tools
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --component tools failed: ${status}")
endif()
foreach(file usr/bin/ombrix usr/share/man/man1/ombrix.1.gz
             usr/share/bash-completion/completions/ombrix
             usr/share/ombrix/ombrix-download.schema.json
             usr/share/ombrix/ombrix-list.schema.json
             usr/share/ombrix/ombrix-watch.schema.json
             usr/share/ombrix/ombrix-archive.schema.json
             usr/lib/systemd/user/ombrix-watch.service)
  if(NOT EXISTS "${STAGE}/${file}")
    message(FATAL_ERROR "not installed with the tools: ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE "${STAGE}")
