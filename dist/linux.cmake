# Linux: the udev rule, the pkg-config and CMake files, and the Debian packages.

# The udev rule. Relative folders are taken under the installation prefix, so that an install
# into a prefix of one's own needs no root rights; a /usr install puts the rule in
# /usr/lib/udev/rules.d, where udev reads packaged rules.
set(OMBRIX_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Folder of the udev rule, relative to the installation prefix unless absolute")
# udev matches the USB vendor ID as four lower-case hexadecimal digits.
math(EXPR _vendor "${GAUGE_VENDOR_ID}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" _vendor "${_vendor}")
string(TOLOWER "${_vendor}" _vendor)
string(LENGTH "${_vendor}" _digits)
if(_digits GREATER 4)
  message(FATAL_ERROR "GAUGE_VENDOR_ID ${GAUGE_VENDOR_ID} is not a 16-bit USB vendor ID")
endif()
while(_digits LESS 4)
  string(PREPEND _vendor "0")
  math(EXPR _digits "${_digits} + 1")
endwhile()
set(OMBRIX_UDEV_VENDOR ${_vendor})
configure_file(udev/60-ombrix-gauges.rules.in ${CMAKE_CURRENT_BINARY_DIR}/60-ombrix-gauges.rules
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/60-ombrix-gauges.rules
        DESTINATION ${OMBRIX_UDEV_RULES_DIR} COMPONENT tools)
# udev reads rules from /etc, /run, /usr/lib and /lib only. An install elsewhere (a prefix of
# one's own) says where the rule went and how to put it where udev reads it; a package's staging
# install (DESTDIR) lands under /usr and says nothing.
install(CODE "
  set(_rules \"${OMBRIX_UDEV_RULES_DIR}\")
  if(NOT IS_ABSOLUTE \"\${_rules}\")
    set(_rules \"\${CMAKE_INSTALL_PREFIX}/\${_rules}\")
  endif()
  set(_rule \"\${_rules}/60-ombrix-gauges.rules\")
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND
     NOT _rules MATCHES \"^/(etc|run|usr/lib|lib)/udev/rules\\\\.d/?$\")
    message(NOTICE \"
The udev rule went to \${_rule}, where udev does not read it: until it
is installed where udev does, only root may open the gauges. To install it:
  sudo install -m 0644 '\${_rule}' /etc/udev/rules.d/
  sudo udevadm control --reload-rules && sudo udevadm trigger
\")
  endif()"
  COMPONENT tools)

# ombrix watch as a systemd user service. Relative folders are taken under the installation
# prefix as the udev rule's are; a /usr install puts it where the user's service manager reads
# packaged units.
set(OMBRIX_SYSTEMD_USER_UNIT_DIR "lib/systemd/user" CACHE STRING
    "Folder of the systemd user unit, relative to the installation prefix unless absolute")
# Written when installing, as the pkg-config file is: the unit starts the ombrix of the prefix
# installed into.
set(OMBRIX_UNIT_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/systemd/ombrix-watch.service.in)
install(CODE "
  set(_units \"${OMBRIX_SYSTEMD_USER_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${_units}\")
    set(_units \"\${CMAKE_INSTALL_PREFIX}/\${_units}\")
  endif()
  set(OMBRIX_WATCH_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ombrix\")
  set(_unit \"\$ENV{DESTDIR}\${_units}/ombrix-watch.service\")
  message(STATUS \"Installing: \${_unit}\")
  configure_file(${OMBRIX_UNIT_TEMPLATE} \"\${_unit}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_unit}\")"
  COMPONENT tools)

# pkg-config: written when installing, for the prefix installed into (a package's /usr, or the
# --prefix of cmake --install), straight into place: an install writes nothing into the build
# folder but its manifest, so that a user who may not write there can install from it.
set(OMBRIX_PC_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/pkgconfig/ombrix.pc.in)
install(CODE "
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(OMBRIX_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(OMBRIX_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  set(_pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/ombrix.pc\")
  message(STATUS \"Installing: \${_pc}\")
  configure_file(${OMBRIX_PC_TEMPLATE} \"\${_pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_pc}\")"
  COMPONENT development)

# CMake: find_package(Ombrix CONFIG) gives the imported target Ombrix::OmbrixDll; any 1.x library
# satisfies a request for 1.y with y up to x.
include(CMakePackageConfigHelpers)
set(OMBRIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ombrix)
install(EXPORT OmbrixTargets NAMESPACE Ombrix:: DESTINATION ${OMBRIX_CMAKE_DIR}
        FILE OmbrixTargets.cmake COMPONENT development)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OmbrixConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES cmake/OmbrixConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/OmbrixConfigVersion.cmake
        DESTINATION ${OMBRIX_CMAKE_DIR} COMPONENT development)

include(${CMAKE_CURRENT_SOURCE_DIR}/debian/packages.cmake)
