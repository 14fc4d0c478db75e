// SPDX-License-Identifier: MIT
// test_frame_digest.cpp -- every GL call of a whole scripted run, folded into one fixed digest.
//
// The frame pipeline is free to be rewritten for speed or clarity but not
// to draw anything else: a run of the real program over the sample island,
// driven through its callbacks by a fixed pseudo-random script of drags,
// flights, steps back and wireframe toggles, must make the very same GL
// calls with the very same arguments, bit for bit, as when the digest was
// taken.  A change that means to alter the picture updates the digest and
// says why.
#include "common/shared.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int orvanel_main(int argc, char** argv);

namespace {

constexpr int SCRIPT_FRAMES = 600;
constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

// FNV-1a over raw bytes
uint64_t fold(uint64_t h, const void* bytes, size_t n)
{
    const unsigned char* p = (const unsigned char*)bytes;
    for (size_t k = 0; k < n; k++)
        h = (h ^ p[k]) * FNV_PRIME;
    return h;
}

// fold the recorded calls into h (name, the bits of each argument, the
// extra data), then forget them, so a long run never piles up
uint64_t fold_calls(uint64_t h)
{
    for (const GlCall& c : standin::calls) {
        h = fold(h, c.name, std::strlen(c.name) + 1);
        h = fold(h, &c.argc, sizeof c.argc);
        h = fold(h, c.arg, sizeof(double) * (size_t)c.argc);
        h = fold(h, c.text.data(), c.text.size());
        h = fold(h, c.data.data(), c.data.size());
        h = fold(h, c.floats.data(), sizeof(float) * c.floats.size());
    }
    standin::calls.clear();
    return h;
}

// small deterministic generator of the script
struct Script {
    uint32_t state;
    int next(int n)  // 0 .. n-1
    {
        state = state * 1664525u + 1013904223u;
        return (int)((state >> 8) % (uint32_t)n);
    }
};

// Pixels of a drag that turn the camera back toward the middle once it is
// far out, so the flight crosses the border now and then but mostly stays
// over the island; forward is (sin yaw, cos yaw) in (row, column).
int turn_home()
{
    double dx = 128.0 - camera.x, dz = 128.0 - camera.z;
    if (dx * dx + dz * dz < 100.0 * 100.0)
        return 0;
    double off = std::atan2(dx, dz) * 180.0 / 3.14159265358979 - camera.yaw;
    off = std::remainder(off, 360.0);
    return (int)std::max(-15.0, std::min(15.0, off / 4.0));
}

// The run as GLUT would drive it: main, a reshape, then per frame some
// input and an idle pass, then the display callback.
uint64_t scripted_run_digest()
{
    char arg0[] = "orvanel";
    char* argv[] = {arg0, nullptr};
    orvanel_main(1, argv);
    standin::reshape_func(640, 480);
    uint64_t h = fold_calls(FNV_OFFSET);

    Script s{20261222u};
    int mouse_x = 320, mouse_y = 240;
    bool flying = false;
    standin::mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, mouse_x, mouse_y);  // drags measure from here
    for (int frame = 0; frame < SCRIPT_FRAMES; frame++) {
        if (s.next(12) == 0) {  // press or release the right button now and then
            flying = !flying;
            standin::mouse_func(GLUT_RIGHT_BUTTON, flying ? GLUT_DOWN : GLUT_UP, mouse_x, mouse_y);
        }
        if (s.next(3) == 0) {  // a drag: turn mostly, tilt a little and back toward level
            mouse_x += s.next(31) - 15 + turn_home();
            mouse_y += s.next(9) - 4 + (240 - mouse_y) / 8;
            standin::motion_func(mouse_x, mouse_y);
        }
        if (s.next(40) == 0)
            standin::keyboard_func('f', mouse_x, mouse_y);
        if (s.next(25) == 0)
            standin::keyboard_func('s', mouse_x, mouse_y);
        standin::idle_func();
        standin::display_func();
        h = fold_calls(h);
    }
    return h;
}

TEST(FrameDigest, ScriptedRunMakesTheRecordedGlCalls)
{
    uint64_t digest = 0;
    ASSERT_TRUE(support::run_in_sample_folder([&] { digest = scripted_run_digest(); }));

    char got[32];
    std::snprintf(got, sizeof got, "0x%016llx", (unsigned long long)digest);
    EXPECT_STREQ(got, "0xd2567eaac3aa5126")
        << "the run's GL calls differ from the recorded ones: something now draws differently";
}

}  // namespace
