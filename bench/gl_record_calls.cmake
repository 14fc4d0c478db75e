# SPDX-License-Identifier: MIT
# gl_record_calls.cmake -- the entry points listed in gl_record_calls.def, for the --wrap options and the check of the list.

# <out_var> = the entry points of the GL_RECORD_CALL lines of <def_file>, in
# order; a line that names the macro but is not of the form
# "GL_RECORD_CALL(name, ..." at its start is an error, so the C++ side and
# the linker's list cannot disagree about it
function(read_gl_record_calls def_file out_var)
  file(STRINGS ${def_file} lines REGEX "GL_RECORD_CALL")
  list(FILTER lines EXCLUDE REGEX "^[ \t]*//")
  set(calls "")
  foreach(line ${lines})
    if(NOT line MATCHES "^GL_RECORD_CALL\\(([A-Za-z_][A-Za-z0-9_]*),")
      message(FATAL_ERROR "${def_file}: not of the form GL_RECORD_CALL(name, (params), (args)) at the start of a line: ${line}")
    endif()
    list(APPEND calls ${CMAKE_MATCH_1})
  endforeach()
  if(NOT calls)
    message(FATAL_ERROR "${def_file}: no GL_RECORD_CALL line")
  endif()
  set(${out_var} ${calls} PARENT_SCOPE)
endfunction()
