// SPDX-License-Identifier: MIT
// test_shore.cpp -- shore conditioning of the height field and the height colour ramp.
#include "terrain/terrain.h"
#include "terrain/shore.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the two rules that treat low ground specially: the pass that rewrites low heights in
// height_map, and the ramp that turns a height into a colour. The shore tests fill the whole map
// from a function of row and column, run condition_shore on it in place and compare the result
// vertex by vertex. The colour tests call height_color directly, first within a tolerance and then
// for exact float results.
class ShoreTest : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }
};

// 100 everywhere but at the listed vertices
std::function<uint8_t(int, int)> field_100_with(std::vector<std::vector<int>> spots)
{
    // spots is captured by copy because the returned function outlives this call. If a vertex is
    // listed twice, the first entry wins.
    return [spots](int r, int c) {
        for (const std::vector<int>& s : spots)
            if (s[0] == r && s[1] == c)
                return (uint8_t)s[2];
        // The cast matters: both returns of the lambda must have the same type for it to be
        // deduced.
        return (uint8_t)100;
    };
}

TEST_F(ShoreTest, ConditioningMatchesTheWorkedExamples)
{
    struct Case {
        const char* name;
        std::function<uint8_t(int, int)> before;
        std::function<uint8_t(int, int)> after;
    };
    // Builds the expected result for a field with the same low height h everywhere: row 256 and
    // column 256 keep h, (0, 0) becomes 1 and all other vertices become 0.
    auto all_low_after = [](int h) {
        return [h](int r, int c) { return (uint8_t)(r == 256 || c == 256 ? h : (r == 0 && c == 0 ? 1 : 0)); };
    };
    // Each result is given as a whole field, so a change to a vertex that should have been left
    // alone fails too. A lone 3 rises to 5, whereas in a block of low vertices the last row and
    // column become 5 and the others drop to 0 or 1.
    const std::vector<Case> cases = {
        {"single low vertex is lifted", field_100_with({{10, 10, 3}}), field_100_with({{10, 10, 5}})},
        {"a vertex at exactly 5 stays", field_100_with({{10, 10, 5}}), field_100_with({{10, 10, 5}})},
        {"2x2 block of 2",
         field_100_with({{10, 10, 2}, {10, 11, 2}, {11, 10, 2}, {11, 11, 2}}),
         field_100_with({{10, 10, 1}, {10, 11, 5}, {11, 10, 5}, {11, 11, 5}})},
        {"3x3 block of 3",
         field_100_with({{10, 10, 3}, {10, 11, 3}, {10, 12, 3},
                         {11, 10, 3}, {11, 11, 3}, {11, 12, 3},
                         {12, 10, 3}, {12, 11, 3}, {12, 12, 3}}),
         field_100_with({{10, 10, 1}, {10, 11, 0}, {10, 12, 5},
                         {11, 10, 1}, {11, 11, 0}, {11, 12, 5},
                         {12, 10, 5}, {12, 11, 5}, {12, 12, 5}})},
        // no cell of row 255 is visited, so (255, 10) keeps the 0 its all-low cell gave it
        {"2x2 block of 4 on rows 254 and 255",
         field_100_with({{254, 10, 4}, {254, 11, 4}, {255, 10, 4}, {255, 11, 4}}),
         field_100_with({{254, 10, 1}, {254, 11, 5}, {255, 10, 0}, {255, 11, 5}})},
        {"field all 4", [](int, int) { return (uint8_t)4; }, all_low_after(4)},
        {"field all 5", [](int, int) { return (uint8_t)5; }, all_low_after(5)},
        // row 256 and col 256 belong to no visited cell
        {"0 at (256, 10) stays", field_100_with({{256, 10, 0}}), field_100_with({{256, 10, 0}})},
        {"0 at (10, 256) stays", field_100_with({{10, 256, 0}}), field_100_with({{10, 256, 0}})},
        {"0 at (255, 10) is lifted", field_100_with({{255, 10, 0}}), field_100_with({{255, 10, 5}})},
        {"0 at (10, 255) is lifted", field_100_with({{10, 255, 0}}), field_100_with({{10, 255, 5}})},
        {"no low height", [](int r, int c) { return (uint8_t)(6 + (r * 31 + c * 17) % 250); },
         [](int r, int c) { return (uint8_t)(6 + (r * 31 + c * 17) % 250); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites every vertex, so nothing of the previous case is left and no reset is needed
        // between cases.
        support::fill_heights(c.before);
        condition_shore();
        // Both loops stop after five mismatches; a broken pass could otherwise report all 257 x
        // 257 vertices.
        int bad = 0;
        for (int r = 0; r < GRID_VERTS && bad < 5; r++)
            for (int col = 0; col < GRID_VERTS && bad < 5; col++) {
                // Held as int so that a failure message prints numbers, not characters.
                int got = height_map[r * GRID_VERTS + col], want = c.after(r, col);
                if (got != want) {
                    ADD_FAILURE() << "vertex (" << r << ", " << col << ") is " << got << ", expected " << want;
                    bad++;
                }
            }
    }
}

// After the pass no vertex of rows and cols 0..255 is 2, 3 or 4, whatever the field.
TEST_F(ShoreTest, ConditionedInteriorHoldsNoHeightTwoToFour)
{
    // Gives heights 0 to 8, mixing low and higher ground in many patterns. Vertex (1, 1), for
    // instance, is (7 + 13 + 1) % 9 = 3, a height that must not survive.
    support::fill_heights([](int r, int c) { return (uint8_t)((r * 7 + c * 13 + (r * c) % 5) % 9); });
    condition_shore();
    int bad = 0;
    // Stops at 255 because the pass leaves row 256 and column 256 as they were, so a 2, 3 or 4 may
    // remain there.
    for (int r = 0; r < GRID_CELLS; r++)
        for (int c = 0; c < GRID_CELLS; c++) {
            int h = height_map[r * GRID_VERTS + c];
            bad += h >= 2 && h <= 4;
        }
    EXPECT_EQ(bad, 0);
}

// ---------------------------------------------------------------------------
// Height colour ramp
// ---------------------------------------------------------------------------

TEST(HeightColor, SampleValues)
{
    support::reset_program_state();
    struct Case {
        int h;
        Vector3 color;
        const Vector3* exactly;  // the key colour it must equal bit for bit, if any
    };
    // The ramp is flat up to 5, from 12 to 120 and from 150 on, and linear between. Height 8 is
    // 3/7 of the way from low to mid, so x is 0.48 * 4/7 = 0.274286; height 135 is halfway from
    // mid to high, so y is 0.6 + 0.4 * 0.5 = 0.8.
    const std::vector<Case> cases = {
        {0, {0.48f, 0.6f, 0.72f}, &COLOR_LOW},
        {5, {0.48f, 0.6f, 0.72f}, &COLOR_LOW},
        {6, {0.411429f, 0.6f, 0.617143f}, nullptr},
        {8, {0.274286f, 0.6f, 0.411429f}, nullptr},
        {11, {0.068571f, 0.6f, 0.102857f}, nullptr},
        {12, {0.0f, 0.6f, 0.0f}, &COLOR_MID},
        {119, {0.0f, 0.6f, 0.0f}, &COLOR_MID},
        {120, {0.0f, 0.6f, 0.0f}, &COLOR_MID},
        {135, {0.5f, 0.8f, 0.5f}, nullptr},
        {149, {0.966667f, 0.986667f, 0.966667f}, nullptr},
        {150, {1.0f, 1.0f, 1.0f}, &COLOR_HIGH},
        {255, {1.0f, 1.0f, 1.0f}, &COLOR_HIGH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.h));
        Vector3 got = height_color((unsigned char)c.h);
        // The expected blends are written to six decimals, so they can only be compared within a
        // tolerance.
        EXPECT_NEAR(got.x, c.color.x, 1e-6);
        EXPECT_NEAR(got.y, c.color.y, 1e-6);
        EXPECT_NEAR(got.z, c.color.z, 1e-6);
        // On the flat parts and at their ends no rounding error is accepted, not even one within
        // the tolerance above.
        if (c.exactly) {
            EXPECT_EQ(got.x, c.exactly->x);
            EXPECT_EQ(got.y, c.exactly->y);
            EXPECT_EQ(got.z, c.exactly->z);
        }
    }
}

// The blend is formed in double and rounded once: these heights come out
// differently, in the last bits, when it is formed in float.
TEST(HeightColor, BlendsAreTheDoubleResultsToTheBit)
{
    // Nine significant digits identify a float uniquely, so exact comparison works. Height 132 is
    // 12/30 of the way from mid to high, yet x is 0.400000036, the next float above 0.4f; a
    // tolerance would hide that step.
    const std::vector<std::pair<int, Vector3>> cases = {
        {6, {0.411428571f, 0.600000024f, 0.617142856f}},
        {7, {0.342857122f, 0.600000024f, 0.514285743f}},
        {132, {0.400000036f, 0.76000005f, 0.400000036f}},
        {141, {0.700000048f, 0.880000055f, 0.700000048f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.first));
        Vector3 got = height_color((unsigned char)c.first);
        EXPECT_EQ(got.x, c.second.x);
        EXPECT_EQ(got.y, c.second.y);
        EXPECT_EQ(got.z, c.second.z);
    }
}

}  // namespace
