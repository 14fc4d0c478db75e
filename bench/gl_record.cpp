// SPDX-License-Identifier: MIT
// gl_record.cpp -- the --wrap wrappers that record the frame's calls, and the replay loop.
#include "bench/gl_record.h"

#include <GL/freeglut.h>

#include <cstring>

// the real entry points, as the linker's --wrap names them
extern "C" {
void __real_glClear(GLbitfield mask);
void __real_glLoadIdentity();
void __real_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void __real_glTranslatef(GLfloat x, GLfloat y, GLfloat z);
void __real_glPushMatrix();
void __real_glPopMatrix();
void __real_glEnable(GLenum cap);
void __real_glDisable(GLenum cap);
void __real_glColor3f(GLfloat r, GLfloat g, GLfloat b);
void __real_glBegin(GLenum mode);
void __real_glEnd();
void __real_glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void __real_glTexCoord2f(GLfloat s, GLfloat t);
void __real_glBindTexture(GLenum target, GLuint texture);
void __real_glBlendFunc(GLenum sfactor, GLenum dfactor);
void __real_glPolygonMode(GLenum face, GLenum mode);
void __real_glutSwapBuffers();
}

namespace {

enum Op : uint32_t {
    OP_CLEAR,
    OP_LOAD_IDENTITY,
    OP_ROTATE,
    OP_TRANSLATE,
    OP_PUSH_MATRIX,
    OP_POP_MATRIX,
    OP_ENABLE,
    OP_DISABLE,
    OP_COLOR3F,
    OP_BEGIN,
    OP_END,
    OP_VERTEX3F,
    OP_TEXCOORD2F,
    OP_BIND_TEXTURE,
    OP_BLEND_FUNC,
    OP_POLYGON_MODE,
    OP_SWAP_BUFFERS,
};

glrec::Recording* active = nullptr;

// a float's bits as a word (memcpy: no aliasing games)
uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// a word's bits as a float
float flt(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// a call's opcode onto the active recording
void put(Op op)
{
    active->words.push_back(op);
    active->calls++;
}

// ... with one argument
void put(Op op, uint32_t a)
{
    put(op);
    active->words.push_back(a);
}

// ... with two arguments
void put(Op op, uint32_t a, uint32_t b)
{
    put(op, a);
    active->words.push_back(b);
}

// ... with three arguments
void put(Op op, uint32_t a, uint32_t b, uint32_t c)
{
    put(op, a, b);
    active->words.push_back(c);
}

// ... with four arguments
void put(Op op, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    put(op, a, b, c);
    active->words.push_back(d);
}

}  // namespace

// the wrappers: record while a recording is active, always forward
extern "C" {
// glClear: recorded, forwarded
void __wrap_glClear(GLbitfield mask)
{
    if (active)
        put(OP_CLEAR, mask);
    __real_glClear(mask);
}

// glLoadIdentity: recorded, forwarded
void __wrap_glLoadIdentity()
{
    if (active)
        put(OP_LOAD_IDENTITY);
    __real_glLoadIdentity();
}

// glRotatef: recorded, forwarded
void __wrap_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (active)
        put(OP_ROTATE, bits(angle), bits(x), bits(y), bits(z));
    __real_glRotatef(angle, x, y, z);
}

// glTranslatef: recorded, forwarded
void __wrap_glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    if (active)
        put(OP_TRANSLATE, bits(x), bits(y), bits(z));
    __real_glTranslatef(x, y, z);
}

// glPushMatrix: recorded, forwarded
void __wrap_glPushMatrix()
{
    if (active)
        put(OP_PUSH_MATRIX);
    __real_glPushMatrix();
}

// glPopMatrix: recorded, forwarded
void __wrap_glPopMatrix()
{
    if (active)
        put(OP_POP_MATRIX);
    __real_glPopMatrix();
}

// glEnable: recorded, forwarded
void __wrap_glEnable(GLenum cap)
{
    if (active)
        put(OP_ENABLE, cap);
    __real_glEnable(cap);
}

// glDisable: recorded, forwarded
void __wrap_glDisable(GLenum cap)
{
    if (active)
        put(OP_DISABLE, cap);
    __real_glDisable(cap);
}

// glColor3f: recorded, forwarded
void __wrap_glColor3f(GLfloat r, GLfloat g, GLfloat b)
{
    if (active)
        put(OP_COLOR3F, bits(r), bits(g), bits(b));
    __real_glColor3f(r, g, b);
}

// glBegin: recorded, forwarded
void __wrap_glBegin(GLenum mode)
{
    if (active)
        put(OP_BEGIN, mode);
    __real_glBegin(mode);
}

// glEnd: recorded, forwarded
void __wrap_glEnd()
{
    if (active)
        put(OP_END);
    __real_glEnd();
}

