// SPDX-License-Identifier: MIT
// test_ground.cpp -- eye height over the cell plane below the camera, on and off the terrain.
#include "app/ground.h"
#include "common/shared.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

class GroundTest : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }

    // heights h(row, col) with their cell normals, no shore conditioning
    static void prepare(const std::function<uint8_t(int, int)>& h)
    {
        support::fill_heights(h);
        compute_lighting();
    }
};

// a rough but deterministic field: neighbouring heights differ a lot
uint8_t rough(int r, int c)
{
    uint32_t x = (uint32_t)(r * 257 + c) * 2654435761u;
    return (uint8_t)((x >> 13) % 200);
}

// a gentle field: neighbours differ by at most one step per axis
uint8_t gentle(int r, int c) { return (uint8_t)(40 + r / 3 + c / 2); }

uint8_t h_at(int r, int c) { return height_map[r * GRID_VERTS + c]; }

// the eye height over cell (row, col)'s plane, from the three corners that define it
double closed_form(float x, float z, int row, int col)
{
    double u = x - row, w = z - col;
    double h00 = h_at(row, col), h01 = h_at(row, col + 1), h11 = h_at(row + 1, col + 1);
    return 0.05 * (h00 + (h11 - h01) * u + (h01 - h00) * w) + 5.5;
}

float clamp_border(float v) { return v < -1.0f ? -1.0f : (v > 256.0f ? 256.0f : v); }

// Float rounding of the plane's dot products over the rough field's steep
// cells; a wrong corner or cell is off by 0.05 at least.
constexpr double ROUGH_TOL = 5e-4;

}  // namespace

TEST_F(GroundTest, FlatFieldGivesHeightPlusFiveAndAHalfEverywhere)
{
    struct Case {
        int k;
        float want;
    };
    const std::vector<Case> cases = {{0, 5.5f}, {100, 10.5f}, {255, 18.25f}};
    const std::vector<std::pair<float, float>> spots = {
        {128.5f, 1.0f}, {0.0f, 0.0f}, {255.99f, 255.99f}, {17.25f, 203.75f}, {-0.5f, 100.0f}};
    for (const Case& c : cases) {
        prepare([&](int, int) { return (uint8_t)c.k; });
        for (auto [x, z] : spots) {
            SCOPED_TRACE(::testing::Message() << "k " << c.k << " at " << x << ", " << z);
            EXPECT_NEAR(ground_height(x, 20.0f, z), c.want, 1e-5f);
        }
    }
}

TEST_F(GroundTest, AtAGridVertexItIsThatVertexHeight)
{
    prepare(rough);
    const std::vector<std::pair<int, int>> vertices = {
        {0, 0}, {128, 1}, {17, 200}, {255, 255}, {0, 255}, {255, 0}, {100, 37}};
    for (auto [r, c] : vertices) {
        SCOPED_TRACE(::testing::Message() << r << ", " << c);
        EXPECT_NEAR(ground_height((float)r, 20.0f, (float)c), h_at(r, c) * 0.05 + 5.5, ROUGH_TOL);
    }
}

TEST_F(GroundTest, SlopesFollowRowsAndColumnsSeparately)
{
    // rising one step per row: depends on x only; one step per column: on z only
    struct Case {
        const char* what;
        bool along_rows;
    };
    const std::vector<Case> cases = {{"row slope", true}, {"column slope", false}};
    const std::vector<std::pair<float, float>> spots = {
        {10.25f, 3.0f}, {10.25f, 200.5f}, {128.5f, 1.0f}, {200.9f, 0.1f}, {0.3f, 254.7f}, {77.0f, 77.5f}};
    for (const Case& c : cases) {
        prepare([&](int r, int col) { return (uint8_t)(c.along_rows ? r : col); });
        for (auto [x, z] : spots) {
            SCOPED_TRACE(::testing::Message() << c.what << " at " << x << ", " << z);
            double along = c.along_rows ? x : z;
            EXPECT_NEAR(ground_height(x, 0.0f, z), along * 0.05 + 5.5, 1e-4);
        }
    }
}

TEST_F(GroundTest, YArgumentHasNoEffect)
{
    prepare(rough);
    const std::vector<std::pair<float, float>> spots = {{128.5f, 1.0f}, {3.3f, 9.8f}, {250.1f, 0.9f}};
    for (auto [x, z] : spots) {
        SCOPED_TRACE(::testing::Message() << x << ", " << z);
        float low = ground_height(x, 20.0f, z);
        EXPECT_NEAR(ground_height(x, 1000.0f, z), low, 1e-3f);
        EXPECT_NEAR(ground_height(x, -50.0f, z), low, 1e-3f);
    }
}

TEST_F(GroundTest, StartPositionExtendsThePlaneOfTheFirstTriangle)
{
    prepare(rough);
    // (128.5, 1.0) is in cell (128, 1) with u = 0.5 > w = 0
    float eye = ground_height(128.5f, 20.0f, 1.0f);
    double h00 = h_at(128, 1), h01 = h_at(128, 2), h11 = h_at(129, 2);
    EXPECT_NEAR(eye, 0.05 * (h00 + (h11 - h01) * 0.5) + 5.5, ROUGH_TOL);
    // the cell's other triangle would give the mean of (128, 1) and (129, 1) here
    double h10 = h_at(129, 1);
    ASSERT_GT(std::fabs(eye - (0.05 * (h00 + h10) / 2 + 5.5)), 0.01);
    // and its corner (129, 1) is not consulted at all
    height_map[129 * GRID_VERTS + 1] ^= 0x55;
    compute_lighting();
    EXPECT_EQ(ground_height(128.5f, 20.0f, 1.0f), eye);
}

