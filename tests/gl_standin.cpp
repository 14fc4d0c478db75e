// SPDX-License-Identifier: MIT
// gl_standin.cpp -- recording definitions of the GL, GLU and GLUT calls the program makes.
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

static std::set<unsigned> enabled_caps;
static unsigned bound;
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
    next_texture_name = 1;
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

}  // namespace standin

using standin::record;

extern "C" {

// ---- GL ----

void glBegin(GLenum mode)
{
    standin::begin_count++;
    record("glBegin", {(double)mode});
}
void glEnd(void)
{
    standin::end_count++;
    record("glEnd", {});
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    standin::vertex_count++;
    record("glVertex3f", {x, y, z});
}
void glTexCoord2f(GLfloat s, GLfloat t) { record("glTexCoord2f", {s, t}); }
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { record("glColor3f", {r, g, b}); }

void glEnable(GLenum cap)
{
    standin::enabled_caps.insert(cap);
    record("glEnable", {(double)cap});
}
void glDisable(GLenum cap)
{
    standin::enabled_caps.erase(cap);
    record("glDisable", {(double)cap});
}
void glCullFace(GLenum mode) { record("glCullFace", {(double)mode}); }
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { record("glClearColor", {r, g, b, a}); }
void glClear(GLbitfield mask) { record("glClear", {(double)mask}); }
void glPolygonMode(GLenum face, GLenum mode) { record("glPolygonMode", {(double)face, (double)mode}); }
void glBlendFunc(GLenum s, GLenum d) { record("glBlendFunc", {(double)s, (double)d}); }

void glTexEnvf(GLenum target, GLenum pname, GLfloat param)
{
    record("glTexEnvf", {(double)target, (double)pname, param});
}
void glFogfv(GLenum pname, const GLfloat* params)
{
    GlCall* c = record("glFogfv", {(double)pname});
    if (c)
        c->floats.assign(params, params + 4);
}
void glFogi(GLenum pname, GLint param) { record("glFogi", {(double)pname, (double)param}); }
void glFogf(GLenum pname, GLfloat param) { record("glFogf", {(double)pname, param}); }

void glGenTextures(GLsizei n, GLuint* names)
{
    for (GLsizei k = 0; k < n; k++)
        names[k] = standin::next_texture_name++;
    record("glGenTextures", {(double)n});
}
void glDeleteTextures(GLsizei n, const GLuint* names)
{
    GlCall* c = record("glDeleteTextures", {(double)n});
    if (c)
        for (GLsizei k = 0; k < n && k < 9; k++)
            c->arg[c->argc++] = names[k];
}
void glBindTexture(GLenum target, GLuint texture)
{
    standin::bound = texture;
    record("glBindTexture", {(double)target, (double)texture});
}
void glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    record("glTexParameteri", {(double)target, (double)pname, (double)param});
}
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

void glMatrixMode(GLenum mode) { record("glMatrixMode", {(double)mode}); }
void glLoadIdentity(void) { record("glLoadIdentity", {}); }
void glPushMatrix(void) { record("glPushMatrix", {}); }
void glPopMatrix(void) { record("glPopMatrix", {}); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { record("glRotatef", {angle, x, y, z}); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { record("glTranslatef", {x, y, z}); }
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    record("glViewport", {(double)x, (double)y, (double)w, (double)h});
}
GLenum glGetError(void) { return GL_NO_ERROR; }

// ---- GLU ----

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far)
{
    record("gluPerspective", {fovy, aspect, z_near, z_far});
}

// ---- GLUT ----

void glutInit(int* argc, char** argv)
{
    standin::glut_arguments.assign(argv, argv + *argc);
    record("glutInit", {(double)*argc});
}
void glutInitDisplayMode(unsigned int mode) { record("glutInitDisplayMode", {(double)mode}); }
void glutInitWindowSize(int w, int h) { record("glutInitWindowSize", {(double)w, (double)h}); }
void glutInitWindowPosition(int x, int y) { record("glutInitWindowPosition", {(double)x, (double)y}); }
int glutCreateWindow(const char* title)
{
    GlCall* c = record("glutCreateWindow", {});
    if (c)
        c->text = title;
    return 1;
}
void glutDisplayFunc(void (*f)(void))
{
    standin::display_func = f;
    record("glutDisplayFunc", {});
}
void glutReshapeFunc(void (*f)(int, int))
{
    standin::reshape_func = f;
    record("glutReshapeFunc", {});
}
void glutKeyboardFunc(void (*f)(unsigned char, int, int))
{
    standin::keyboard_func = f;
    record("glutKeyboardFunc", {});
}
void glutMouseFunc(void (*f)(int, int, int, int))
{
    standin::mouse_func = f;
    record("glutMouseFunc", {});
}
void glutMotionFunc(void (*f)(int, int))
{
    standin::motion_func = f;
    record("glutMotionFunc", {});
}
void glutIdleFunc(void (*f)(void))
{
    standin::idle_func = f;
    record("glutIdleFunc", {});
}
void glutMainLoop(void) { record("glutMainLoop", {}); }
void glutSwapBuffers(void) { record("glutSwapBuffers", {}); }
void glutPostRedisplay(void) { record("glutPostRedisplay", {}); }

}  // extern "C"
