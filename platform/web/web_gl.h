// SPDX-License-Identifier: MIT
// web_gl.h -- the web shims of GL and GLUT calls (web_gl.cpp), one per SHIM or FLUSH line of common/gl_calls.def.
//
// The browser's GL emulation and GLUT differ from Linux in four places
// (polygon mode, GL_CLAMP, the texture mode by glTexEnvf, the pointer in
// the motion callback), in pace (idle on a timer, drawing on animation
// frames) and in the cost of a primitive (each glEnd is a draw of its own).
// The shim of entry point glX is web_glX, with glX's parameters; the
// program's calls of glX link to it (web_renames.h), and it calls the real
// glX itself:
//   web_glBegin, web_glEnd, web_glVertex3f,
//   web_glTexCoord2f, web_glColor3f   filled polygons gathered as triangles (outlines as lines), drawn a batch at a time
//   the FLUSH lines (glEnable, glBindTexture, the matrices, the swap, ...)
//                                     the batch drawn first, then the call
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
#define WEB_SHIM_FLUSH(ret, fn, params) ret web_##fn params;
#define WEB_SHIM_REAL(ret, fn, params)
#define GL_CALL(recorder, standin, web, ret, fn, params, args) WEB_SHIM_##web(ret, fn, params)
#include "common/gl_calls.def"
#undef GL_CALL
#undef WEB_SHIM_REAL
#undef WEB_SHIM_FLUSH
#undef WEB_SHIM_SHIM

// one vertex of the batch, as glDrawArrays reads it: position, texture
// coordinates, colour in bytes (as the emulation's immediate mode keeps it)
typedef struct {
    float x, y, z;
    float s, t;
    unsigned char rgba[4];
} WebBatchVertex;

// vertices the batch holds (288 KB): the page has 16 MiB of memory in all,
// which a place cut needs most of; a rough frame takes a few batches
#define WEB_BATCH_MAX_VERTICES (3 * 4000)

// whether primitives of this mode are filled polygons, which are batched
bool web_batched_mode(GLenum mode);

// the triangles that vertex k (from 0) of a primitive of this mode completes,
// as vertex numbers into out, counter-clockwise when the primitive is; 0, 1 or 2
int web_triangles_at(GLenum mode, int k, int out[2][3]);

// vertices in the batch, not yet drawn
int web_batch_size(void);

// frames drawn since the start, for the page and its tests
long web_frames_drawn(void);

#ifdef __cplusplus
}
#endif
