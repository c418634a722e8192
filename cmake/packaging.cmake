# Installation beyond the programs (which their own folders install), and
# the Debian package that `cpack` builds from it.

include(GNUInstallDirs)

# The manual pages go in compressed, as every package's do; -n keeps the
# time stamp out, so that the same page gives the same bytes.
find_program(QZ_GZIP gzip REQUIRED)
set(pages)
foreach(page qzload.1 qzinfo.1 qzsim.1 qzrecord.5)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${QZ_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}
    COMMENT "Compressing ${page}")
  list(APPEND pages ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(qz_manual_pages ALL DEPENDS ${pages})
foreach(page ${pages})
  string(REGEX REPLACE ".*\\.([0-9])\\.gz$" "\\1" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The licence, where a Debian system keeps each package's: the copyright
# file in the package's documentation folder.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "qzload\n\nCopyright: 2026 The qzload developers\nLicense: MIT\n\n${licence}")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qzload)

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
# The package and cpack's work folder go into the build folder, not into
# the folder cpack is started from.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# The libraries the programs link against, as dpkg works them out; a
# static build needs none.
find_program(QZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QZ_DPKG_SHLIBDEPS AND NOT QZ_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
