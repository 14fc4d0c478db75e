# SPDX-License-Identifier: MIT
# windows.cmake -- install rules for one folder (the program, its sample beside it, the READMEs) and the zip (cpack -G ZIP in the build folder).

# The program reads its bitmaps from the folder it starts in, which is the
# .exe's own folder when it is double-clicked: so the sample lies beside it.
install(TARGETS orvanel RUNTIME DESTINATION .)
install(FILES ${SAMPLE_FILES} DESTINATION .)
# Windows line ends, for any text editor there
configure_file(platform/windows/README-windows.txt README-windows.txt NEWLINE_STYLE CRLF)
install(FILES README.md LICENSE ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt DESTINATION .)

# ---- the zip: one folder, orvanel-<version>-win64 ----
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME orvanel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME orvanel-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
