# SPDX-License-Identifier: MIT
# linux.cmake -- install rules in the GNU layout and two Debian packages, orvanel and orvanel-import (cpack -G DEB).
#
# Component orvanel: the viewer, its sample folder, manual page, launcher and
# icon, the README, the documents and their pictures.  Component
# orvanel-import: the importer (the only one linking GDAL) and its manual page.  Each package carries its
# own copyright file and changelog.Debian.gz, made here from one source.

set(ORVANEL_MAINTAINER "${ORVANEL_VENDOR} <maintainers@orvanel.example.org>" CACHE STRING
    "Maintainer of the Debian packages: \"Name <address>\"")
set(IMPORT_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/orvanel-import)
set(PACKAGING_STAGE ${CMAKE_BINARY_DIR}/packaging)
# the components, one package each
set(packages orvanel)
if(ORVANEL_IMPORTER)
  list(APPEND packages orvanel-import)
endif()

# ---- the viewer ----
# It reads its bitmaps from the working directory, so it needs nothing from
# its prefix: the sample folder is there to be run in.
install(TARGETS orvanel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvanel)
install(FILES ${SAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanel/sample COMPONENT orvanel)
# the documents and pictures keep their place beside the README, so its links still work
# (docs/generate/ makes the pictures: none of it is installed)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT orvanel)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT orvanel
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN generate EXCLUDE)
if(ICON_FILE)  # not drawn where the tools that open a window are left out
  install(FILES ${ICON_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps COMPONENT orvanel)
endif()
# the launcher and the manual page name the sample folder under the prefix
# being installed to (/usr in the package), so they are made at install time
install(CODE "set(ORVANEL_STAGE \"${PACKAGING_STAGE}\")
              set(ORVANEL_SOURCE \"${PROJECT_SOURCE_DIR}\")
              set(ORVANEL_SAMPLE_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/orvanel/sample\")
              set(PROJECT_VERSION \"${PROJECT_VERSION}\")"
        COMPONENT orvanel)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/prefix_files.cmake COMPONENT orvanel)
install(FILES ${PACKAGING_STAGE}/orvanel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT orvanel)
install(FILES ${PACKAGING_STAGE}/orvanel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT orvanel)

# ---- the importer ----
if(ORVANEL_IMPORTER)
  install(TARGETS orvanel-import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvanel-import)
endif()

# a stripped program keeps the compiler's .comment and .note sections; drop them as Debian's own packaging does
if(CMAKE_OBJCOPY)
  foreach(program orvanel orvanel-import)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
                    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
                  endif()"
            COMPONENT ${program})
  endforeach()
endif()
# these packages are not uploaded to Debian's archive, so no bug report of an intent to package them exists to close
foreach(package ${packages})
  file(WRITE ${PACKAGING_STAGE}/overrides/${package} "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${PACKAGING_STAGE}/overrides/${package} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${package})
endforeach()

# ---- copyright and changelog, one pair per package ----
# the copyright file in the machine-readable form, the licence text from LICENSE
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" licence "${licence}")  # title and copyright line
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(LICENSE_BODY " ${licence}")
# template $1 to file $2, @VARIABLES@ replaced; its first line, the licence
# line, goes: neither file format has comments
function(configure_debian_file template output)
  file(READ ${template} text)
  string(REGEX REPLACE "^# SPDX-License-Identifier: [^\n]*\n" "" text "${text}")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
endfunction()
configure_debian_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PACKAGING_STAGE}/copyright)
set(PACKAGE_VERSION_FULL ${PROJECT_VERSION}-1)
configure_debian_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PACKAGING_STAGE}/changelog.Debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/man/orvanel-import.1 ${PACKAGING_STAGE}/orvanel-import.1 @ONLY)
# compressed as Debian wants: best, and without a time stamp, so the bytes repeat
add_custom_command(OUTPUT ${PACKAGING_STAGE}/changelog.Debian.gz ${PACKAGING_STAGE}/orvanel-import.1.gz
                   COMMAND gzip -9nkf changelog.Debian orvanel-import.1
                   WORKING_DIRECTORY ${PACKAGING_STAGE}
                   DEPENDS ${PACKAGING_STAGE}/changelog.Debian ${PACKAGING_STAGE}/orvanel-import.1)
add_custom_target(package_notes ALL DEPENDS ${PACKAGING_STAGE}/changelog.Debian.gz ${PACKAGING_STAGE}/orvanel-import.1.gz)
install(FILES ${PACKAGING_STAGE}/copyright ${PACKAGING_STAGE}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT orvanel)
if(ORVANEL_IMPORTER)
  install(FILES ${PACKAGING_STAGE}/copyright ${PACKAGING_STAGE}/changelog.Debian.gz
          DESTINATION ${IMPORT_DOCDIR} COMPONENT orvanel-import)
  install(FILES ${PACKAGING_STAGE}/orvanel-import.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT orvanel-import)
endif()

# ---- the Debian packages ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanel)
set(CPACK_PACKAGE_CONTACT "${ORVANEL_MAINTAINER}")
# each package has its own summary (the first line of its description)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${packages})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE orvanel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_ORVANEL_PACKAGE_NAME orvanel)
set(CPACK_DEBIAN_ORVANEL_PACKAGE_SECTION graphics)
# software GL rendering when the machine has no other driver
set(CPACK_DEBIAN_ORVANEL_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_ORVANEL_PACKAGE_SUGGESTS "orvanel-import")
set(CPACK_DEBIAN_ORVANEL_DESCRIPTION
    "real-time terrain fly-over in one OpenGL window
Orvanel flies over a height field read from heightmap.bmp in the working
directory, with view-dependent level of detail that never shows cracks,
distance fog, a sky dome and blended, tiled water. It needs no more than
OpenGL 1.1 and runs well on Mesa's software renderer.

A sample island to fly over is in /usr/share/orvanel/sample; the desktop
launcher starts the program there.")

set(CPACK_DEBIAN_ORVANEL-IMPORT_PACKAGE_NAME orvanel-import)
set(CPACK_DEBIAN_ORVANEL-IMPORT_PACKAGE_SECTION science)
set(CPACK_DEBIAN_ORVANEL-IMPORT_PACKAGE_RECOMMENDS "orvanel")
set(CPACK_DEBIAN_ORVANEL-IMPORT_DESCRIPTION
    "elevation rasters to the height field of the Orvanel fly-over
orvanel-import turns band 1 of any raster GDAL reads (GeoTIFF, SRTM .hgt,
ASCII grid, PNG and more) into the 257 x 257 height field and the textures
the orvanel program reads, resampling the whole raster and placing the sea
level. With --check it says what is wrong with a folder's files.")
