# SPDX-License-Identifier: MIT
# linux.cmake -- install rules in the GNU layout and the Debian package (cpack -G DEB in the build folder).

# The program reads its bitmaps from the working directory, so it needs
# nothing from its prefix: the sample folder is there to be run in.
install(TARGETS orvanel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ORVANEL_IMPORTER)
  install(TARGETS orvanel-import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${SAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanel/sample)
# the pictures keep their place beside the README, so its links still work
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png")

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanel)
set(CPACK_PACKAGE_VENDOR "Orvanel developers")
set(ORVANEL_MAINTAINER "Orvanel developers <orvanel@localhost>" CACHE STRING "Maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${ORVANEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Flies over a height field read from heightmap.bmp in the working directory,\n\
with view-dependent level of detail, fog, a sky dome and tiled water.\n\
A sample folder to run it in is in /usr/share/orvanel/sample.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# software GL rendering when the machine has no other driver
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
