// SPDX-License-Identifier: MIT
// test_occlusion.cpp -- the horizon's slices, and the ground a wall hides left out of the frame of a scaled field.
//
// The field is set straight into the terrain's tables (heights_scaled and
// vertex_heights, as a place file leaves them) and the frame is drawn on
// the recording stand-in: what the hidden-ground test leaves out is what
// no glVertex3f reaches.  That it leaves out only what draws no pixel is
// tests/e2e/check_hidden_ground.cpp's, on the real GL.
#include "common/shared.h"
#include "render/horizon.h"
#include "render/occlusion.h"
#include "render/scene.h"
#include "terrain/height_bounds.h"
#include "terrain/lod.h"
#include "terrain/terrain.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// ---- the horizon ----

constexpr double SLICE = TURN / HORIZON_SLICES;

TEST(Horizon, TurnAngleGrowsRoundTheTurnFromRowTowardColumn)
{
    double before = -1.0;
    for (int k = 0; k < 360; k++) {
        double a = k * M_PI / 180.0, t = turn_angle(std::cos(a), std::sin(a));
        EXPECT_GT(t, before) << k << " degrees";
        EXPECT_LT(t, TURN);
        before = t;
    }
    EXPECT_DOUBLE_EQ(turn_angle(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(turn_angle(0, 1), 1.0);
    EXPECT_DOUBLE_EQ(turn_angle(-1, 0), 2.0);
    EXPECT_DOUBLE_EQ(turn_angle(0, -1), 3.0);
}

// a span raised to 0.5 by each square; is the span asked above 0.4?
struct HorizonCase {
    const char* name;
    std::vector<std::pair<double, double>> raised;  // squares' spans, in slices from azimuth 0
    double first, last;                             // the span asked
    bool above;
};

TEST(Horizon, RaisesWhatSquaresCoverWholeAndAsksEverySliceTouched)
{
    const HorizonCase cases[] = {
        {"inside a raised span", {{10.0, 20.0}}, 12.2, 17.8, true},
        {"touching a slice of its edge, covered in part", {{10.3, 20.0}}, 10.1, 15.0, false},
        {"beyond its end", {{10.0, 20.0}}, 15.0, 20.5, false},
        {"two squares meeting inside a slice", {{10.0, 14.5}, {14.5, 20.0}}, 11.0, 19.0, true},
        {"two parts of a slice with a gap between", {{10.0, 14.4}, {14.6, 20.0}}, 14.1, 14.9, false},
        {"across the seam of the turn", {{HORIZON_SLICES - 5.0, HORIZON_SLICES + 5.0}}, HORIZON_SLICES - 3.5,
         HORIZON_SLICES + 3.5, true},
        {"nothing raised", {}, 1.0, 2.0, false},
    };
    for (const HorizonCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_horizon();
        for (auto [a, b] : c.raised)
            raise_horizon(a * SLICE, b * SLICE, 0.5);
        EXPECT_EQ(horizon_above(c.first * SLICE, c.last * SLICE, 0.4), c.above);
        EXPECT_FALSE(horizon_above(c.first * SLICE, c.last * SLICE, 0.5)) << "equal is not above";
    }
}

TEST(Horizon, ASliceGatheredFromPartsTakesTheLeastOfTheirSlopes)
{
    reset_horizon();
    raise_horizon(10.0 * SLICE, 14.5 * SLICE, 0.9);
    raise_horizon(14.5 * SLICE, 20.0 * SLICE, 0.3);
    EXPECT_TRUE(horizon_above(11.0 * SLICE, 13.9 * SLICE, 0.8));
    EXPECT_FALSE(horizon_above(14.2 * SLICE, 14.8 * SLICE, 0.8));
    EXPECT_TRUE(horizon_above(14.2 * SLICE, 14.8 * SLICE, 0.2));
}

// ---- the frame ----

constexpr float EYE_HEIGHT = 5.5f;

// A scaled field: level ground at 0, a wall 10 high across every row at
// columns 32..64 (a whole column of roots, so that a node of any size
// there is all wall), and behind it a peak 60 high at rows 120..136,
// columns 150..160 that rises above the wall's line as seen from column 10
float field_height(int row, int col)
{
    if (col >= 32 && col <= 64)
        return 10.0f;
    if (row >= 120 && row <= 136 && col >= 150 && col <= 160)
        return 60.0f;
    return 0.0f;
}

class HiddenGround : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        heights_scaled = true;
        for (int r = 0; r < GRID_VERTS; r++)
            for (int c = 0; c < GRID_VERTS; c++)
                vertex_heights[r * GRID_VERTS + c] = field_height(r, c);
        tex_scale = 1.0f / 256.0f;
        lod_divisor = 20.0f;
        build_lod_pyramid();
        build_height_bounds();
        camera = {128.0f, EYE_HEIGHT, 10.0f, 0.0f, 0.0f, 0.0f};  // looking along the columns at the wall
    }
    void TearDown() override { support::reset_program_state(); }
};

