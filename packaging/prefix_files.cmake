# SPDX-License-Identifier: MIT
# prefix_files.cmake -- run at install time: the launcher and the viewer's manual page, naming the sample folder under the prefix installed to.
#
# Set by the install rule before: ORVANEL_STAGE, ORVANEL_SOURCE, ORVANEL_SAMPLE_DIR, PROJECT_VERSION.
set(SAMPLE_DIR "${ORVANEL_SAMPLE_DIR}")
configure_file(${ORVANEL_SOURCE}/packaging/orvanel.desktop.in ${ORVANEL_STAGE}/orvanel.desktop @ONLY)
configure_file(${ORVANEL_SOURCE}/packaging/man/orvanel.1 ${ORVANEL_STAGE}/orvanel.1 @ONLY)
execute_process(COMMAND gzip -9nkf orvanel.1 WORKING_DIRECTORY ${ORVANEL_STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${ORVANEL_STAGE}/orvanel.1 failed: ${status}")
endif()
