# What `cmake --install` puts in place, and the Debian package built from it.
#
# Installed: the ondrel program, its manual page, the bundled example, and
# the copyright file under share/doc/ondrel. The companion programs install
# themselves and their manual pages from their own folders. The static
# libraries of the modules and the test programs have no install rules, so
# neither they nor any header are installed.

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

# Debian package: `cpack -G DEB` in the build folder (scripts/package.sh does
# the whole build). The dependencies are found by dpkg-shlibdeps from the
# libraries the installed programs link against.
set(ONDREL_PACKAGE_MAINTAINER "ondrel developers"
    CACHE STRING "Maintainer field of the Debian package")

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
