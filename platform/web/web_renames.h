// SPDX-License-Identifier: MIT
// web_renames.h -- the web build's seam, put in front of every file of the program by this folder's CMakeLists.txt: the program's calls of the SHIM and FLUSH entry points of common/gl_calls.def link to their shims.
//
// Each such entry point keeps its declaration and its name in the
// program's sources; only the symbol its calls link to becomes
// web_<entry point> (Clang's redefine_extname, one per line of the list),
// defined in web_gl.cpp.  The shims' own files see none of this
// (ORVANEL_WEB_SHIMS): they call the real entry points.
#pragma once

#ifndef ORVANEL_WEB_SHIMS

#define WEB_RENAME_PRAGMA(text) _Pragma(#text)
#define WEB_RENAME_SHIM(fn) WEB_RENAME_PRAGMA(redefine_extname fn web_##fn)
#define WEB_RENAME_FLUSH(fn) WEB_RENAME_SHIM(fn)
#define WEB_RENAME_REAL(fn)
#define GL_CALL(recorder, standin, web, ret, fn, params, args) WEB_RENAME_##web(fn)
#include "common/gl_calls.def"
#undef GL_CALL
#undef WEB_RENAME_REAL
#undef WEB_RENAME_FLUSH
#undef WEB_RENAME_SHIM
#undef WEB_RENAME_PRAGMA
#endif
