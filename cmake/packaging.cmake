# What `cmake --install` puts in place, and the Debian package built from it.
#
# Installed: the ondrel program, its manual page, the bundled example, and
# the copyright file and changelog under share/doc/ondrel. The companion
# programs install themselves and their manual pages from their own folders.
# The static libraries of the modules and the test programs have no install
# rules, so neither they nor any header are installed.

include(GNUInstallDirs)

install(TARGETS ondrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
ondrel_install_man_page(man/ondrel.1)
install(FILES
          examples/tubular_bells_c4.wav
          examples/bell.preset
          examples/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The licence of everything installed, in Debian's machine-readable form. It
# goes with every installation, not only with the package: the MIT licence
# asks for its notice in every copy, the bundled sound's included.
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Maintainer field, which Debian wants as "Name <address>"; the changelog
# is signed with it too. The address is a placeholder until the project has a
# contact one: set the real one with -DONDREL_PACKAGE_MAINTAINER=...
set(ONDREL_PACKAGE_MAINTAINER "ondrel developers <ondrel@example.org>"
    CACHE STRING "Maintainer field of the Debian package, as 'Name <address>'")
if(NOT ONDREL_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  # A build folder configured before the field had an address keeps the old
  # value in its cache.
  message(WARNING "ONDREL_PACKAGE_MAINTAINER is '${ONDREL_PACKAGE_MAINTAINER}', "
                  "not 'Name <address>': the Debian package and its changelog need an address")
endif()

# The Debian changelog: one entry, for this version. Its date is the
# release's, written here, never the build's, so that every build of a
# version gives the same bytes; move it on together with the version in
# CMakeLists.txt.
set(ONDREL_RELEASE_DATE "Tue, 22 Dec 2026 00:00:00 +0000")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY CONTENT [=[
ondrel (@PROJECT_VERSION@) unstable; urgency=medium

  * Release @PROJECT_VERSION@.

 -- @ONDREL_PACKAGE_MAINTAINER@  @ONDREL_RELEASE_DATE@
]=])
ondrel_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian ${CMAKE_CURRENT_BINARY_DIR}/doc
            ONDREL_CHANGELOG_GZ)
install(FILES ${ONDREL_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package: `cpack -G DEB` in the build folder (scripts/package.sh does
# the whole build). The dependencies are found by dpkg-shlibdeps from the
# libraries the installed programs link against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ondrel developers")
set(CPACK_PACKAGE_CONTACT "${ONDREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "resonance-model analyser for recorded sounds")
set(CPACK_PACKAGE_DESCRIPTION [=[
ondrel estimates a resonance model of a mono sound (a bell, a bar, a string,
a struck object): a list of resonances, each with a frequency, an amplitude
and a bandwidth, that a bank of resonant filters or of FOF generators can
resynthesise. It analyses the sound in iterations of two analysis windows,
set by a preset, and writes SDIF filter and FOF models, a lisp-style text
file and a plain text file for real-time patching environments.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ONDREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
