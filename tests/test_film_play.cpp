// SPDX-License-Identifier: MIT
// test_film_play.cpp -- a path flown in the window and given back on input; the track's line over the ground; nothing else changed.
#include "app/camera.h"
#include "app/ground.h"
#include "common/shared.h"
#include "film/film.h"
#include "film/path.h"
#include "film/play.h"
#include "film/track_line.h"
#include "terrain/lighting.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class FilmPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the heights go in after the reset, the lighting is computed from
        // them, and the recorder is cleared last so that a test sees only its own calls.
        support::reset_program_state();
        // Rows and columns weigh differently, so swapping them shows: (10, 15) gives 80 but (15,
        // 10) gives 95. The remainder keeps heights within 0 to 179.
        support::fill_heights([](int row, int col) { return (uint8_t)((row * 5 + col * 2) % 180); });
        compute_lighting();
        standin::reset();
    }
};

// the camera's pose as one comparable tuple
std::vector<float> pose(const Camera& c) { return {c.x, c.y, c.z, c.yaw, c.pitch}; }

TEST_F(FilmPlayTest, APathFliesOneStepAFrameUntilAKeyTakesOver)
{
    ASSERT_EQ(parse_keyframes("40 40 0 0\n80 60 30 -10\n120 90 60 0\n", "keys.txt"), "");
    const int frames = 10;
    play_path(frames);
    EXPECT_EQ(pose(camera), pose(path_camera(0, frames))) << "the first frame drawn is the path's first";
    ASSERT_EQ(standin::idle_func, play_idle);
    // play_path has already shown frame 0, so idle call i lands on frame i. Stopping at 4 of 0 to
    // 9 leaves the path still playing for the key to interrupt.
    for (int i = 1; i <= 4; i++) {
        standin::idle_func();
        EXPECT_EQ(pose(camera), pose(path_camera(i, frames))) << "step " << i;
    }
    EXPECT_TRUE(path_playing());
    // S: the controls are back, and S steps back from where the camera is
    Camera before = camera;
    standin::keyboard_func('s', 0, 0);
    EXPECT_FALSE(path_playing());
    // The key that ends the path must also act as a control, not be swallowed.
    EXPECT_NE(pose(camera), pose(before));
    before = camera;
    standin::idle_func();
    EXPECT_EQ(pose(camera), pose(before)) << "the path does not go on after a key";
}

TEST_F(FilmPlayTest, AMouseButtonTakesOverAndThePathsEndStops)
{
    use_orbit();
    play_path(3);
    standin::idle_func();
    standin::mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20);
    EXPECT_FALSE(path_playing());
    EXPECT_EQ(input.last_mouse_x, 10) << "the button reaches the program's own callback";
    play_path(3);
    // Three frames are 0, 1 and 2, so the second idle call reaches the last one and playback ends
    // there.
    standin::idle_func();
    standin::idle_func();
    EXPECT_FALSE(path_playing()) << "the path's last frame ends it";
    const Camera last = camera;
    EXPECT_EQ(pose(last), pose(path_camera(2, 3)));
    standin::idle_func();
    EXPECT_EQ(pose(camera), pose(last));
}

TEST_F(FilmPlayTest, WithoutFilmOptionsNothingChanges)
{
    FilmRequest none;
    const Camera before = camera;
    EXPECT_EQ(start_film(none), -1);
    EXPECT_TRUE(standin::names().empty()) << "a call the program would not make";
    EXPECT_EQ(pose(camera), pose(before));
}

TEST_F(FilmPlayTest, TheTrackLineFollowsTheGroundAndLeavesTheStateAsItWas)
{
    ASSERT_EQ(parse_track("10 10\n10 15.5\n30 15.5\n", "track.txt"), "");
    // This must come before use_orbit, which replaces the path that parse_track set.
    keep_track_line();
    use_orbit();  // the line keeps its own copy
    standin::reset();
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    draw_track_line();
    EXPECT_TRUE(standin::enabled(GL_TEXTURE_2D));
    const std::vector<GlCall> strip = standin::named("glBegin"), width = standin::named("glLineWidth");
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip[0].arg[0], GL_LINE_STRIP);
    ASSERT_EQ(width.size(), 2u);
    EXPECT_EQ(width.back().arg[0], 1.0f) << "the line width is put back";
    const std::vector<GlCall> colors = standin::named("glColor3f");
    EXPECT_EQ(colors.back().arg[0], 1.0f) << "the colour is put back to white";
    const std::vector<GlCall> v = standin::named("glVertex3f");
    // The first point, then a leg of 5.5 units cut into 6 pieces and a leg of 20 units cut into
    // 20.
    ASSERT_EQ(v.size(), 1u + 6 + 20) << "a vertex at least every grid unit";
    EXPECT_EQ(v.front().arg[0], 10.0f);
    EXPECT_EQ(v.front().arg[2], -10.0f) << "world z is minus the column";
    EXPECT_FLOAT_EQ(v.back().arg[0], 30.0f);
    EXPECT_FLOAT_EQ(v.back().arg[2], -15.5f);
    for (const GlCall& c : v) {
        const float x = (float)c.arg[0], z = (float)-c.arg[2];
        // ground_height gives the eye's height, so the eye's offset is taken off to reach the
        // surface before the line's lift is added.
        EXPECT_FLOAT_EQ((float)c.arg[1], ground_height(x, 0.0f, z) - (EYE_RISE - EYE_DROP) + TRACK_LINE_LIFT);
    }
}

}  // namespace
