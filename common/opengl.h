// SPDX-License-Identifier: MIT
// opengl.h -- GL, GLU and GLUT for every platform: the one place their headers are named, and how the web build reaches them.
//
// Every file that calls GL, GLU or GLUT includes this and nothing else of
// theirs, so a platform with other header paths or entry points changes
// this file alone.  The entry points the program calls are listed in
// common/gl_calls.def.
// freeglut's own extensions stay with the tools that use them.
#pragma once

#if defined(__APPLE__)
// the fixed-function API is deprecated there, and still all this program needs
#ifndef GL_SILENCE_DEPRECATION
#define GL_SILENCE_DEPRECATION
#endif
#include <OpenGL/gl.h>
#include <OpenGL/glu.h>
#include <GLUT/glut.h>
#else
// glut.h brings <windows.h> first where gl.h needs it
#include <GL/glut.h>
#include <GL/gl.h>
#include <GL/glu.h>
#endif

#if defined(__EMSCRIPTEN__) && !defined(ORVANEL_WEB_SHIMS)
// The web build: the calls that the browser's GL emulation and GLUT need
// done otherwise (the SHIM lines of common/gl_calls.def) link to the shims
// of platform/web/web_gl.cpp, which define ORVANEL_WEB_SHIMS and so reach
// the real entry points themselves.
#include "platform/web/web_renames.h"
#endif
