// SPDX-License-Identifier: MIT
// test_lighting.cpp -- cell normals, vertex shading and the baked terrain texture.
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"
#include "terrain/shore.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t BAKE_BYTES = 256 * 256 * 3;

// the ramp colours of h, then the lighting and the bake, as load_terrain runs them (no conditioning)
void prepare(const std::function<uint8_t(int, int)>& h)
{
    support::fill_heights(h);
    for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
        vertex_colors[k] = height_color(height_map[k]);
    compute_lighting();
    bake_color_texture();
}

// the shade vertex (r, c) received: its lit green over its ramp green (never 0)
double shade_at(int r, int c)
{
    int k = r * GRID_VERTS + c;
    return (double)vertex_colors[k].y / height_color(height_map[k]).y;
}

// the shade from the mean of the given cells' normals
double shade_from_cells(const std::vector<std::pair<int, int>>& cells)
{
    double sx = 0, sy = 0, sz = 0;
    for (auto [r, c] : cells) {
        const Vector3& n = cell_normals[r * GRID_CELLS + c];
        sx += n.x, sy += n.y, sz += n.z;
    }
    double k = cells.size();
    double facing = -(sx / k * LIGHT_DIR.x + sy / k * LIGHT_DIR.y + sz / k * LIGHT_DIR.z);
    return SHADE_AMBIENT + SHADE_DIFFUSE * (facing < 0 ? 0 : facing);
}

const Bytes& baked_block()
{
    static Bytes block;
    std::vector<GlCall> images = standin::named("glTexImage2D");
    block = images.empty() ? Bytes() : images.back().data;
    return block;
}

void expect_vec_near(Vector3 got, Vector3 want, double tol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// a patch of 100 + drow * i + dcol * j around vertex (r0, c0) for i, j in -1..1, 100 elsewhere
std::function<uint8_t(int, int)> plane_patch(int r0, int c0, int base, int drow, int dcol)
{
    return [=](int r, int c) {
        int i = r - r0, j = c - c0;
        return (uint8_t)(i >= -1 && i <= 1 && j >= -1 && j <= 1 ? base + drow * i + dcol * j : base);
    };
}

// heights 100..129 with no pattern an axis swap or a cell shift could hide behind
uint8_t rough(int r, int c) { return (uint8_t)(100 + ((r * 7919 + c * 104729) ^ (r * c * 31)) % 30); }

class LightingTest : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }
};

