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

# Debian's strip leaves out the compilers' .comment notes too; cpack's
# (CPACK_STRIP_FILES, --strip) does not, so it is done here, after the
# programs' own install rules have copied and stripped them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program qzload qzinfo qzsim)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment \"\${file}\"
          RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
          message(FATAL_ERROR \"cannot remove .comment from \${file}\")
        endif()
      endif()
    endforeach()
  endif()")

# The package's changelog, whose first entry must name the version being
# packaged; compressed as every package's is, without a time stamp.
set(QZ_PACKAGE_RELEASE 1)
set(changelog ${CMAKE_CURRENT_LIST_DIR}/changelog.Debian)
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
if(NOT changelog_top MATCHES "^qzload \\(${PROJECT_VERSION}-${QZ_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "${changelog} does not begin with version ${PROJECT_VERSION}-${QZ_PACKAGE_RELEASE}: ${changelog_top}")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  COMMAND ${QZ_GZIP} -9 -n -c ${changelog} > ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  DEPENDS ${changelog}
  COMMENT "Compressing the package's changelog")
add_custom_target(qz_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qzload)
# What the package's checker is told to pass over, each with the reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME qzload)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qzload")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QZ_PACKAGE_RELEASE})
set(CPACK_PACKAGE_VENDOR "QZ flash team")
set(CPACK_PACKAGE_CONTACT "QZ flash team <team@qzload.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flash firmware writer for QZ ATAPI CD-ROM drives on IDE channels")
# Wrapped as the control file wants it; cpack puts the summary above it,
# a blank before each line and the paragraph mark for an empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
qzload rewrites the flash firmware of a QZ ATAPI CD-ROM drive attached to
one of the two legacy IDE channels of a PC, to install a firmware update
from the drive's maker. It talks to the drive by port I/O and polling,
with no kernel driver in between, shows its progress on a full-screen
80x25 text display and ends with an exit code that says what happened.
It runs as root, with the channel free of kernel drivers.

Beside the flasher, qzinfo shows what answers at the four IDE positions
and which drive qzload would take, changing nothing; qzsim runs the same
flasher on a simulated IDE bus and drive, to try it out or to test the
scripts around it without the hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package and cpack's work folder go into the build folder, not into
# the folder cpack is started from.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# The same tree gives the same package, whoever builds it and when: every
# member carries one reproducible time (package_date.cmake), the folders
# the usual 0755 and the archive's members 0644 (package_modes.cmake),
# whatever the builder's umask.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_date.cmake)
set(CPACK_QZ_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# The libraries the programs link against, as dpkg works them out; a
# static build needs none.
find_program(QZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QZ_DPKG_SHLIBDEPS AND NOT QZ_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
