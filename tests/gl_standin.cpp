// SPDX-License-Identifier: MIT
// gl_standin.cpp -- recording definitions of the GL, GLU and GLUT calls the program makes, one per line of common/gl_calls.def.
#include "tests/gl_standin.h"

#include "common/opengl.h"

#include <cstring>
#include <initializer_list>
#include <set>

namespace standin {

std::vector<GlCall> calls;
bool recording = true;
long begin_count, end_count, vertex_count;

void (*display_func)();
void (*reshape_func)(int, int);
void (*keyboard_func)(unsigned char, int, int);
void (*mouse_func)(int, int, int, int);
void (*motion_func)(int, int);
void (*idle_func)();
std::vector<std::string> glut_arguments;

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

static std::set<unsigned> enabled_caps;  // capabilities and client arrays
static unsigned bound;

// a client array as its gl*Pointer set it
struct ClientArray {
    const unsigned char* data;
    int size;
    unsigned type;
    int stride;
};
static ClientArray vertex_array, texcoord_array, color_array;
static unsigned next_texture_name = 1;

void reset()
{
    calls.clear();
    recording = true;
    begin_count = end_count = vertex_count = 0;
    display_func = nullptr;
    reshape_func = nullptr;
    keyboard_func = nullptr;
    mouse_func = nullptr;
    motion_func = nullptr;
    idle_func = nullptr;
    glut_arguments.clear();
    enabled_caps.clear();
    bound = 0;
    vertex_array = texcoord_array = color_array = ClientArray{};
    next_texture_name = 1;
    std::memcpy(modelview, IDENTITY, sizeof modelview);
    std::memcpy(projection, IDENTITY, sizeof projection);
}

std::vector<GlCall> named(const char* name)
{
    std::vector<GlCall> out;
    for (const GlCall& c : calls)
        if (std::strcmp(c.name, name) == 0)
            out.push_back(c);
    return out;
}

int count(const char* name)
{
    int n = 0;
    for (const GlCall& c : calls)
        if (std::strcmp(c.name, name) == 0)
            n++;
    return n;
}

int find(const char* name, int from)
{
    for (int k = from < 0 ? 0 : from; k < (int)calls.size(); k++)
        if (std::strcmp(calls[k].name, name) == 0)
            return k;
    return -1;
}

bool enabled(unsigned cap) { return enabled_caps.count(cap) != 0; }

unsigned bound_texture() { return bound; }

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const GlCall& c : calls)
        out.push_back(c.name);
    return out;
}

// append a call with its numeric arguments; returns it for extra data
static GlCall* record(const char* name, std::initializer_list<double> args)
{
    if (!recording)
        return nullptr;
    GlCall c;
    c.name = name;
    c.argc = 0;
    for (double a : args)
        c.arg[c.argc++] = a;
    for (int k = c.argc; k < 10; k++)
        c.arg[k] = 0.0;
    calls.push_back(std::move(c));
    return &calls.back();
}

// ---- the stand-in's own forms: the entry points marked OWN in common/gl_calls.def ----

namespace own {

// a primitive opened, counted
void glBegin(GLenum mode)
{
    begin_count++;
    record("glBegin", {(double)mode});
}
// a primitive closed, counted
void glEnd()
{
    end_count++;
    record("glEnd", {});
}
// a vertex, counted
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    vertex_count++;
    record("glVertex3f", {x, y, z});
}
// a capability on, tracked
void glEnable(GLenum cap)
{
    enabled_caps.insert(cap);
    record("glEnable", {(double)cap});
}
// a capability off, tracked
void glDisable(GLenum cap)
{
    enabled_caps.erase(cap);
    record("glDisable", {(double)cap});
}
// the bound texture, tracked
void glBindTexture(GLenum target, GLuint texture)
{
    bound = texture;
    record("glBindTexture", {(double)target, (double)texture});
}
// a fog setting with its four floats
void glFogfv(GLenum pname, const GLfloat* params)
{
    GlCall* c = record("glFogfv", {(double)pname});
    if (c)
        c->floats.assign(params, params + 4);
}
// n fresh texture names, 1 up
void glGenTextures(GLsizei n, GLuint* names)
{
    for (GLsizei k = 0; k < n; k++)
        names[k] = next_texture_name++;
    record("glGenTextures", {(double)n});
}
// the count, then up to nine of the names
void glDeleteTextures(GLsizei n, const GLuint* names)
{
    GlCall* c = record("glDeleteTextures", {(double)n});
    if (c)
        for (GLsizei k = 0; k < n && k < 9; k++)
            c->arg[c->argc++] = names[k];
}
// the image's arguments, and its bytes when they are RGB
void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    GlCall* c = record("glTexImage2D", {(double)target, (double)level, (double)internal_format,
                                        (double)width, (double)height, (double)border,
                                        (double)format, (double)type});
    if (c && pixels && format == GL_RGB && type == GL_UNSIGNED_BYTE) {
        const unsigned char* p = (const unsigned char*)pixels;
        c->data.assign(p, p + (size_t)width * height * 3);
    }
}
// a query changes nothing: answered, not recorded
void glGetFloatv(GLenum pname, GLfloat* params)
{
    const float* m = pname == GL_MODELVIEW_MATRIX ? modelview : pname == GL_PROJECTION_MATRIX ? projection : nullptr;
    if (m)
        std::memcpy(params, m, sizeof modelview);
}
// the window's size as the program opened it; other queries 0
int glutGet(GLenum state)
{
    return state == GLUT_WINDOW_WIDTH ? 640 : state == GLUT_WINDOW_HEIGHT ? 480 : 0;
}
// a read-back: black pixels (3 bytes each, rows packed), recorded with its box
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)
{
    std::memset(pixels, 0, (size_t)width * height * 3);
    record("glReadPixels", {(double)x, (double)y, (double)width, (double)height, (double)format, (double)type});
}

