# Installs the build into a staging folder and checks that the package's files are there, the
# udev rule naming the build's vendor ID as udev spells it.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}"
                        ${CMAKE_COMMAND} --install "${BUILD}" --prefix /usr
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file usr/bin/folderize usr/bin/fetch_pull_data usr/bin/gaugesim usr/include/OmbrixDll.h
             lib/udev/rules.d/60-ombrix-gauges.rules)
  if(NOT EXISTS "${STAGE}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE library RELATIVE "${STAGE}" "${STAGE}/usr/lib*/libOmbrixDll.so")
if(NOT library)
  message(FATAL_ERROR "not installed: libOmbrixDll.so")
endif()

string(REGEX REPLACE "^0x" "" vendor "${VENDOR}")
string(TOLOWER "${vendor}" vendor)
string(LENGTH "${vendor}" digits)
while(digits LESS 4)
  string(PREPEND vendor "0")
  math(EXPR digits "${digits} + 1")
endwhile()
file(STRINGS "${STAGE}/lib/udev/rules.d/60-ombrix-gauges.rules" rules REGEX "^[^#]")
list(LENGTH rules count)
set(expected "KERNEL==\"hidraw*\", SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"${vendor}\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"")
if(NOT count EQUAL 1 OR NOT rules STREQUAL expected)
  message(FATAL_ERROR "udev rule is\n${rules}\nexpected\n${expected}")
endif()
file(REMOVE_RECURSE "${STAGE}")