TEST_F(LightingTest, TriangleNormalIsTheUnitRightHandNormal)
{
    const double s3 = 1 / std::sqrt(3.0);
    struct Case {
        const char* name;
        Vector3 a, b, c;
        Vector3 normal;
    };
    const std::vector<Case> cases = {
        {"flat cell", {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}},
        {"cell rising one unit per step", {0, 0, 0}, {0, 1, 1}, {1, 2, 1}, {(float)-s3, (float)s3, (float)-s3}},
        {"long edges are normalised", {0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, -1, 0}},
        // 45 degrees between the edges: the cross product is divided by sin 45
        {"edges not at right angles", {0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_vec_near(triangle_normal(c.a, c.b, c.c), c.normal, 1e-5);
        // the other winding points the other way
        expect_vec_near(triangle_normal(c.c, c.b, c.a), {-c.normal.x, -c.normal.y, -c.normal.z}, 1e-5);
    }
}

// A plane through the 3 x 3 patch round vertex (128, 128): its four cells share one normal and one shade.
TEST_F(LightingTest, PlaneCellsGiveTheWorkedNormalsAndShades)
{
    const float s3 = 0.57735f, s2 = 0.707107f;
    struct Case {
        const char* name;
        int drow, dcol;  // height steps along row and col
        Vector3 normal;
        double shade;
    };
    const std::vector<Case> cases = {
        {"flat", 0, 0, {0, 1, 0}, 0.74644},
        {"rising along row and col: faces the light", 20, 20, {-s3, s3, -s3}, 1.00005},
        {"falling along row and col: turned away", -20, -20, {s3, s3, s3}, 0.4},
        {"rising along row", 20, 0, {-s2, s2, 0}, 0.88994},
        {"rising along col", 0, 20, {0, s2, -s2}, 0.88994},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        prepare(plane_patch(128, 128, 100, c.drow, c.dcol));
        for (auto [r, col] : {std::pair{127, 127}, {127, 128}, {128, 127}, {128, 128}}) {
            SCOPED_TRACE("cell (" + std::to_string(r) + ", " + std::to_string(col) + ")");
            expect_vec_near(cell_normals[r * GRID_CELLS + col], c.normal, 2e-6);
        }
        EXPECT_NEAR(shade_at(128, 128), c.shade, 1e-5);
    }
}

TEST_F(LightingTest, FourthCornerOfACellHasNoInfluenceOnItsNormal)
{
    support::fill_heights(rough);
    compute_lighting();
    const Vector3 before = cell_normals[40 * GRID_CELLS + 70];
    const Vector3 neighbour = cell_normals[40 * GRID_CELLS + 69];  // uses (41, 70) as its third corner

    height_map[41 * GRID_VERTS + 70] = 250;
    compute_lighting();

    const Vector3 after = cell_normals[40 * GRID_CELLS + 70];
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_NE(cell_normals[40 * GRID_CELLS + 69].x, neighbour.x);
}

// Every cell follows (-d2, 1, -d1) / sqrt(1 + d1^2 + d2^2) and has a positive y.
TEST_F(LightingTest, CellNormalsFollowTheHeightDifferences)
{
    support::fill_heights([](int r, int c) { return (uint8_t)((r * 37 + c * 11 + (r * c) % 13 * 17) & 0xFF); });
    compute_lighting();
    int bad = 0;
    for (int r = 0; r < GRID_CELLS && bad < 5; r++)
        for (int c = 0; c < GRID_CELLS && bad < 5; c++) {
            auto h = [](int rr, int cc) { return (double)height_map[rr * GRID_VERTS + cc]; };
            double d1 = 0.05 * (h(r, c + 1) - h(r, c)), d2 = 0.05 * (h(r + 1, c + 1) - h(r, c + 1));
            double len = std::sqrt(1 + d1 * d1 + d2 * d2);
            const Vector3 n = cell_normals[r * GRID_CELLS + c];
            double tol = 1e-5;
            if (std::abs(n.x + d2 / len) > tol || std::abs(n.y - 1 / len) > tol || std::abs(n.z + d1 / len) > tol ||
                !(n.y > 0)) {
                ADD_FAILURE() << "cell (" << r << ", " << c << ") normal (" << n.x << ", " << n.y << ", " << n.z
                              << "), expected (" << -d2 / len << ", " << 1 / len << ", " << -d1 / len << ")";
                bad++;
            }
        }
}

TEST_F(LightingTest, FlatFieldsGiveUniformColoursAndTexels)
{
    struct Case {
        int h;
        Vector3 color;
        int texel[3];
    };
    const std::vector<Case> cases = {
        {50, {0.0f, 0.447864f, 0.0f}, {0, 114, 0}},
        {0, {0.358291f, 0.447864f, 0.537437f}, {91, 114, 137}},
        {150, {0.74644f, 0.74644f, 0.74644f}, {191, 191, 191}},
        {255, {0.74644f, 0.74644f, 0.74644f}, {191, 191, 191}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.h));
        support::reset_program_state();
        prepare([&](int, int) { return (uint8_t)c.h; });

        int bad = 0;
        for (int k = 0; k < GRID_CELLS * GRID_CELLS; k++) {
            const Vector3& n = cell_normals[k];
            bad += n.x != 0.0f || n.y != 1.0f || n.z != 0.0f;
        }
        EXPECT_EQ(bad, 0) << "cells whose normal is not (0, 1, 0)";
        bad = 0;
        for (int k = 0; k < GRID_VERTS * GRID_VERTS && bad < 3; k++) {
            const Vector3& v = vertex_colors[k];
            if (std::abs(v.x - c.color.x) > 1e-6 || std::abs(v.y - c.color.y) > 1e-6 ||
                std::abs(v.z - c.color.z) > 1e-6) {
                ADD_FAILURE() << "vertex (" << k / GRID_VERTS << ", " << k % GRID_VERTS << ") colour (" << v.x
                              << ", " << v.y << ", " << v.z << ")";
                bad++;
            }
        }
        const Bytes& block = baked_block();
        ASSERT_EQ(block.size(), BAKE_BYTES);
        bad = 0;
        for (size_t k = 0; k < BAKE_BYTES; k++)
            bad += block[k] != c.texel[k % 3];
        EXPECT_EQ(bad, 0) << "texel bytes that differ from (" << c.texel[0] << ", " << c.texel[1] << ", "
                          << c.texel[2] << ")";
    }
}

// Vertex (60, 200) of height 170 in a patch rising 20 per step: shade about 1.00005, so its
// white saturates to 255; the texel order puts it at (200 * 256 + 60) * 3.
TEST_F(LightingTest, SquarelyLitWhiteSaturatesAndLandsAtItsTexel)
{
    prepare(plane_patch(60, 200, 170, 20, 20));
    EXPECT_NEAR(shade_at(60, 200), 1.00005, 1e-5);
    const Bytes& block = baked_block();
    ASSERT_EQ(block.size(), BAKE_BYTES);
    const size_t at = ((size_t)200 * 256 + 60) * 3;
    EXPECT_EQ(block[at], 255);
    EXPECT_EQ(block[at + 1], 255);
    EXPECT_EQ(block[at + 2], 255);
    // the transposed place holds vertex (200, 60) on flat 170: 191
    const size_t swapped = ((size_t)60 * 256 + 200) * 3;
    EXPECT_EQ(block[swapped], 191);
}

// Border and corner vertices average only the cells that exist round them.
TEST_F(LightingTest, VertexShadeAveragesTheCellsThatExist)
{
    prepare(rough);
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        int r, c;
        Cells cells;
    };
    const std::vector<Case> cases = {
        {0, 0, {{0, 0}}},
        {0, 256, {{0, 255}}},
        {256, 0, {{255, 0}}},
        {256, 256, {{255, 255}}},
        {0, 100, {{0, 100}, {0, 99}}},
        {256, 100, {{255, 100}, {255, 99}}},
        {100, 0, {{99, 0}, {100, 0}}},
        {100, 256, {{99, 255}, {100, 255}}},
        {100, 37, {{99, 37}, {100, 37}, {100, 36}, {99, 36}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("vertex (" + std::to_string(c.r) + ", " + std::to_string(c.c) + ")");
        EXPECT_NEAR(shade_at(c.r, c.c), shade_from_cells(c.cells), 2e-6);
    }
}

// Row 256 and col 256 are shaded but left out of the image: a white rim round a
// green field leaves no red in any texel.
TEST_F(LightingTest, LastRowAndColumnAreLitButNotBaked)
{
    prepare([](int r, int c) { return (uint8_t)(r == 256 || c == 256 ? 200 : 50); });
    for (auto [r, c] : {std::pair{256, 100}, {100, 256}, {256, 256}}) {
        SCOPED_TRACE("vertex (" + std::to_string(r) + ", " + std::to_string(c) + ")");
        std::vector<std::pair<int, int>> cells;
        if (r == 256 && c == 256)
            cells = {{255, 255}};
        else if (r == 256)
            cells = {{255, c}, {255, c - 1}};
        else
            cells = {{r - 1, 255}, {r, 255}};
        double shade = shade_from_cells(cells);
        EXPECT_LT(shade, 0.99);  // visibly below the ramp's 1
        const Vector3& v = vertex_colors[r * GRID_VERTS + c];
        EXPECT_NEAR(v.x, shade, 2e-6);
        EXPECT_NEAR(v.z, shade, 2e-6);
    }
    const Bytes& block = baked_block();
    ASSERT_EQ(block.size(), BAKE_BYTES);
    int red = 0;
    for (size_t k = 0; k < BAKE_BYTES; k += 3)
        red += block[k] != 0;
    EXPECT_EQ(red, 0);
}

// Byte offset (c * 256 + r) * 3 holds vertex (r, c), each channel as v * 256 truncated, at most 255.
TEST_F(LightingTest, BakedBlockIsColumnMajorTruncatedColours)
{
    prepare([](int r, int c) { return (uint8_t)((r * 5 + c * 3 + (r * c) % 7) & 0xFF); });
    const Bytes& block = baked_block();
    ASSERT_EQ(block.size(), BAKE_BYTES);
    int bad = 0;
    for (int c = 0; c < 256 && bad < 5; c++)
        for (int r = 0; r < 256 && bad < 5; r++) {
            const Vector3& v = vertex_colors[r * GRID_VERTS + c];
            const float ch[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; k++) {
                int want = (int)(ch[k] * 256.0f);
                want = want > 255 ? 255 : want;
                int got = block[((size_t)c * 256 + r) * 3 + k];
                if (got != want) {
                    ADD_FAILURE() << "vertex (" << r << ", " << c << ") channel " << k << ": " << got << ", expected "
                                  << want;
                    bad++;
                }
            }
        }
}

TEST_F(LightingTest, BakeUploadsIntoTheTerrainSlotWithTheExactSequence)
{
    textures[TEX_GROUND] = 4;
    textures[TEX_WAVES] = 5;
    textures[TEX_TERRAIN] = 6;
    support::fill_heights([](int, int) { return (uint8_t)50; });
    for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
        vertex_colors[k] = height_color(height_map[k]);
    compute_lighting();
    EXPECT_TRUE(standin::calls.empty()) << "the lighting pass makes no GL call";

    bake_color_texture();

    static_assert(BAKE_BYTES == 256 * 256 * 3, "the baked texture is 256 x 256 RGB");
    EXPECT_EQ(support::texture_upload_faults(6, GL_CLAMP, 256), "");
}

}  // namespace
