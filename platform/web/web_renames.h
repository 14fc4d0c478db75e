// SPDX-License-Identifier: MIT
// web_renames.h -- forced into every file of the program by the web build: its few GL and GLUT calls that need a shim go to it.
//
// Renaming the calls before the compiler sees the program keeps the
// program's sources and the native build as they are.  Only the program's
// files see this: the shims themselves call the real entry points.
#pragma once

#include "platform/web/web_gl.h"

#define glPolygonMode web_polygon_mode
#define glBegin web_begin
#define glEnd web_end
#define glVertex3f web_vertex3f
#define glTexCoord2f web_tex_coord2f
#define glColor3f web_color3f
#define glTexParameteri web_tex_parameteri
#define glTexEnvf web_tex_envf
#define glutCreateWindow web_create_window
#define glutMotionFunc web_motion_func
#define glutDisplayFunc web_display_func
#define glutIdleFunc web_idle_func
