// SPDX-License-Identifier: MIT
// gl_standin.h -- recording stand-in for the GL, GLU and GLUT entry points.
//
// Linked into the unit tests in place of the real libraries: every call
// the program makes (each entry point of common/gl_calls.def) is appended
// to standin::calls with its arguments, so tests can assert call
// sequences exactly and run without a display.
// glutMainLoop returns at once; the installed callbacks are kept so a
// test can call them as GLUT would.
#pragma once

#include <string>
#include <vector>

struct GlCall {
    const char* name;                 // entry point, e.g. "glVertex3f"
    double arg[10];                   // numeric arguments in order
    int argc;                         // how many of arg[] are used
    std::string text;                 // glutCreateWindow's title
    std::vector<unsigned char> data;  // glTexImage2D's pixels
    std::vector<float> floats;        // glFogfv's vector; glDrawArrays's vertices, nine floats each
};

namespace standin {

extern std::vector<GlCall> calls;
extern bool recording;  // false: count primitives and vertices only

// counters kept whether or not recording is on
extern long begin_count, end_count, vertex_count;

// the arguments glutInit last got, argv[0] included (kept apart from calls,
// whose digest they would change)
extern std::vector<std::string> glut_arguments;

// callbacks installed through glut*Func, nullptr until installed
extern void (*display_func)();
extern void (*reshape_func)(int, int);
extern void (*keyboard_func)(unsigned char, int, int);
extern void (*mouse_func)(int, int, int, int);
extern void (*motion_func)(int, int);
extern void (*idle_func)();

// what glGetFloatv answers for GL_MODELVIEW_MATRIX and GL_PROJECTION_MATRIX,
// column-major; identity after reset (the program's calls do not move them)
extern float modelview[16], projection[16];

// forget every call, counter, callback and tracked state
void reset();

// the calls with this name, in order
std::vector<GlCall> named(const char* name);

// number of calls with this name
int count(const char* name);

// index in calls of the first call with this name at or after from; -1 if none
int find(const char* name, int from = 0);

// tracked state: whether a capability or client array is enabled (starts as GL's defaults: all off)
bool enabled(unsigned cap);

// tracked state: the texture bound to GL_TEXTURE_2D (0 at start)
unsigned bound_texture();

// the calls' names in order, one string each: handy for exact sequence asserts
std::vector<std::string> names();

}  // namespace standin
