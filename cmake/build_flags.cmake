# SPDX-License-Identifier: MIT
# build_flags.cmake -- orvanel_build_flags, the flags every target of ours is built with: warnings, the sanitizers, Debian's hardening.
#
# One INTERFACE target carries them.  orvanel_link_build_flags(), called once
# at the end of the top-level CMakeLists.txt, links it PRIVATE into every
# target the project defines, in every folder: a target added anywhere gets
# the flags without its CMakeLists.txt naming them, and none is missed.
add_library(orvanel_build_flags INTERFACE)
target_compile_options(orvanel_build_flags INTERFACE -Wall -Wextra)
if(ORVANEL_SANITIZE)
  target_compile_options(orvanel_build_flags INTERFACE
                         -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(orvanel_build_flags INTERFACE -fsanitize=address,undefined)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# every compiled target defined in folder dir and the folders below it, into out_var
function(orvanel_targets_below dir out_var)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    orvanel_targets_below(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# orvanel_build_flags linked PRIVATE into each of our compiled targets
function(orvanel_link_build_flags)
  orvanel_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    target_link_libraries(${target} PRIVATE orvanel_build_flags)
  endforeach()
endfunction()
