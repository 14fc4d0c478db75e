// SPDX-License-Identifier: MIT
// opengl.h -- GL, GLU and GLUT for every platform: the one place their headers are named.
//
// Every file that calls GL, GLU or GLUT includes this and nothing else of
// theirs, so a platform with other header paths or entry points changes
// this file alone.  The entry points the program calls are listed in
// common/gl_calls.def.  The web build links some of them to shims of its
// own without a word here: platform/web/CMakeLists.txt puts its renames
// (platform/web/web_renames.h) in front of every file of the program.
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
