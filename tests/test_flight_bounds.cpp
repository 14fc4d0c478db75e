// SPDX-License-Identifier: MIT
// test_flight_bounds.cpp -- scripted flights off every edge and corner of the terrain and back.
//
// The controls never keep the camera on the terrain, so every frame drawn
// from out there must stay finite and every table read in bounds (the
// sanitizer build catches the reads).
#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include "common/opengl.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

constexpr int CENTER_X = 320, CENTER_Y = 240;  // where every drag starts

class FlightBounds : public ::testing::Test {
protected:
    // the sample bitmaps, written once for the whole suite
    static void SetUpTestSuite()
    {
        dir = support::make_temp_dir();
        ASSERT_TRUE(sample::write_sample_files(dir));
    }

    static void TearDownTestSuite()
    {
        for (const char* name : {"heightmap.bmp", "waves.bmp", "ground.bmp"})
            std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }

    void SetUp() override
    {
        support::reset_program_state();
        textures[TEX_TERRAIN] = 3;
        textures[TEX_WAVES] = 2;
        load_terrain((dir + "/heightmap.bmp").c_str());
        ASSERT_EQ(lod_divisor, 20.0f) << "the sample terrain did not load";
    }

    // stand the camera at (x, z) on the ground, level, facing yaw 0
    void place(float x, float z)
    {
        camera = {x, 0.0f, z, 0.0f, 0.0f, 0.0f};
        camera.y = ground_height(camera.x, camera.y, camera.z);
    }

    // point the camera: yaw and pitch by drags from the centre, as a user would
    void aim(float yaw, float pitch)
    {
        turn(yaw - camera.yaw, pitch - camera.pitch);
        ASSERT_FLOAT_EQ(camera.yaw, yaw);
        ASSERT_FLOAT_EQ(camera.pitch, pitch);
    }

    // drag by (dx, dy) pixels in steps of at most 30, one frame after each
    void turn(float dx, float dy)
    {
        on_mouse_button(GLUT_LEFT_BUTTON, GLUT_DOWN, CENTER_X, CENTER_Y);
        int x = CENTER_X, y = CENTER_Y;
        int tx = CENTER_X + (int)std::lround(dx), ty = CENTER_Y + (int)std::lround(dy);
        while (x != tx || y != ty) {
            x += std::max(-30, std::min(30, tx - x));
            y += std::max(-30, std::min(30, ty - y));
            on_mouse_drag(x, y);
            frame_is_finite();
        }
        on_mouse_button(GLUT_LEFT_BUTTON, GLUT_UP, x, y);
    }

    // idle passes with the right button held, one frame after each
    void fly(int passes)
    {
        on_mouse_button(GLUT_RIGHT_BUTTON, GLUT_DOWN, CENTER_X, CENTER_Y);
        for (int k = 0; k < passes && !HasFatalFailure(); k++) {
            on_idle();
            frame_is_finite();
        }
        on_mouse_button(GLUT_RIGHT_BUTTON, GLUT_UP, CENTER_X, CENTER_Y);
    }

    // S presses, one frame after each
    void back(int presses)
    {
        for (int k = 0; k < presses && !HasFatalFailure(); k++) {
            on_key('s', CENTER_X, CENTER_Y);
            frame_is_finite();
        }
    }

    // one frame into the stand-in: every number handed to GL and the camera are finite
    void frame_is_finite()
    {
        ASSERT_TRUE(std::isfinite(camera.x) && std::isfinite(camera.y) && std::isfinite(camera.z))
            << "camera (" << camera.x << ", " << camera.y << ", " << camera.z << ")";
        standin::calls.clear();
        display_frame();
        ASSERT_GT(standin::calls.size(), 100u);
        for (const GlCall& c : standin::calls)
            for (int a = 0; a < c.argc; a++)
                ASSERT_TRUE(std::isfinite(c.arg[a]))
                    << c.name << " argument " << a << " is " << c.arg[a] << " with the camera at (" << camera.x
                    << ", " << camera.y << ", " << camera.z << "), yaw " << camera.yaw << ", pitch "
                    << camera.pitch;
    }

    bool on_terrain() const { return camera.x >= 0 && camera.x <= 256 && camera.z >= 0 && camera.z <= 256; }

    static std::string dir;
};

std::string FlightBounds::dir;

// how far the camera is beyond the terrain's square, 0 on it
float distance_outside()
{
    return std::max({0.0f, -camera.x, camera.x - 256.0f, -camera.z, camera.z - 256.0f});
}

// a way off the terrain: a start a few units inside and the yaw that faces out
struct Exit {
    const char* name;
    float x, z;
    float yaw_out;
};

// test names and messages show the exit by its name
void PrintTo(const Exit& e, std::ostream* os) { *os << e.name; }

