# SPDX-License-Identifier: MIT
# hardening.cmake -- the compile and link flags Debian builds its packages with (see dpkg-buildflags).
#
# Included before any target is made, so that every program gets them.  They
# change no generated code path the frame takes: FrameDigest stays the same.
if(WIN32 OR EMSCRIPTEN)
  return()
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# fortified string and stdio calls need the optimiser: not in a Debug or sanitizer build
if(NOT ORVANEL_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
# the relocations resolved at start and then made read-only
add_link_options(LINKER:-z,relro LINKER:-z,now)
