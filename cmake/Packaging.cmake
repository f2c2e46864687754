# Where `cmake --install` puts the program, and the Debian package that CPack makes of it
# (`make package`). Every file goes where a Debian system looks for it.
include(GNUInstallDirs)

set(BEARINGSCOPE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS bearingscope RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The part programs the command line's program becomes, out of the PATH.
install(TARGETS bearingscope-window bearingscope-station
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/bearingscope)

# Configures `input` into `output` with each `inline constexpr TYPE kName = VALUE;` of
# session/defaults.h, and of the headers below it that hold the limits, as @kName@, so that the
# documents state the values the program starts with and accepts. A double is written as the
# program prints it (330, not 330.0), a minus sign as roff's \-, and kDeepestCutDb is how far
# the background subtraction cuts the strongest band: down to the lowest band gain.
function(bearingscope_configure_with_defaults input output)
  set(headers session/defaults.h analysis/correlator.h analysis/bands.h)
  set(definition "^inline constexpr [^=]+ (k[A-Za-z0-9]+) = ([^;]+);")
  foreach(header IN LISTS headers)
    set(path ${PROJECT_SOURCE_DIR}/${header})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} lines REGEX "${definition}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "${definition}" _ "${line}")
      set(name ${CMAKE_MATCH_1})
      string(REGEX REPLACE "\\.0$" "" value "${CMAKE_MATCH_2}")
      set(raw_${name} ${value})
      string(REPLACE "-" "\\-" value "${value}")
      set(${name} ${value})
    endforeach()
  endforeach()
  if(NOT DEFINED kRate OR NOT DEFINED kShortestBlock OR NOT DEFINED kLowestBandGainDb)
    message(FATAL_ERROR "no defaults or limits read from ${headers}")
  endif()
  math(EXPR kDeepestCutDb "0 - (${raw_kLowestBandGainDb})")
  configure_file(${input} ${output} @ONLY)
endfunction()

# The manual page carries the version and the defaults, and is installed compressed, as man(1)
# expects; -n keeps the name and time out of the gzip header so that the package is
# reproducible.
set(BEARINGSCOPE_MANPAGE ${PROJECT_BINARY_DIR}/packaging/bearingscope.1)
bearingscope_configure_with_defaults(${BEARINGSCOPE_PACKAGING_DIR}/bearingscope.1.in
                                     ${BEARINGSCOPE_MANPAGE})
add_custom_command(
  OUTPUT ${BEARINGSCOPE_MANPAGE}.gz
  COMMAND gzip -9 -n -k -f ${BEARINGSCOPE_MANPAGE}
  DEPENDS ${BEARINGSCOPE_MANPAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${BEARINGSCOPE_MANPAGE}.gz)
install(FILES ${BEARINGSCOPE_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian keeps a package's licence in /usr/share/doc/<package>/copyright.
install(FILES ${BEARINGSCOPE_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bearingscope)

if(BEARINGSCOPE_WITH_GUI)
  install(FILES ${BEARINGSCOPE_PACKAGING_DIR}/bearingscope.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${BEARINGSCOPE_PACKAGING_DIR}/bearingscope.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(BEARINGSCOPE_MAINTAINER "BearingScope maintainers <maintainers@bearingscope.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bearingscope)
set(CPACK_PACKAGE_VENDOR "BearingScope")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BEARINGSCOPE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bearing to a sound source from two transducers on a sound board")
set(CPACK_PACKAGE_DESCRIPTION
    "BearingScope is for an operator who listens to two transducers (microphones or
hydrophones) set a known distance apart on the left and right inputs of a sound
board. It shows levels, spectra, a spectrogram and half-octave band power;
measures the delay between the channels by cross-correlation and draws the
bearing to the source; records the stream to wave files with roll-over; and
plays wave files back through the same analysis.

The same program analyzes wave files from the command line (--analyze) and runs
an unattended listening station without a window (--headless).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BEARINGSCOPE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are read from the libraries the program is linked to (dpkg-shlibdeps), so
# that `apt install ./bearingscope_*.deb` brings in exactly what it needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Nothing else is packaged: no source archive.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
