// SPDX-License-Identifier: MIT
// gl_record.cpp -- the --wrap wrappers that record the frame's calls, and the replay loop.
//
// Everything per call comes from the FRAME lines of common/gl_calls.def:
// the real entry point's declaration, its opcode, its wrapper and its
// replay case.  A call is recorded as its opcode, then one word per
// argument (a float's bits, or the integer itself).
#include "harness/gl_record.h"

#include "common/opengl.h"

#include <cstring>
#include <type_traits>
#include <utility>

// the FRAME lines of the list, each as GL_RECORD_CALL(return type, entry point, (parameters), (arguments))
#define GL_RECORD_FRAME(ret, fn, params, args) GL_RECORD_CALL(ret, fn, params, args)
#define GL_RECORD_OUTSIDE(ret, fn, params, args)
#define GL_CALL(recorder, standin, web, ret, fn, params, args) GL_RECORD_##recorder(ret, fn, params, args)

// the real entry points, as the linker's --wrap names them
extern "C" {
#define GL_RECORD_CALL(ret, fn, params, args) ret __real_##fn params;
#include "common/gl_calls.def"
#undef GL_RECORD_CALL
}

namespace {

// one opcode per recorded call, OP_glClear ..., in the list's order
enum Op : uint32_t {
#define GL_RECORD_CALL(ret, fn, params, args) OP_##fn,
#include "common/gl_calls.def"
#undef GL_RECORD_CALL
};

glrec::Recording* active = nullptr;

// an argument as a word: a float's bits (memcpy: no aliasing games), an integer as it is
uint32_t word(GLfloat f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
uint32_t word(GLuint u) { return u; }

// a word as an argument of type T, the inverse of word
template <typename T>
T argument(uint32_t u)
{
    static_assert(std::is_same_v<T, GLfloat> || std::is_same_v<T, GLuint>, "one word per argument");
    if constexpr (std::is_same_v<T, GLfloat>) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    } else {
        return u;
    }
}

// a call onto the active recording: its opcode, then its arguments' words
template <Op OP, typename... A>
void record(A... a)
{
    active->words.push_back(OP);
    (active->words.push_back(word(a)), ...);
    active->calls++;
    if constexpr (OP == OP_glVertex3f)
        active->vertices++;
}

// fn called with the words at p as its arguments
template <typename... A, size_t... I>
void call_with(void (*fn)(A...), const uint32_t* p, std::index_sequence<I...>)
{
    fn(argument<A>(p[I])...);
}

// fn called with its arguments from the words at p; the words after them
template <typename... A>
const uint32_t* call_from_words(void (*fn)(A...), const uint32_t* p)
{
    call_with(fn, p, std::index_sequence_for<A...>{});
    return p + sizeof...(A);
}

}  // namespace

// the wrappers: record while a recording is active, always forward
extern "C" {
#define GL_RECORD_CALL(ret, fn, params, args) \
    ret __wrap_##fn params                    \
    {                                         \
        if (active)                           \
            record<OP_##fn> args;             \
        return __real_##fn args;              \
    }
#include "common/gl_calls.def"
#undef GL_RECORD_CALL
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

// one call per opcode in a tight switch loop, on the real entry points
void replay(const Recording& r)
{
    const uint32_t* p = r.words.data();
    const uint32_t* end = p + r.words.size();
    while (p < end) {
        switch (*p++) {
#define GL_RECORD_CALL(ret, fn, params, args) \
    case OP_##fn:                             \
        p = call_from_words(__real_##fn, p);  \
        break;
#include "common/gl_calls.def"
#undef GL_RECORD_CALL
        default:  // only the recorder writes these words
            return;
        }
    }
}

}  // namespace glrec
