# SPDX-License-Identifier: MIT
# hardening.cmake -- the compile and link flags Debian builds its packages with (see dpkg-buildflags), on orvanel_build_flags.
#
# They change no generated code path the frame takes: FrameDigest stays the
# same.  tests/install/test_hardening.sh checks that they reach the installed
# programs.
if(WIN32 OR EMSCRIPTEN)
  return()
endif()

target_compile_options(orvanel_build_flags INTERFACE -fstack-protector-strong -Wformat -Werror=format-security)
# fortified string and stdio calls need the optimiser: not in a Debug or sanitizer build
if(NOT ORVANEL_SANITIZE)
  target_compile_definitions(orvanel_build_flags INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
# the relocations resolved at start and then made read-only
target_link_options(orvanel_build_flags INTERFACE LINKER:-z,relro LINKER:-z,now)
