# SPDX-License-Identifier: MIT
# gl_calls.cmake -- the entry points of common/gl_calls.def that carry a mark, for the recorder's --wrap options and the checks.

# <out_var> = the entry points of the GL_CALL lines of <def_file> whose
# recorder, stand-in or web mark is <mark> (FRAME, OUTSIDE, PLAIN, OWN,
# SHIM, FLUSH, REAL), in order.  A line that names the macro but does not start
# with "GL_CALL(recorder, stand-in, web, return type, name," is an error,
# so the C++ side and CMake cannot read the list differently.
function(read_gl_calls def_file mark out_var)
  file(STRINGS ${def_file} lines REGEX "GL_CALL")
  list(FILTER lines EXCLUDE REGEX "^[ \t]*//")
  set(calls "")
  foreach(line ${lines})
    if(NOT line MATCHES "^GL_CALL\\((FRAME|OUTSIDE), *(PLAIN|OWN), *(SHIM|FLUSH|REAL), *[A-Za-z_][A-Za-z0-9_ *]*, *([A-Za-z_][A-Za-z0-9_]*),")
      message(FATAL_ERROR "${def_file}: not of the form GL_CALL(recorder, stand-in, web, return type, name, (params), (args)): ${line}")
    endif()
    if(mark STREQUAL CMAKE_MATCH_1 OR mark STREQUAL CMAKE_MATCH_2 OR mark STREQUAL CMAKE_MATCH_3)
      list(APPEND calls ${CMAKE_MATCH_4})
    endif()
  endforeach()
  if(NOT calls)
    message(FATAL_ERROR "${def_file}: no GL_CALL line marked ${mark}")
  endif()
  set(${out_var} ${calls} PARENT_SCOPE)
endfunction()
