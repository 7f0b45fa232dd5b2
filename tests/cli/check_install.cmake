# Installs the tools component into a staging folder: ombrix, its man page and its bash completion
# are there.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}"
                        ${CMAKE_COMMAND} --install "${BUILD}" --prefix /usr --component tools
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --component tools failed: ${status}")
endif()
foreach(file usr/bin/ombrix usr/share/man/man1/ombrix.1.gz
             usr/share/bash-completion/completions/ombrix)
  if(NOT EXISTS "${STAGE}/${file}")
    message(FATAL_ERROR "not installed with the tools: ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE "${STAGE}")