// a client array on, tracked
void glEnableClientState(GLenum array)
{
    enabled_caps.insert(array);
    record("glEnableClientState", {(double)array});
}
// a client array off, tracked
void glDisableClientState(GLenum array)
{
    enabled_caps.erase(array);
    record("glDisableClientState", {(double)array});
}
// an array kept for glDrawArrays, and its form recorded
static void keep_array(ClientArray* array, const char* name, GLint size, GLenum type, GLsizei stride, const GLvoid* p)
{
    *array = {(const unsigned char*)p, size, type, stride};
    record(name, {(double)size, (double)type, (double)stride});
}
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { keep_array(&vertex_array, "glVertexPointer", size, type, stride, p); }
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { keep_array(&texcoord_array, "glTexCoordPointer", size, type, stride, p); }
void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { keep_array(&color_array, "glColorPointer", size, type, stride, p); }

// n components of vertex i of an enabled array into out (GL_FLOAT, or
// GL_UNSIGNED_BYTE as 0..1), or -1 each where the array is off
static void read_array(const ClientArray& a, unsigned cap, int i, int n, std::vector<float>& out)
{
    for (int k = 0; k < n; k++) {
        if (!enabled_caps.count(cap) || !a.data || k >= a.size) {
            out.push_back(-1.0f);
            continue;
        }
        const unsigned char* at = a.data + (size_t)i * a.stride;
        float v;
        if (a.type == GL_FLOAT)
            std::memcpy(&v, at + 4 * k, 4);
        else
            v = at[k] / 255.0f;
        out.push_back(v);
    }
}
// the draw, with every vertex it reads as nine floats: x y z, s t, r g b a
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    GlCall* c = record("glDrawArrays", {(double)mode, (double)first, (double)count});
    vertex_count += count;
    if (!c)
        return;
    for (int i = first; i < first + count; i++) {
        read_array(vertex_array, GL_VERTEX_ARRAY, i, 3, c->floats);
        read_array(texcoord_array, GL_TEXTURE_COORD_ARRAY, i, 2, c->floats);
        read_array(color_array, GL_COLOR_ARRAY, i, 4, c->floats);
    }
}

// the argument count
void glutInit(int* argc, char** argv)
{
    standin::glut_arguments.assign(argv, argv + *argc);
    record("glutInit", {(double)*argc});
}
// the title; window 1
int glutCreateWindow(const char* title)
{
    GlCall* c = record("glutCreateWindow", {});
    if (c)
        c->text = title;
    return 1;
}
// the display callback, kept for the tests to call as GLUT would
void glutDisplayFunc(void (*f)())
{
    display_func = f;
    record("glutDisplayFunc", {});
}
// the reshape callback, kept
void glutReshapeFunc(void (*f)(int, int))
{
    reshape_func = f;
    record("glutReshapeFunc", {});
}
// the keyboard callback, kept
void glutKeyboardFunc(void (*f)(unsigned char, int, int))
{
    keyboard_func = f;
    record("glutKeyboardFunc", {});
}
// the mouse callback, kept
void glutMouseFunc(void (*f)(int, int, int, int))
{
    mouse_func = f;
    record("glutMouseFunc", {});
}
// the motion callback, kept
void glutMotionFunc(void (*f)(int, int))
{
    motion_func = f;
    record("glutMotionFunc", {});
}
// the idle callback, kept
void glutIdleFunc(void (*f)())
{
    idle_func = f;
    record("glutIdleFunc", {});
}

}  // namespace own

// a PLAIN entry point's call: its name, then every argument as a number
struct PlainCall {
    const char* name;
    template <typename... A>
    void operator()(A... args) const
    {
        static_assert(sizeof...(A) <= 10, "GlCall holds ten arguments");
        record(name, {(double)args...});
    }
};

}  // namespace standin

// Every entry point of the list, with C linkage: a PLAIN one records itself,
// an OWN one hands over to standin::own.  Nothing else here defines GL, so
// a call missing from the list has no definition to link to.
extern "C" {
#define GL_STANDIN_PLAIN(ret, fn, params, args) \
    ret fn params { standin::PlainCall{#fn} args; }
#define GL_STANDIN_OWN(ret, fn, params, args) \
    ret fn params { return standin::own::fn args; }
#define GL_CALL(recorder, standin, web, ret, fn, params, args) GL_STANDIN_##standin(ret, fn, params, args)
#include "common/gl_calls.def"
#undef GL_CALL
#undef GL_STANDIN_OWN
#undef GL_STANDIN_PLAIN
}
