# SPDX-License-Identifier: MIT
# check_recorded_calls.cmake -- every GL, GLU and GLUT call in render/*.cpp is one that frame_rate's recorder wraps.
#
# cmake -DSOURCE_DIR=<repository> -P check_recorded_calls.cmake
# render/ is the frame: a call there missing from bench/gl_record_calls.def
# is drawn but never replayed.  The unit test FrameRateRecorder checks the
# calls a running program makes; this catches those on paths that run
# seldom, read straight from the source.
cmake_minimum_required(VERSION 3.16)  # IN_LIST
include(${CMAKE_CURRENT_LIST_DIR}/gl_record_calls.cmake)
read_gl_record_calls(${SOURCE_DIR}/bench/gl_record_calls.def recorded)

file(GLOB sources ${SOURCE_DIR}/render/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "no render/*.cpp under ${SOURCE_DIR}")
endif()
set(missing "")
foreach(source ${sources})
  file(READ ${source} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")  # a call named in a comment is no call
  string(REGEX MATCHALL "[^A-Za-z0-9_]glu?t?[A-Z][A-Za-z0-9_]*[ \t]*\\(" calls "${text}")
  foreach(call ${calls})
    string(REGEX REPLACE "^.(glu?t?[A-Z][A-Za-z0-9_]*).*" "\\1" name "${call}")
    if(NOT name IN_LIST recorded)
      get_filename_component(file ${source} NAME)
      list(APPEND missing "${name} (render/${file})")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES missing)
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "called in the frame but not recorded by frame_rate: ${missing}; add a line for each to bench/gl_record_calls.def")
endif()
list(LENGTH recorded n)
message(STATUS "every GL call in render/*.cpp is among the ${n} recorded calls")
