// SPDX-License-Identifier: MIT
// web_gl.h -- the web shims of a few GL and GLUT calls (web_gl.cpp), one per SHIM line of common/gl_calls.def.
//
// The browser's GL emulation and GLUT differ from Linux in four places
// (polygon mode, GL_CLAMP, the texture mode by glTexEnvf, the pointer in
// the motion callback) and in pace (idle on a timer, drawing on animation
// frames).  The shim of entry point glX is web_glX, with glX's parameters;
// the program's calls of glX link to it (web_renames.h), and it calls the
// real glX itself:
//   web_glPolygonMode, web_glBegin, web_glEnd, web_glVertex3f,
//   web_glTexCoord2f, web_glColor3f   wireframe: GL_LINE mode outlines front faces with GL_LINES
//   web_glTexParameteri               GL_CLAMP, which WebGL refuses, becomes GL_CLAMP_TO_EDGE
//   web_glTexEnvf                     integer-valued texture environment settings go through glTexEnvi
//   web_glutMotionFunc                the motion callback gets the pointer's position now, not its last one
//   web_glutCreateWindow              the window's title is also the page's
//   web_glutDisplayFunc, web_glutIdleFunc   one idle pass after every drawn frame
#pragma once

#include "common/opengl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WEB_SHIM_SHIM(ret, fn, params) ret web_##fn params;
#define WEB_SHIM_REAL(ret, fn, params)
#define GL_CALL(recorder, standin, web, ret, fn, params, args) WEB_SHIM_##web(ret, fn, params)
#include "common/gl_calls.def"
#undef GL_CALL
#undef WEB_SHIM_REAL
#undef WEB_SHIM_SHIM

// frames drawn since the start, for the page and its tests
long web_frames_drawn(void);

#ifdef __cplusplus
}
#endif
