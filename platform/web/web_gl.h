// SPDX-License-Identifier: MIT
// web_gl.h -- the web shims of a few GL and GLUT calls (web_gl.cpp); web_renames.h points the program's calls here.
//
// The browser's GL emulation and GLUT differ from Linux in four places
// (polygon mode, GL_CLAMP, the texture mode by glTexEnvf, the pointer in
// the motion callback) and in pace (idle on a timer, drawing on animation
// frames).  The shims take the real calls' arguments and call the real
// entry points themselves.
#pragma once

#include "common/opengl.h"

#ifdef __cplusplus
extern "C" {
#endif

// wireframe: GL_LINE mode outlines front faces with GL_LINES
void web_polygon_mode(GLenum face, GLenum mode);
void web_begin(GLenum mode);
void web_end(void);
void web_vertex3f(GLfloat x, GLfloat y, GLfloat z);
void web_tex_coord2f(GLfloat s, GLfloat t);
void web_color3f(GLfloat r, GLfloat g, GLfloat b);
// GL_CLAMP, which WebGL refuses, becomes GL_CLAMP_TO_EDGE
void web_tex_parameteri(GLenum target, GLenum pname, GLint param);
// integer-valued texture environment settings go through glTexEnvi
void web_tex_envf(GLenum target, GLenum pname, GLfloat param);
// the motion callback gets the pointer's position now, not its last one
void web_motion_func(void (*func)(int x, int y));
// the window's title is also the page's
int web_create_window(const char* title);
// one idle pass after every drawn frame
void web_display_func(void (*func)(void));
void web_idle_func(void (*func)(void));
// frames drawn since the start, for the page and its tests
long web_frames_drawn(void);

#ifdef __cplusplus
}
#endif