// the terrain's vertices of one frame, counted where where(row, col) holds
int drawn_where(const std::function<bool(int, int)>& where)
{
    update_lod();
    standin::calls.clear();
    draw_terrain();
    int n = 0;
    for (const GlCall& c : standin::named("glVertex3f"))
        n += where((int)c.arg[0], (int)-c.arg[2]);
    return n;
}

// the plain behind the wall, but for the roots that hold the peak or touch it
bool behind_the_wall(int row, int col) { return col > 64 && !(row >= 96 && row <= 160 && col >= 128 && col <= 192); }
bool on_the_peak(int row, int col) { return row >= 120 && row <= 136 && col >= 150 && col <= 160; }
// the wall's face toward the eye, straight ahead
bool the_walls_face(int row, int col) { return row >= 112 && row <= 144 && col == 32; }

TEST_F(HiddenGround, TheGroundBehindTheWallIsLeftOutAndThePeakAboveItsLineIsDrawn)
{
    hidden_ground_culling = false;
    ASSERT_GT(drawn_where(behind_the_wall), 100) << "drawn in full, the ground behind the wall is drawn";
    hidden_ground_culling = true;
    EXPECT_EQ(drawn_where(behind_the_wall), 0);
    EXPECT_GT(nodes_left_out, 0);
    EXPECT_GT(drawn_where(on_the_peak), 0);
    EXPECT_GT(drawn_where(the_walls_face), 0);
}

TEST_F(HiddenGround, NothingIsLeftOutInTheWireframeOrWithoutAPlaceFilesScale)
{
    hidden_ground_culling = false;
    int all = drawn_where([](int, int) { return true; });
    hidden_ground_culling = true;
    const struct {
        const char* name;
        bool filled, scaled;
    } cases[] = {{"wireframe", false, true}, {"the bytes' own scale", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_mode = c.filled ? 1 : 0;
        heights_scaled = c.scaled;
        if (!c.scaled)  // the same wall, as bytes of 0.05 units
            for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
                height_map[k] = (unsigned char)(vertex_heights[k] / HEIGHT_SCALE > 255 ? 255 : vertex_heights[k] / HEIGHT_SCALE);
        int drawn = drawn_where([](int, int) { return true; });
        EXPECT_EQ(nodes_left_out, 0);
        if (c.scaled) {
            EXPECT_EQ(drawn, all);
        }
    }
}

TEST_F(HiddenGround, GroundBehindTheEyeIsLeftOutAndTurningRoundBringsItBack)
{
    auto behind_the_eye = [](int, int col) { return col < 8; };
    hidden_ground_culling = false;
    ASSERT_GT(drawn_where(behind_the_eye), 0) << "the near box round the eye is drawn in full";
    hidden_ground_culling = true;
    EXPECT_EQ(drawn_where(behind_the_eye), 0);
    camera.yaw = 180.0f;  // facing the field's edge, the wall at the back, looking down at it
    camera.pitch = -40.0f;
    EXPECT_GT(drawn_where(behind_the_eye), 0);
}

}  // namespace
