// SPDX-License-Identifier: MIT
// test_camera.cpp -- view direction, stepping, mouse look, keys, the idle pass and flying off the terrain.
#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        // rising one height step per column, so every move changes the eye height
        support::fill_heights([](int, int c) { return (uint8_t)std::min(c, 255); });
        compute_lighting();
        // Drops anything recorded during setup, so that tests which expect an empty call list or
        // an exact count start from zero.
        standin::reset();
    }

    // camera at (x, z) on the ground with these angles
    static void place(float x, float z, float pitch, float yaw)
    {
        // The eye height is derived from x and z, so the angles and position are set first and y
        // is filled in afterwards. Roll starts at 0.
        camera = {x, 0.0f, z, pitch, yaw, 0.0f};
        camera.y = ground_height(x, 0.0f, z);
    }
};

bool same_camera(const Camera& a, const Camera& b)
{
    // Compares exactly, without a tolerance: it is used to show that a handler did not write to
    // the camera at all, so even a rounding difference counts as a change.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.pitch == b.pitch && a.yaw == b.yaw &&
           a.roll == b.roll;
}

// the eye rides on the ground below the camera (the y passed in only rounds differently)
void expect_on_ground()
{
    EXPECT_NEAR(camera.y, ground_height(camera.x, 0.0f, camera.z), 1e-4f);
}

bool camera_finite()
{
    return std::isfinite(camera.x) && std::isfinite(camera.y) && std::isfinite(camera.z) &&
           std::isfinite(camera.pitch) && std::isfinite(camera.yaw) && std::isfinite(camera.roll);
}

}  // namespace

