# Installation beyond the programs (which their own folders install), and
# the Debian package that `cpack` builds from it.

include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/docs/qzload.1 ${CMAKE_SOURCE_DIR}/docs/qzinfo.1 ${CMAKE_SOURCE_DIR}/docs/qzsim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qzload")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QZ flash team")
set(CPACK_PACKAGE_CONTACT "QZ flash team <team@qzload.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flash firmware writer for QZ ATAPI CD-ROM drives on IDE channels")
set(CPACK_PACKAGE_DESCRIPTION "qzload rewrites the flash firmware of a QZ CD-ROM drive on one of \
the two legacy IDE channels of a PC by port I/O and polling, with a full-screen text display. \
It runs as root with the channel free of kernel drivers. qzinfo shows what answers at \
the four IDE positions and which drive qzload would take, changing nothing. qzsim runs the same program against \
a simulated bus and drive, for trying it out without the hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# The libraries the programs link against, as dpkg works them out; a
# static build needs none.
find_program(QZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QZ_DPKG_SHLIBDEPS AND NOT QZ_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
