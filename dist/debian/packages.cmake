# The Debian packages, one per install component, made by `cpack` in a Linux build folder:
#   libombrixdll1, libombrixdll-dev, ombrix-tools, ombrix-gaugesim, and python3-ombrix where the
#   Python module is built
# and a -dbgsym package (.ddeb) with the debug symbols of each that holds binaries. The packages
# are "native" (the version has no Debian revision): dist/debian/changelog is their changelog.
set(_debian ${CMAKE_CURRENT_SOURCE_DIR}/debian)
set(_maintainer "Ombrix maintainers <maintainers@ombrix.invalid>")

# Each package's /usr/share/doc/<package>/: the machine-readable copyright file and the changelog.
# Only a package (or an install of one component) gets them.
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/debian
  COMMAND gzip -9 -n -c ${_debian}/changelog > ${_changelog}
  DEPENDS ${_debian}/changelog)
add_custom_target(ombrix_debian_changelog ALL DEPENDS ${_changelog})

set(_packages runtime libombrixdll1 development libombrixdll-dev tools ombrix-tools
              gaugesim ombrix-gaugesim)
if(TARGET ombrix_python)
  list(APPEND _packages python python3-ombrix)
endif()
set(CPACK_COMPONENTS_ALL)
while(_packages)
  list(POP_FRONT _packages _component _package)
  list(APPEND CPACK_COMPONENTS_ALL ${_component})
  string(TOUPPER ${_component} _c)
  set(CPACK_DEBIAN_${_c}_PACKAGE_NAME ${_package})
  install(FILES ${_debian}/copyright ${_changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package}
          COMPONENT ${_component} EXCLUDE_FROM_ALL)
endwhile()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_VENDOR "Ombrix")
set(CPACK_PACKAGE_CONTACT "${_maintainer}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ombrix)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${_maintainer}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped binaries, their debug symbols in <package>-dbgsym: cpack strips what it has taken the
# symbols from (stripping at install time would leave it nothing to take).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# Dependencies from the binaries themselves. ombrix-tools needs the library of this very build,
# which dpkg-shlibdeps finds in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_target_property(_library_dir OmbrixDll LIBRARY_OUTPUT_DIRECTORY)
if(NOT _library_dir)
  get_target_property(_library_dir OmbrixDll BINARY_DIR)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_library_dir})

# The library: a shlibs file for the packages built against it, and ldconfig through triggers.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${_debian}/libombrixdll1/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${_debian}/finish_packages.cmake)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"library for handheld measurement gauges attached over USB
OmbrixDll finds the coating-thickness gauges, climate gauges and pull-off
adhesion testers that attach over USB as HID devices, opens them by vendor
ID, product ID and serial number, and downloads what they have stored. A
batch download is converted into the caller's units at the resolution of
the probe and saved as a download document (XML); an adhesion download is
saved as an adhesion data file.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libombrixdll1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"development files for the OmbrixDll gauge library
OmbrixDll finds the coating-thickness gauges, climate gauges and pull-off
adhesion testers that attach over USB as HID devices and downloads what
they have stored.
.
This package holds what a program needs to use the library: the header
OmbrixDll.h, the link to the shared library, the pkg-config file (ombrix)
and the CMake package (find_package(Ombrix CONFIG), target
Ombrix::OmbrixDll), and the manual page OmbrixDll(3).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libombrixdll1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${_debian}/ombrix-tools/postinst)
# ombrix's completion is a bash-completion script: useful with that package, harmless without.
# Chromium prints the report to PDF (report --pdf, --format pdf); without it every other output
# is made and ombrix says what to install.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "bash-completion, chromium")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"programs for handheld coating-thickness, climate and adhesion gauges
ombrix lists the gauges attached over USB, downloads any of them into
folders of plain-text files, CSV, JSON or an HTML inspection report (and
its PDF, printed by Chromium), and converts saved downloads the same way;
the JSON Schemas of its output are in /usr/share/ombrix. folderize turns a
download document or an adhesion data file into one folder of plain-text
files per batch: header, readings, statistics and, for adhesion tests,
annotations. fetch_pull_data lists the pull-off adhesion testers attached
over USB and fetches one tester's data, which it converts with folderize.
.
The package also installs bash completion for ombrix, a udev rule that
lets the user at the seat and the members of the plugdev group open the
gauges' hidraw nodes, and the systemd user service ombrix-watch, which
downloads every gauge as it is attached (systemctl --user enable --now
ombrix-watch).")

set(CPACK_DEBIAN_GAUGESIM_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_GAUGESIM_DESCRIPTION
"gauge simulator for testing the Ombrix gauge programs
gaugesim simulates coating-thickness gauges, climate gauges and pull-off
adhesion testers as they present themselves over USB, and serves them on a
local socket. Programs that use the OmbrixDll library talk to the simulated
gauges instead of real ones when OMBRIX_SIMULATOR names that socket.
Faults can be injected: lost, repeated or swapped packets, stalls and
disconnects.
.
It is a tool for testing hosts and scripts without gauges attached.")

if(TARGET ombrix_python)
  # The module is built for one Python ABI (its file name says which): the package depends on
  # that version of python3 and no other, as Debian's own extension packages do.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${OMBRIX_PYTHON_ABI}~), python3 (<< ${OMBRIX_PYTHON_NEXT_ABI})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-pandas, chromium")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "ombrix-gaugesim, python3-matplotlib")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"Python module for handheld coating-thickness, climate and adhesion gauges
The module ombrix lists the gauges attached over USB, downloads any of
them (with progress, Ctrl-C and time limits), reads saved downloads and
converts them between metric and imperial units, and writes the same
folders, CSV, JSON and HTML reports as the ombrix program. A download's
batches, readings, statistics and tests are Python objects, and
to_pandas() gives them as a DataFrame (with python3-pandas).
.
Failures raise exceptions of one base class, ombrix.Error.")
endif()

include(CPack)