TEST_F(CameraTest, ViewDirectionAndEveryWayOfSteppingAlongIt)
{
    // The expected direction is (cos pitch * sin yaw, sin pitch, cos pitch * cos yaw). For pitch
    // 30 and yaw 45 that is 0.8660 * 0.7071 = 0.6124 for x and z, and 0.5 for y.
    struct Case {
        float pitch, yaw;
        Vector3 dir;
    };
    const std::vector<Case> cases = {
        {0, 0, {0.0f, 0.0f, 1.0f}},          {0, 90, {1.0f, 0.0f, 0.0f}},
        {60, 0, {0.0f, 0.8660254f, 0.5f}},   {60, 90, {0.5f, 0.8660254f, 0.0f}},
        {-60, -90, {-0.5f, -0.8660254f, 0.0f}}, {0, 180, {0.0f, 0.0f, -1.0f}},
        {30, 45, {0.6123724f, 0.5f, 0.6123724f}},
    };
    struct Mover {
        const char* what;
        void (*act)();
        // Signed distance along the view direction; a negative value moves backwards. With yaw 90
        // and pitch 0 the S key takes x from 100 to 98.
        float factor;
    };
    const std::vector<Mover> movers = {
        {"step_camera(+2)", [] { step_camera(2.0f); }, 2.0f},
        {"idle with the right button held",
         [] {
             input.right_button_down = 1;
             on_idle();
         },
         2.0f},
        {"S key", [] { on_key('s', 0, 0); }, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        Vector3 d = view_direction(c.pitch, c.yaw, 0.0f);
        EXPECT_NEAR(d.x, c.dir.x, 1e-6f);
        EXPECT_NEAR(d.y, c.dir.y, 1e-6f);
        EXPECT_NEAR(d.z, c.dir.z, 1e-6f);
        // Roll turns the view around its own axis, so a roll of 37 must give the same direction as
        // no roll.
        Vector3 rolled = view_direction(c.pitch, c.yaw, 37.0f);
        EXPECT_NEAR(rolled.x, d.x, 1e-6f);
        EXPECT_NEAR(rolled.y, d.y, 1e-6f);
        EXPECT_NEAR(rolled.z, d.z, 1e-6f);
        for (const Mover& m : movers) {
            SCOPED_TRACE(m.what);
            // Placed afresh for each mover, otherwise the steps would add up and the expected
            // offset from 100 would no longer hold.
            place(100.0f, 100.0f, c.pitch, c.yaw);
            m.act();
            // Only the horizontal part of the direction moves the camera, and the height is taken
            // from the ground. At pitch 60 and yaw 0 a step of 2 therefore advances z by 2 * 0.5 =
            // 1, not by 2.
            EXPECT_NEAR(camera.x, 100.0f + m.factor * c.dir.x, 1e-5f);
            EXPECT_NEAR(camera.z, 100.0f + m.factor * c.dir.z, 1e-5f);
            expect_on_ground();
            EXPECT_EQ(camera.pitch, c.pitch);
            EXPECT_EQ(camera.yaw, c.yaw);
        }
    }
}

TEST_F(CameraTest, OneStepBackFromTheStartLeavesTheTerrainAtAFiniteHeight)
{
    place(128.5f, 1.0f, 0.0f, 0.0f);
    on_key('S', 0, 0);
    // The step takes z from 1 to 1 - 2 = -1, just outside the grid, where the ground height must
    // still be a usable number. Exact comparison works because the sine of yaw 0 is exactly 0 and
    // the cosine exactly 1.
    EXPECT_EQ(camera.z, -1.0f);
    EXPECT_EQ(camera.x, 128.5f);
    EXPECT_TRUE(std::isfinite(camera.y));
    EXPECT_NEAR(camera.y, ground_height(128.5f, 0.0f, -1.0f), 1e-4f);
    EXPECT_EQ(standin::calls.size(), 0u);
}

TEST_F(CameraTest, HoldingTheRightButtonFliesOnEveryIdlePass)
{
    struct Case {
        float pitch;
        // This is 2 * cos(pitch), so looking up or down by 60 degrees gives the same 1.0.
        float advance;  // along z per pass at yaw 0
    };
    const std::vector<Case> cases = {{0.0f, 2.0f}, {60.0f, 1.0f}, {-60.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        place(128.5f, 1.0f, c.pitch, 0.0f);
        standin::reset();
        on_mouse_button(GLUT_RIGHT_BUTTON, GLUT_DOWN, 50, 60);
        EXPECT_EQ(input.right_button_down, 1);
        for (int pass = 1; pass <= 5; pass++) {
            SCOPED_TRACE(pass);
            // Taken before the pass so that the climb of a single pass can be checked: 2 columns
            // at 0.05 give 0.1 at pitch 0, and 1 column gives 0.05 at pitch 60.
            float before = camera.y;
            on_idle();
            EXPECT_NEAR(camera.z, 1.0f + pass * c.advance, 1e-5f);
            EXPECT_EQ(camera.x, 128.5f);
            expect_on_ground();
            // the field rises 0.05 per column
            EXPECT_NEAR(camera.y - before, 0.05f * c.advance, 1e-4f);
        }
        on_mouse_button(GLUT_RIGHT_BUTTON, GLUT_UP, 50, 60);
        EXPECT_EQ(input.right_button_down, 0);
        Camera held = camera;
        on_idle();
        EXPECT_TRUE(same_camera(camera, held));
        // Five passes with the button held plus the one after release. The count also shows that
        // the press and the release request no redisplay themselves, and that an idle pass
        // requests one even when the camera stands still.
        EXPECT_EQ(standin::count("glutPostRedisplay"), 6);
    }
}

TEST_F(CameraTest, DraggingTurnsOneDegreePerPixelWithWrapAndClamp)
{
    struct Case {
        const char* what;
        float yaw, pitch;
        int from_x, from_y, to_x, to_y;
        float want_yaw, want_pitch;
    };
    // Yaw grows with pointer x and pitch with pointer y. Yaw strictly beyond 180 or -180 is
    // corrected by a single 360: 175 + 10 = 185 becomes -175, while 170 + 400 = 570 becomes 210
    // and stays out of range. Pitch is cut off at 90 and -90 instead of wrapping.
    const std::vector<Case> cases = {
        {"right turns toward +x", 0, 0, 100, 100, 130, 100, 30, 0},
        {"down looks up", 0, 10, 100, 100, 100, 105, 0, 15},
        {"diagonal", 20, 20, 100, 100, 103, 96, 23, 16},
        {"175 right by 10 wraps to -175", 175, 0, 100, 100, 110, 100, -175, 0},
        {"-175 left by 10 wraps to 175", -175, 0, 100, 100, 90, 100, 175, 0},
        {"reaching 180 is not wrapped", 170, 0, 100, 100, 110, 100, 180, 0},
        {"reaching -180 is not wrapped", -170, 0, 100, 100, 90, 100, -180, 0},
        {"180 stays with a vertical drag", 180, 0, 100, 100, 100, 101, 180, 1},
        {"-180 stays with a vertical drag", -180, 0, 100, 100, 100, 99, -180, -1},
        {"pitch 85 down by 10 clamps to 90", 0, 85, 100, 100, 100, 110, 0, 90},
        {"pitch -85 up by 10 clamps to -90", 0, -85, 100, 100, 100, 90, 0, -90},
        {"a big jump right is corrected once only", 170, 0, 0, 100, 400, 100, 210, 0},
        {"a big jump left is corrected once only", -170, 0, 400, 100, 0, 100, -210, 0},
        {"no motion changes nothing", 33, -12, 100, 100, 100, 100, 33, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(100.0f, 100.0f, c.pitch, c.yaw);
        input = {0, c.from_x, c.from_y};
        standin::reset();
        Camera before = camera;
        on_mouse_drag(c.to_x, c.to_y);
        // Exact comparison is possible because the angles are small whole numbers, which a float
        // holds without rounding.
        EXPECT_EQ(camera.yaw, c.want_yaw);
        EXPECT_EQ(camera.pitch, c.want_pitch);
        EXPECT_EQ(input.last_mouse_x, c.to_x);
        EXPECT_EQ(input.last_mouse_y, c.to_y);
        // the position is left alone and nothing is drawn or requested
        EXPECT_EQ(camera.x, before.x);
        EXPECT_EQ(camera.y, before.y);
        EXPECT_EQ(camera.z, before.z);
        EXPECT_EQ(camera.roll, 0.0f);
        EXPECT_EQ(standin::calls.size(), 0u);
    }
}

TEST_F(CameraTest, ADragWithAnyButtonTurnsTheViewFromThePressedPosition)
{
    for (int button : {GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON, GLUT_RIGHT_BUTTON}) {
        SCOPED_TRACE(button);
        place(100.0f, 100.0f, 0.0f, 0.0f);
        // An old pointer position that the press must replace. If the drag were measured from (7,
        // 9), yaw would come out as 203 - 360 = -157 and pitch would be clamped to 90, instead of
        // 10 and -5.
        input = {0, 7, 9};
        on_mouse_button(button, GLUT_DOWN, 200, 150);
        on_mouse_drag(210, 145);
        EXPECT_EQ(camera.yaw, 10.0f);
        EXPECT_EQ(camera.pitch, -5.0f);
        EXPECT_EQ(input.right_button_down, button == GLUT_RIGHT_BUTTON ? 1 : 0);
    }
}

TEST_F(CameraTest, ButtonEventsOnlyRecordThePointerAndTheRightButton)
{
    struct Case {
        // held_before is the flag in place before the event. Pairs such as a left release with the
        // flag at 1 show that other buttons neither set nor clear it.
        int button, state, held_before, held_after;
    };
    const std::vector<Case> cases = {
        {GLUT_RIGHT_BUTTON, GLUT_DOWN, 0, 1},  {GLUT_RIGHT_BUTTON, GLUT_UP, 1, 0},
        {GLUT_RIGHT_BUTTON, GLUT_DOWN, 1, 1},  {GLUT_RIGHT_BUTTON, GLUT_UP, 0, 0},
        {GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0},   {GLUT_LEFT_BUTTON, GLUT_UP, 1, 1},
        {GLUT_MIDDLE_BUTTON, GLUT_DOWN, 1, 1}, {GLUT_MIDDLE_BUTTON, GLUT_UP, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "button " << c.button << " state " << c.state
                                          << " held " << c.held_before);
        place(42.0f, 17.0f, 12.0f, -33.0f);
        input = {c.held_before, 1, 2};
        standin::reset();
        Camera before = camera;
        on_mouse_button(c.button, c.state, 321, 123);
        EXPECT_EQ(input.right_button_down, c.held_after);
        EXPECT_EQ(input.last_mouse_x, 321);
        EXPECT_EQ(input.last_mouse_y, 123);
        EXPECT_TRUE(same_camera(camera, before));
        EXPECT_EQ(standin::calls.size(), 0u);
    }
}

TEST_F(CameraTest, KeysStepBackToggleWireframeOrDoNothing)
{
    struct Case {
        const char* what;
        std::string keys;
        float dz;                  // change of z at yaw 0
        std::vector<int> modes;    // glPolygonMode modes recorded, in order
        int fill_after;
    };
    // The last row appends its characters one by one to a std::string, so the final zero byte
    // counts as a key and is sent too. A plain string literal would end there.
    const std::vector<Case> cases = {
        {"s", "s", -2.0f, {}, 1},
        {"S", "S", -2.0f, {}, 1},
        {"s twice", "sS", -4.0f, {}, 1},
        {"f", "f", 0.0f, {GL_LINE}, 0},
        {"F", "F", 0.0f, {GL_LINE}, 0},
        {"f then F is filled again", "fF", 0.0f, {GL_LINE, GL_FILL}, 1},
        {"three presses", "FfF", 0.0f, {GL_LINE, GL_FILL, GL_LINE}, 0},
        {"Escape", "\x1b", 0.0f, {}, 1},
        {"other keys", std::string("qwadx ") + '\r' + '\x7f' + '\xff' + '\0', 0.0f, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(100.0f, 100.0f, 0.0f, 0.0f);
        // Each case starts filled, so the first F press must select lines and later presses
        // alternate from there.
        fill_mode = 1;
        standin::reset();
        Camera before = camera;
        for (char k : c.keys)
            on_key((unsigned char)k, 10, 20);
        EXPECT_EQ(camera.z, before.z + c.dz);
        EXPECT_EQ(camera.x, before.x);
        expect_on_ground();
        EXPECT_EQ(camera.pitch, before.pitch);
        EXPECT_EQ(camera.yaw, before.yaw);
        EXPECT_EQ(fill_mode, c.fill_after);
        // the polygon mode calls are the only GL calls a key makes
        ASSERT_EQ(standin::calls.size(), c.modes.size());
        for (size_t k = 0; k < c.modes.size(); k++) {
            SCOPED_TRACE(k);
            EXPECT_STREQ(standin::calls[k].name, "glPolygonMode");
            EXPECT_EQ(standin::calls[k].arg[0], GL_FRONT);
            EXPECT_EQ(standin::calls[k].arg[1], c.modes[k]);
        }
    }
}

TEST_F(CameraTest, EveryIdlePassPostsExactlyOneRedisplay)
{
    for (int held : {0, 1}) {
        SCOPED_TRACE(held);
        place(100.0f, 100.0f, 0.0f, 0.0f);
        input = {held, 0, 0};
        Camera before = camera;
        for (int pass = 1; pass <= 3; pass++) {
            // Cleared for each pass, so the name list must hold exactly one entry; a total over
            // three passes could hide one pass with two requests and another with none.
            standin::reset();
            on_idle();
            EXPECT_EQ(standin::names(), std::vector<std::string>{"glutPostRedisplay"});
        }
        EXPECT_EQ(same_camera(camera, before), held == 0);
    }
}

// Over the sample island, fly off every edge and corner at several pitches,
// loiter outside, turn round and come back.
TEST_F(CameraTest, FlyingOffEveryEdgeAndCornerAndBackStaysFinite)
{
    // Discards the fixture's slope so that the heights come from the loaded file alone.
    support::reset_program_state();
    std::string dir = support::make_temp_dir();
    std::string path = support::write_file(dir + "/heightmap.bmp", sample::heightmap_bmp());
    load_terrain(path.c_str());
    // The file goes first because rmdir removes only empty directories; the heights are already in
    // memory.
    std::remove(path.c_str());
    rmdir(dir.c_str());
    // A flat field would let the height checks below pass without testing much, so the loaded
    // terrain must have at least two different heights.
    ASSERT_NE(*std::min_element(height_map, height_map + GRID_VERTS * GRID_VERTS),
              *std::max_element(height_map, height_map + GRID_VERTS * GRID_VERTS));
    standin::recording = false;

    // The limits lie 10 units beyond the span from 0 to 256, so the flight goes clearly past the
    // border before it turns.
    auto off_terrain = [] {
        return camera.x < -10.0f || camera.x > 266.0f || camera.z < -10.0f || camera.z > 266.0f;
    };
    // Reads the global camera, so it needs no captures. A failed ASSERT returns from this lambda
    // only, and the flight continues in the calling loop.
    auto check = [] {
        ASSERT_TRUE(camera_finite());
        ASSERT_NEAR(camera.y, ground_height(camera.x, 0.0f, camera.z), 1e-3f);
        ASSERT_LT(std::fabs(camera.y), 100.0f);
    };
    for (int pitch : {0, 35, -70}) {
        for (int yaw : {0, 90, 180, -90, 45, 135, -135, -45}) {
            SCOPED_TRACE(::testing::Message() << "pitch " << pitch << " yaw " << yaw);
            // Both angles start at 0, so the drag that follows sets yaw and pitch to exactly the
            // loop's values at one degree per pixel.
            camera = {128.5f, 20.0f, 128.5f, 0.0f, 0.0f, 0.0f};
            camera.y = ground_height(camera.x, camera.y, camera.z);
            input = {};
            // aim by dragging with the right button held, which also starts the flight
            on_mouse_button(GLUT_RIGHT_BUTTON, GLUT_DOWN, 300, 200);
            on_mouse_drag(300 + yaw, 200 + pitch);
            ASSERT_EQ(camera.yaw, (float)yaw);
            ASSERT_EQ(camera.pitch, (float)pitch);

            int steps = 0;
            // The limit only guards against a camera that never leaves. The slowest flight, pitch
            // -70 on a diagonal, gains about 0.48 per axis in a pass and is out in fewer than 300.
            while (!off_terrain() && steps < 1000) {
                on_idle();
                steps++;
                check();
            }
            ASSERT_TRUE(off_terrain());
            // loiter: a few steps back and forth outside
            for (int k = 0; k < 3; k++) {
                // Three steps back and three forward cancel out, so the camera is again where the
                // outward flight ended and the count in steps stays valid for the return.
                on_key('s', 0, 0);
                check();
            }
            for (int k = 0; k < 3; k++) {
                on_idle();
                check();
            }
            // turn round and fly the same way back
            on_mouse_drag(input.last_mouse_x + 180, input.last_mouse_y);
            // One correction is enough here: 45 + 180 = 225 becomes -135, and 180 + 180 = 360
            // becomes 0.
            ASSERT_LE(std::fabs(camera.yaw), 180.0f);
            // Pitch is unchanged by the turn, so a pass covers the same horizontal distance as
            // before and the same number of passes leads back to the centre. The tolerance of 0.01
            // below absorbs the rounding summed up over the flight.
            for (int k = 0; k < steps; k++) {
                on_idle();
                check();
            }
            on_mouse_button(GLUT_RIGHT_BUTTON, GLUT_UP, 0, 0);
            EXPECT_NEAR(camera.x, 128.5f, 0.01f);
            EXPECT_NEAR(camera.z, 128.5f, 0.01f);
            EXPECT_NEAR(camera.y, ground_height(128.5f, 0.0f, 128.5f), 0.01f);
        }
    }
}
