# Installs the build as a package would (DESTDIR, prefix /usr) and as a user would (a prefix of
# one's own), and checks what lands where:
#   - each component's files, and nothing of the gauge simulator unless its component is asked for;
#   - libOmbrixDll.so -> .so.1 -> .so.1.0.0, with the SONAME libOmbrixDll.so.1;
#   - the udev rule naming the build's vendor ID as udev spells it;
#   - the pkg-config and CMake files naming the prefix and version;
#   - RUNPATH: in the build tree absolute folders only; installed under /usr none; installed
#     elsewhere $ORIGIN/../<libdir>. An empty element would make the loader search the working
#     directory, where anybody may have left a library;
#   - every installed program answers --version, which the one linking the library can do only
#     when it finds it.
set(failures "")
macro(fail text)
  string(APPEND failures "${text}\n")
endmacro()

# What the install said on standard error is left in `install_said`.
function(install_into destdir prefix)
  set(command ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" ${ARGN})
  if(destdir)
    set(command ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}" ${command})
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install --prefix ${prefix} ${ARGN} failed (${status}):\n${errors}")
  endif()
  set(install_said "${errors}" PARENT_SCOPE)
endfunction()

# The RUNPATH (or RPATH) elements of an ELF file, as a list; an empty element as "<empty>".
function(runpath_of file out)
  execute_process(COMMAND ${READELF} -d "${file}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -d ${file} failed")
  endif()
  set(elements "")
  string(REPLACE "\n" ";" lines "${dynamic}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "Library (runpath|rpath): \\[(.*)\\]$")
      continue()
    endif()
    set(rest "${CMAKE_MATCH_2}:")
    string(FIND "${rest}" ":" colon)
    while(NOT colon EQUAL -1)
      string(SUBSTRING "${rest}" 0 ${colon} element)
      math(EXPR next "${colon} + 1")
      string(SUBSTRING "${rest}" ${next} -1 rest)
      if(element STREQUAL "")
        set(element "<empty>")
      endif()
      list(APPEND elements "${element}")
      string(FIND "${rest}" ":" colon)
    endwhile()
  endforeach()
  set(${out} "${elements}" PARENT_SCOPE)
endfunction()

# The build tree: absolute folders only, in every program and the library.
file(GLOB built "${PROGRAMS}/*")
list(APPEND built "${LIBRARY}")
foreach(file IN LISTS built)
  runpath_of("${file}" elements)
  foreach(element IN LISTS elements)
    if(NOT element MATCHES "^/")
      fail("${file}: RUNPATH element '${element}' is not an absolute folder")
    endif()
  endforeach()
endforeach()

# A package's tree: DESTDIR with prefix /usr, every component that a full install takes.
set(package "${STAGE}/package")
file(REMOVE_RECURSE "${STAGE}")
install_into("${package}" /usr)
if(install_said MATCHES "udev")
  fail("a package's install speaks of the udev rule:\n${install_said}")
endif()
set(library usr/${LIBDIR}/libOmbrixDll.so)
foreach(file usr/bin/folderize usr/bin/fetch_pull_data usr/include/OmbrixDll.h
             ${library} ${library}.1 ${library}.${VERSION}
             usr/${LIBDIR}/pkgconfig/ombrix.pc usr/${LIBDIR}/cmake/Ombrix/OmbrixConfig.cmake
             usr/${LIBDIR}/cmake/Ombrix/OmbrixConfigVersion.cmake
             usr/${LIBDIR}/cmake/Ombrix/OmbrixTargets.cmake
             usr/share/man/man1/folderize.1.gz usr/share/man/man1/fetch_pull_data.1.gz
             usr/share/man/man3/OmbrixDll.3.gz usr/lib/udev/rules.d/60-ombrix-gauges.rules)
  if(NOT EXISTS "${package}/${file}")
    fail("not installed: ${file}")
  endif()
endforeach()
foreach(file usr/bin/gaugesim usr/share/man/man1/gaugesim.1.gz usr/share/doc)
  if(EXISTS "${package}/${file}")
    fail("installed without being asked for: ${file}")
  endif()
endforeach()
foreach(link_target "${library}:libOmbrixDll.so.1" "${library}.1:libOmbrixDll.so.${VERSION}")
  string(REPLACE ":" ";" link_target "${link_target}")
  list(GET link_target 0 link)
  list(GET link_target 1 expected)
  file(READ_SYMLINK "${package}/${link}" target)
  if(NOT target STREQUAL expected)
    fail("${link} points to '${target}', expected ${expected}")
  endif()
endforeach()
execute_process(COMMAND ${READELF} -d "${package}/${library}.${VERSION}" OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[libOmbrixDll\\.so\\.1\\]")
  fail("the library's SONAME is not libOmbrixDll.so.1")
endif()
foreach(program folderize fetch_pull_data)
  runpath_of("${package}/usr/bin/${program}" elements)
  if(elements)
    fail("usr/bin/${program} has a RUNPATH under /usr: ${elements}")
  endif()
endforeach()

string(REGEX REPLACE "^0x" "" vendor "${VENDOR}")
string(TOLOWER "${vendor}" vendor)
string(LENGTH "${vendor}" digits)
while(digits LESS 4)
  string(PREPEND vendor "0")
  math(EXPR digits "${digits} + 1")
endwhile()
file(STRINGS "${package}/usr/lib/udev/rules.d/60-ombrix-gauges.rules" rules REGEX "^[^#]")
set(expected "KERNEL==\"hidraw*\", SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"${vendor}\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"")
if(NOT rules STREQUAL expected)
  fail("udev rule is\n${rules}\nexpected\n${expected}")
endif()

file(READ "${package}/usr/${LIBDIR}/pkgconfig/ombrix.pc" pc)
foreach(line "prefix=/usr" "libdir=\${prefix}/${LIBDIR}" "Version: ${VERSION}"
             "Libs: -L\${libdir} -lOmbrixDll" "Cflags: -I\${includedir}")
  string(FIND "${pc}" "${line}\n" at)
  if(at EQUAL -1)
    fail("ombrix.pc lacks the line ${line}:\n${pc}")
  endif()
endforeach()

# The gauge simulator comes only when its component is asked for.
install_into("${package}" /usr --component gaugesim)
foreach(file usr/bin/gaugesim usr/share/man/man1/gaugesim.1.gz)
  if(NOT EXISTS "${package}/${file}")
    fail("not installed with its component: ${file}")
  endif()
endforeach()

# A prefix of one's own, no DESTDIR: programs find the library through $ORIGIN.
set(prefix "${STAGE}/own prefix")
install_into("" "${prefix}")
# The rule is where udev does not look: the install says so, and how to put it where it does.
set(rule "${prefix}/lib/udev/rules.d/60-ombrix-gauges.rules")
string(FIND "${install_said}" "The udev rule went to ${rule}, where udev does not read it" said)
string(FIND "${install_said}" "sudo install -m 0644 '${rule}' /etc/udev/rules.d/" how)
if(said EQUAL -1 OR how EQUAL -1)
  fail("an install into ${prefix} does not say where the udev rule went:\n${install_said}")
endif()
install_into("" "${prefix}" --component gaugesim)
if(NOT EXISTS "${prefix}/lib/udev/rules.d/60-ombrix-gauges.rules")
  fail("the udev rule is not under the prefix")
endif()
runpath_of("${prefix}/bin/fetch_pull_data" elements)
if(NOT elements STREQUAL "\$ORIGIN/../${LIBDIR}")
  fail("bin/fetch_pull_data's RUNPATH is '${elements}', expected \$ORIGIN/../${LIBDIR}")
endif()
foreach(program folderize fetch_pull_data gaugesim)
  execute_process(COMMAND "${prefix}/bin/${program}" --version RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    fail("installed ${program} --version: status ${status}, output '${out}' ${errors}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${STAGE}")