const Exit EXITS[] = {
    {"EdgeCol256", 128.5f, 252.0f, 0.0f},     {"EdgeCol0", 128.5f, 4.0f, 180.0f},
    {"EdgeRow256", 252.0f, 128.5f, 90.0f},    {"EdgeRow0", 4.0f, 128.5f, -90.0f},
    {"Corner256x256", 253.0f, 253.0f, 45.0f}, {"Corner256x0", 253.0f, 3.0f, 135.0f},
    {"Corner0x256", 3.0f, 253.0f, -45.0f},    {"Corner0x0", 3.0f, 3.0f, -135.0f},
};

// idle passes that cover distance over the ground at this pitch
int passes_for(float distance, float pitch)
{
    return (int)std::ceil(distance / (MOVE_STEP * std::cos(pitch * 0.01745329f)));
}

// flights out across one edge or corner
class FlightAcross : public FlightBounds, public ::testing::WithParamInterface<Exit> {};

TEST_P(FlightAcross, FliesOutTurnsRoundAndComesBack)
{
    const Exit& e = GetParam();
    for (float pitch : {0.0f, 40.0f, -50.0f}) {
        SCOPED_TRACE("pitch " + std::to_string((int)pitch));
        place(e.x, e.z);
        aim(e.yaw_out, pitch);
        int passes = passes_for(28.0f, pitch);  // past the border by 17 to 24

        fly(passes);
        ASSERT_GT(distance_outside(), 15.0f) << "the camera never left the terrain";
        turn(180.0f, 0.0f);
        fly(passes);

        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(on_terrain());
        EXPECT_NEAR(camera.x, e.x, 0.01f);
        EXPECT_NEAR(camera.z, e.z, 0.01f);
    }
}

TEST_P(FlightAcross, BacksOutWithSAndFliesBack)
{
    const Exit& e = GetParam();
    for (float pitch : {0.0f, -30.0f}) {
        SCOPED_TRACE("pitch " + std::to_string((int)pitch));
        place(e.x, e.z);
        // face into the terrain, so S steps out across the border
        aim(e.yaw_out > 0.0f ? e.yaw_out - 180.0f : e.yaw_out + 180.0f, pitch);
        int presses = passes_for(28.0f, pitch);

        back(presses);
        ASSERT_GT(distance_outside(), 15.0f);
        fly(presses);

        ASSERT_FALSE(HasFatalFailure());
        EXPECT_NEAR(camera.x, e.x, 0.01f);
        EXPECT_NEAR(camera.z, e.z, 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(EdgesAndCorners, FlightAcross, ::testing::ValuesIn(EXITS),
                         [](const ::testing::TestParamInfo<Exit>& info) { return std::string(info.param.name); });

TEST_F(FlightBounds, OneSFromTheStartLeavesTheTerrainUnclamped)
{
    place(128.5f, 1.0f);
    back(1);
    EXPECT_FLOAT_EQ(camera.x, 128.5f);
    EXPECT_FLOAT_EQ(camera.z, -1.0f);  // the position itself is never pulled back
    back(19);
    EXPECT_FLOAT_EQ(camera.z, -39.0f);
    fly(20);
    EXPECT_NEAR(camera.z, 1.0f, 1e-4f);
}

TEST_F(FlightBounds, LongExcursionBeyondACornerAndHome)
{
    place(240.0f, 240.0f);
    aim(45.0f, 0.0f);
    fly(150);  // 300 units, to some 200 beyond the far corner in both directions
    ASSERT_GT(distance_outside(), 180.0f);
    turn(90.0f, 30.0f);  // along the border from out there, looking a little up
    fly(10);
    turn(180.0f, -60.0f);  // the same leg back, looking down
    fly(10);
    turn(-90.0f, 30.0f);  // level, facing home
    fly(150);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NEAR(camera.x, 240.0f, 0.05f);
    EXPECT_NEAR(camera.z, 240.0f, 0.05f);
}

TEST_F(FlightBounds, StraightUpOrDownFromBeyondTheBorderStaysFinite)
{
    place(260.0f, -4.0f);
    for (float pitch : {90.0f, -90.0f, 89.0f}) {
        SCOPED_TRACE(pitch);
        aim(30.0f, pitch);
        fly(10);
        back(10);
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(distance_outside(), 3.0f);
}

TEST_F(FlightBounds, FramesAtTheBordersValuesAreFinite)
{
    // exact borders, truncation edges, and far out
    const float coords[] = {-300.0f, -1.0f,    -0.999f, -0.5f,  0.0f,   0.5f,  128.0f,
                            255.0f,  255.999f, 256.0f,  256.5f, 257.0f, 600.0f};
    const float yaws[] = {0.0f, 135.0f, -90.0f, 180.0f, -45.0f};
    int k = 0;
    for (float x : coords) {
        for (float z : coords) {
            SCOPED_TRACE("x " + std::to_string(x) + ", z " + std::to_string(z));
            place(x, z);
            // the plane of a cell, even extended over the whole cell, stays within these
            EXPECT_GT(camera.y, 5.5f - 12.75f);
            EXPECT_LT(camera.y, 5.5f + 2 * 12.75f);
            camera.yaw = yaws[k++ % 5];
            frame_is_finite();
            ASSERT_FALSE(HasFatalFailure());
        }
    }
}

}  // namespace