// glVertex3f: recorded, counting a vertex, forwarded
void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (active) {
        put(OP_VERTEX3F, bits(x), bits(y), bits(z));
        active->vertices++;
    }
    __real_glVertex3f(x, y, z);
}

// glTexCoord2f: recorded, forwarded
void __wrap_glTexCoord2f(GLfloat s, GLfloat t)
{
    if (active)
        put(OP_TEXCOORD2F, bits(s), bits(t));
    __real_glTexCoord2f(s, t);
}

// glBindTexture: recorded, forwarded
void __wrap_glBindTexture(GLenum target, GLuint texture)
{
    if (active)
        put(OP_BIND_TEXTURE, target, texture);
    __real_glBindTexture(target, texture);
}

// glBlendFunc: recorded, forwarded
void __wrap_glBlendFunc(GLenum sfactor, GLenum dfactor)
{
    if (active)
        put(OP_BLEND_FUNC, sfactor, dfactor);
    __real_glBlendFunc(sfactor, dfactor);
}

// glPolygonMode: recorded, forwarded
void __wrap_glPolygonMode(GLenum face, GLenum mode)
{
    if (active)
        put(OP_POLYGON_MODE, face, mode);
    __real_glPolygonMode(face, mode);
}

// glutSwapBuffers: recorded, forwarded
void __wrap_glutSwapBuffers()
{
    if (active)
        put(OP_SWAP_BUFFERS);
    __real_glutSwapBuffers();
}
}

namespace glrec {

// recording on, into a fresh *into
void start(Recording* into)
{
    *into = Recording{};
    active = into;
}

// recording off
void stop() { active = nullptr; }

// fn on the wrapper or the real entry point, as run's VIA_WRAPPERS says
#define GLREC_CALL(fn, ...)              \
    do {                                 \
        if constexpr (VIA_WRAPPERS)      \
            __wrap_##fn(__VA_ARGS__);    \
        else                             \
            __real_##fn(__VA_ARGS__);    \
    } while (0)

// one call per opcode in a tight switch loop, on the real entry points
// (timing) or on the wrappers (checking)
template <bool VIA_WRAPPERS>
static void run(const Recording& r)
{
    const uint32_t* p = r.words.data();
    const uint32_t* end = p + r.words.size();
    while (p < end) {
        switch (*p++) {
        case OP_CLEAR:
            GLREC_CALL(glClear, p[0]);
            p += 1;
            break;
        case OP_LOAD_IDENTITY:
            GLREC_CALL(glLoadIdentity);
            break;
        case OP_ROTATE:
            GLREC_CALL(glRotatef, flt(p[0]), flt(p[1]), flt(p[2]), flt(p[3]));
            p += 4;
            break;
        case OP_TRANSLATE:
            GLREC_CALL(glTranslatef, flt(p[0]), flt(p[1]), flt(p[2]));
            p += 3;
            break;
        case OP_PUSH_MATRIX:
            GLREC_CALL(glPushMatrix);
            break;
        case OP_POP_MATRIX:
            GLREC_CALL(glPopMatrix);
            break;
        case OP_ENABLE:
            GLREC_CALL(glEnable, p[0]);
            p += 1;
            break;
        case OP_DISABLE:
            GLREC_CALL(glDisable, p[0]);
            p += 1;
            break;
        case OP_COLOR3F:
            GLREC_CALL(glColor3f, flt(p[0]), flt(p[1]), flt(p[2]));
            p += 3;
            break;
        case OP_BEGIN:
            GLREC_CALL(glBegin, p[0]);
            p += 1;
            break;
        case OP_END:
            GLREC_CALL(glEnd);
            break;
        case OP_VERTEX3F:
            GLREC_CALL(glVertex3f, flt(p[0]), flt(p[1]), flt(p[2]));
            p += 3;
            break;
        case OP_TEXCOORD2F:
            GLREC_CALL(glTexCoord2f, flt(p[0]), flt(p[1]));
            p += 2;
            break;
        case OP_BIND_TEXTURE:
            GLREC_CALL(glBindTexture, p[0], p[1]);
            p += 2;
            break;
        case OP_BLEND_FUNC:
            GLREC_CALL(glBlendFunc, p[0], p[1]);
            p += 2;
            break;
        case OP_POLYGON_MODE:
            GLREC_CALL(glPolygonMode, p[0], p[1]);
            p += 2;
            break;
        case OP_SWAP_BUFFERS:
            GLREC_CALL(glutSwapBuffers);
            break;
        default:  // only the recorder writes these words
            return;
        }
    }
}

#undef GLREC_CALL

// the timed replay: real entry points only
void replay(const Recording& r) { run<false>(r); }

// the checking replay: through the wrappers
void replay_through_recorder(const Recording& r) { run<true>(r); }

}  // namespace glrec