TEST_F(GroundTest, InsideTheCellsItIsTheCellPlane)
{
    prepare(rough);
    // both halves of cells, the low -1 < x, z < 0 band and the last cells
    const std::vector<std::pair<float, float>> spots = {
        {5.2f, 7.9f},   {5.9f, 7.2f},    {128.5f, 1.0f}, {-0.5f, 40.25f}, {40.25f, -0.75f},
        {-0.9f, -0.9f}, {255.5f, 255.25f}, {255.9f, 0.05f}, {0.05f, 255.95f}, {199.99f, 33.01f}};
    for (auto [x, z] : spots) {
        SCOPED_TRACE(::testing::Message() << x << ", " << z);
        int row = x < 0.0f ? 0 : (int)x, col = z < 0.0f ? 0 : (int)z;
        EXPECT_NEAR(ground_height(x, 20.0f, z), closed_form(x, z, row, col), ROUGH_TOL);
    }
}

TEST_F(GroundTest, IntersectDropsThePointVerticallyOntoTheCellPlane)
{
    prepare(rough);
    float plane = (float)(closed_form(12.25f, 30.5f, 12, 30) - 5.5);
    for (float y : {100.0f, plane, -40.0f}) {  // above, on and below the plane
        SCOPED_TRACE(y);
        Vector3 g = ground_intersect({12.25f, y, 30.5f}, 12, 30);
        EXPECT_EQ(g.x, 12.25f);
        EXPECT_EQ(g.z, 30.5f);
        EXPECT_NEAR(g.y, plane, ROUGH_TOL);
    }
}

TEST_F(GroundTest, OffTheTerrainTheGroundContinuesAsAtTheBorder)
{
    prepare(rough);
    const std::vector<std::pair<float, float>> outside = {
        {-5.0f, 100.3f},  {300.0f, 100.3f}, {100.3f, -5.0f},  {100.3f, 300.0f},  // edges
        {-5.0f, -5.0f},   {-5.0f, 300.0f},  {300.0f, -5.0f},  {300.0f, 300.0f},  // corners
        {-1.01f, 0.5f},   {256.01f, 128.7f}, {1e6f, -1e6f},   {-3e38f, 3e38f},
        {-1e9f, 42.0f},   {42.0f, 1e9f}};
    for (auto [x, z] : outside) {
        SCOPED_TRACE(::testing::Message() << x << ", " << z);
        float eye = ground_height(x, 20.0f, z);
        EXPECT_TRUE(std::isfinite(eye));
        EXPECT_EQ(eye, ground_height(clamp_border(x), 20.0f, clamp_border(z)));
    }
}

TEST_F(GroundTest, HeightIsContinuousAcrossTheBorder)
{
    prepare(gentle);
    const float eps = 1e-3f;
    struct Case {
        const char* what;
        float x_in, z_in, x_out, z_out;
    };
    const std::vector<Case> cases = {
        {"low rows", -1.0f + eps, 90.4f, -1.0f - eps, 90.4f},
        {"high rows", 256.0f - eps, 90.4f, 256.0f + eps, 90.4f},
        {"low columns", 33.3f, -1.0f + eps, 33.3f, -1.0f - eps},
        {"high columns", 33.3f, 256.0f - eps, 33.3f, 256.0f + eps},
        {"low corner", -1.0f + eps, -1.0f + eps, -1.0f - eps, -1.0f - eps},
        {"high corner", 256.0f - eps, 256.0f - eps, 256.0f + eps, 256.0f + eps},
        {"mixed corner", 256.0f - eps, -1.0f + eps, 256.0f + eps, -1.0f - eps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float in = ground_height(c.x_in, 0.0f, c.z_in);
        float out = ground_height(c.x_out, 0.0f, c.z_out);
        // neighbours differ by one step at most: the plane rises under 0.1 per unit
        EXPECT_NEAR(in, out, 5e-4f);
    }
}

TEST_F(GroundTest, WithoutAHeightFieldTheEyeStandsOnTheCornerHeight)
{
    // all normals zero as when no height file was read
    const std::vector<std::pair<float, float>> spots = {
        {128.5f, 1.0f}, {128.5f, -1.0f}, {0.0f, 0.0f}, {-50.0f, 400.0f}, {1e7f, 1e7f}, {255.5f, 255.5f}};
    for (auto [x, z] : spots) {
        SCOPED_TRACE(::testing::Message() << x << ", " << z);
        EXPECT_EQ(ground_height(x, 20.0f, z), 5.5f);
    }
    // heights but no normals: the clamped cell's corner height
    support::fill_heights([](int r, int c) { return (uint8_t)(r + c); });
    EXPECT_NEAR(ground_height(10.7f, 0.0f, 20.2f), 30 * 0.05 + 5.5, 1e-5);
    EXPECT_NEAR(ground_height(-20.0f, 0.0f, 300.0f), 255 * 0.05 + 5.5, 1e-5);
}
