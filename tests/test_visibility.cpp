// SPDX-License-Identifier: MIT
// test_visibility.cpp -- view offsets of the grid, the near-box and wedge test, node visibility.
#include "render/visibility.h"
#include "render/visibility_internal.h"

#include "common/shared.h"
#include "math/vecmath.h"
#include "terrain/lod.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks three linked steps: update_view_offsets turns the camera into an (x', z') pair per grid
// vertex, vertex_in_view judges one such pair, and mark_visible_nodes combines the verdicts into
// node flags. Tests of the first step set the camera, while tests of a single verdict or node
// write view_offsets directly and leave the camera out. Offsets must be in place before nodes are
// marked, because marking reads them. The camera, offsets and pyramid are globals shared by the
// tests, hence the reset before each one.
class VisibilityTest : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }

    // a built pyramid over flat ground: visibility never looks at heights
    static void build_flat_pyramid()
    {
        support::fill_heights([](int, int) { return (uint8_t)40; });
        build_lod_pyramid();
    }

    // every vertex far behind the camera, so nothing is in view
    static void all_offsets_behind()
    {
        // z' = -1000 lies below the -20 limit, so a vertex reads as hidden until a test overwrites
        // its entry.
        for (ViewOffset& o : view_offsets)
            o = {0.0f, -1000.0f};
    }
};

// Row-major entry, returned by reference so that tests can plant an offset as well as read one.
ViewOffset& offset_at(int row, int col) { return view_offsets[row * GRID_VERTS + col]; }

// x' with atan2_deg(x', z) exactly 38 degrees: the largest such float
float x_at_exactly_38(float z)
{
    // The product is rounded to float, so this first guess (about 78.13 for z = 100) may land
    // slightly to either side of 38 degrees.
    float x = (float)(z * std::tan(38.0 * DEG_TO_RAD));
    // Step down one float at a time while the angle is too large; the cap of 256 steps keeps a bad
    // guess from looping on.
    for (int k = 0; k < 256 && atan2_deg(x, z) > 38.0f; k++)
        x = std::nextafter(x, 0.0f);
    for (int k = 0; k < 256 && atan2_deg(x, z) < 38.0f; k++)
        x = std::nextafter(x, 1000.0f);
    // Several neighbouring floats can round to the same angle. Walking to the last of them
    // guarantees that the next float up is already beyond 38 degrees, which the wedge cases depend
    // on.
    while (atan2_deg(std::nextafter(x, 1000.0f), z) == 38.0f)
        x = std::nextafter(x, 1000.0f);
    return x;
}

// every vertex's (x', z') equals (row - cam_row, col - cam_col) exactly
void expect_offsets_from(int cam_row, int cam_col)
{
    // Mismatches are counted so that a wrong origin gives one failure, not one for each vertex of
    // the grid.
    int wrong = 0;
    for (int r = 0; r < GRID_VERTS; r++)
        for (int c = 0; c < GRID_VERTS; c++) {
            ViewOffset o = offset_at(r, c);
            // Exact comparison holds only for yaw 0, where the offsets are plain differences of
            // small integers.
            if (o.x != (float)(r - cam_row) || o.z != (float)(c - cam_col))
                wrong++;
        }
    EXPECT_EQ(wrong, 0) << "offsets not taken from grid vertex (" << cam_row << ", " << cam_col << ")";
}

}  // namespace

TEST_F(VisibilityTest, VertexInViewBoundsOfNearBoxAndWedge)
{
    float x38 = x_at_exactly_38(100.0f);
    // Fatal on purpose: if the helper missed 38 degrees, the boundary cases below would test
    // nothing.
    ASSERT_EQ(atan2_deg(x38, 100.0f), 38.0f);
    float beyond38 = std::nextafter(x38, 1000.0f);
    ASSERT_GT(atan2_deg(beyond38, 100.0f), 38.0f);

    struct Case {
        const char* name;
        int row, col;  // the vertex whose entry is set; row != col keeps a transposed read visible
        float x, z;
        int in_view;
    };
    // Expected rule: in view inside the box (|x'| < 20, z' from -20 up to 20), or else within 38
    // degrees of the heading, both ends included. For example (20, 30) is about 33.7 degrees and
    // passes, while (20, 10) is about 63.4 degrees and fails.
    const std::vector<Case> cases = {
        {"own vertex", 3, 200, 0.0f, 0.0f, 1},
        {"behind and to the side, in the box", 7, 90, 5.0f, -10.0f, 1},
        {"z' = -20 included", 250, 4, 0.0f, -20.0f, 1},
        {"z' = -20 near the side of the box", 250, 4, 19.99f, -20.0f, 1},
        {"z' just below -20", 4, 250, 0.0f, std::nextafter(-20.0f, -100.0f), 0},
        {"z' below -20 straight behind", 4, 250, 0.0f, -21.0f, 0},
        {"z' far below -20", 4, 250, 0.0f, -1000.0f, 0},
        {"x' = +20 at z' = 10 goes to the angle test and fails", 5, 6, 20.0f, 10.0f, 0},
        {"x' = -20 at z' = 10 fails as well", 5, 6, -20.0f, 10.0f, 0},
        {"x' = +20 at z' = -20 fails", 5, 6, 20.0f, -20.0f, 0},
        {"x' just inside the box side", 6, 5, 19.999f, 10.0f, 1},
        {"corner of the box", 6, 5, -19.999f, 19.999f, 1},
        {"z' = 20 at angle 0", 0, 256, 0.0f, 20.0f, 1},
        {"x' = 20 far enough ahead passes the wedge", 256, 0, 20.0f, 30.0f, 1},
        {"exactly 38 degrees right", 100, 101, x38, 100.0f, 1},
        {"exactly 38 degrees left", 100, 101, -x38, 100.0f, 1},
        {"just beyond 38 degrees right", 101, 100, beyond38, 100.0f, 0},
        {"just beyond 38 degrees left", 101, 100, -beyond38, 100.0f, 0},
        {"wide outside the box, ahead", 12, 13, 100.0f, 19.0f, 0},
        {"far ahead on the heading", 13, 12, 0.0f, 5000.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        offset_at(c.row, c.col) = {c.x, c.z};
        // A lookup with row and column swapped would find this origin entry, return 1 and fail the
        // case. Without it, a swapped read could give the expected 0 by accident.
        if (!c.in_view)  // the transposed entry reads as in view
            offset_at(c.col, c.row) = {0.0f, 0.0f};
        EXPECT_EQ(vertex_in_view(c.row, c.col), c.in_view);
    }
}

TEST_F(VisibilityTest, CameraGridVertexIsTruncatedTowardZero)
{
    struct Case {
        float x, z;
        int cam_row, cam_col;
    };
    // Negative positions tell truncation from floor: -0.5 must give 0, not -1, and -50.2 must give
    // -50. The last camera is off the grid, and its offsets must still be measured from (-50,
    // 300).
    const std::vector<Case> cases = {
        {10.9f, 20.5f, 10, 20},  {-0.5f, 3.0f, 0, 3},       {4.0f, -0.99f, 4, 0},
        {128.5f, 1.0f, 128, 1},  {256.99f, 255.5f, 256, 255}, {-50.2f, 300.7f, -50, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("camera at " + std::to_string(c.x) + ", " + std::to_string(c.z));
        support::reset_program_state();
        // All three angles are zero, so x' and z' stay the unrotated row and column differences.
        camera = {c.x, 7.0f, c.z, 0.0f, 0.0f, 0.0f};
        update_view_offsets();
        expect_offsets_from(c.cam_row, c.cam_col);
        // The off-grid camera has no vertex of its own; without this guard, row -50 would index
        // outside view_offsets.
        if (c.cam_row >= 0 && c.cam_row < GRID_VERTS && c.cam_col >= 0 && c.cam_col < GRID_VERTS) {
            ViewOffset own = offset_at(c.cam_row, c.cam_col);
            EXPECT_EQ(own.x, 0.0f);
            EXPECT_EQ(own.z, 0.0f);
            EXPECT_EQ(vertex_in_view(c.cam_row, c.cam_col), 1);
        }
    }
}

TEST_F(VisibilityTest, YawTurnsTheOffsetsAboutTheVertical)
{
    struct Case {
        float yaw;
        float (*x)(float dx, float dz);  // expected x'
        float (*z)(float dx, float dz);  // expected z'
    };
    // Expected turn: x' = dx cos - dz sin, z' = dx sin + dz cos. At yaw 90 the vertex one row up
    // (dx = 1, dz = 0) comes out as (0, 1), straight ahead. Testing both +90 and -90 exposes a
    // reversed direction, and 30 degrees exercises both terms at once.
    const std::vector<Case> cases = {
        {90.0f, [](float, float dz) { return -dz; }, [](float dx, float) { return dx; }},
        {-90.0f, [](float, float dz) { return dz; }, [](float dx, float) { return -dx; }},
        {180.0f, [](float dx, float) { return -dx; }, [](float, float dz) { return -dz; }},
        {30.0f,
         [](float dx, float dz) { return (float)(dx * std::cos(30 * DEG_TO_RAD) - dz * std::sin(30 * DEG_TO_RAD)); },
         [](float dx, float dz) { return (float)(dx * std::sin(30 * DEG_TO_RAD) + dz * std::cos(30 * DEG_TO_RAD)); }},
    };
    // Unequal row and column reveal swapped axes. The fractions added to the camera below must be
    // dropped before the turn, so distances are still taken from (60, 190).
    const int cam_row = 60, cam_col = 190;
    for (const Case& c : cases) {
        SCOPED_TRACE("yaw " + std::to_string(c.yaw));
        support::reset_program_state();
        camera = {cam_row + 0.7f, 3.0f, cam_col + 0.2f, 0.0f, c.yaw, 0.0f};
        update_view_offsets();
        int wrong = 0;
        for (int r = 0; r < GRID_VERTS; r++)
            for (int col = 0; col < GRID_VERTS; col++) {
                float dx = (float)(r - cam_row), dz = (float)(col - cam_col);
                ViewOffset o = offset_at(r, col);
                // float rounding of sin/cos over distances up to about 300
                if (std::fabs(o.x - c.x(dx, dz)) > 1e-3f || std::fabs(o.z - c.z(dx, dz)) > 1e-3f)
                    wrong++;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(VisibilityTest, PitchHeightAndRollChangeNeitherOffsetsNorVisibleSet)
{
    build_flat_pyramid();
    camera = {77.3f, 5.0f, 140.8f, 0.0f, 33.0f, 0.0f};
    update_view_offsets();
    mark_visible_nodes();
    // Copied now because the second pass overwrites the same global array.
    std::vector<ViewOffset> level(view_offsets, view_offsets + GRID_VERTS * GRID_VERTS);
    std::vector<uint16_t> flags = support::all_node_flags();

    // Same x, z and yaw as before; only the height and the other two angles differ.
    camera = {77.3f, 140.0f, 140.8f, -70.0f, 33.0f, 25.0f};
    update_view_offsets();
    mark_visible_nodes();
    // A bytewise comparison is stricter than ==, as even 0.0 against -0.0 would count as a change.
    EXPECT_EQ(std::memcmp(level.data(), view_offsets, sizeof view_offsets), 0);
    EXPECT_EQ(support::all_node_flags(), flags);
}

TEST_F(VisibilityTest, MarkReplacesTheWholeFlagsWord)
{
    build_flat_pyramid();
    struct Case {
        const char* name;
        uint16_t stale;
    };
    // The last two patterns are complements and together cover all sixteen bits, so a failure
    // shows which group survived the marking.
    const std::vector<Case> cases = {
        {"every bit set", 0xFFFF},
        {"edge and child bits of a refined node", 0x8F0F},
        {"bits that are never used", 0x70F0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Levels count from 1 up to and including LOD_LEVEL_COUNT, each holding n * n records.
        for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
            int n = lod_nodes_per_side(level);
            for (int k = 0; k < n * n; k++)
                lod_levels[level][k].flags = c.stale;
        }
        // Standing near the low-column edge and looking along increasing columns leaves nodes both
        // in and out of view.
        camera = {128.5f, 8.0f, 1.0f, 0.0f, 0.0f, 0.0f};
        update_view_offsets();
        mark_visible_nodes();
        int visible = 0, hidden = 0, wrong = 0;
        for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
            int n = lod_nodes_per_side(level);
            for (int k = 0; k < n * n; k++) {
                const LodNode& node = lod_levels[level][k];
                int r = node.row, col = node.col, s = node.size;
                // The expected verdict is rebuilt from the node's own corners through
                // vertex_in_view, independently of the marking pass.
                bool seen = vertex_in_view(r, col) || vertex_in_view(r + s, col) ||
                            vertex_in_view(r + s, col + s) || vertex_in_view(r, col + s);
                // The whole word is compared, so a single stale bit left beside NODE_VISIBLE
                // fails.
                if (node.flags != (seen ? NODE_VISIBLE : 0))
                    wrong++;
                (seen ? visible : hidden)++;
            }
        }
        EXPECT_EQ(wrong, 0);
        // Both kinds must occur; otherwise a pass that treated all nodes alike could satisfy the
        // count above.
        EXPECT_GT(visible, 0);
        EXPECT_GT(hidden, 0);
    }
}

TEST_F(VisibilityTest, NothingInViewClearsEveryNode)
{
    build_flat_pyramid();
    // Stale flags are planted first, so zeros afterwards prove that hidden nodes are written and
    // not merely skipped.
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        int n = lod_nodes_per_side(level);
        for (int k = 0; k < n * n; k++)
            lod_levels[level][k].flags = 0x8F0F;
    }
    all_offsets_behind();
    mark_visible_nodes();
    for (uint16_t f : support::all_node_flags())
        ASSERT_EQ(f, 0);
}

TEST_F(VisibilityTest, ANodeIsJudgedByItsFourCornersAlone)
{
    build_flat_pyramid();
    // level-3 node (5, 9): rows 40..48, columns 72..80
    const int row = 40, col = 72, size = 8;
    struct Case {
        const char* name;
        int r, c;  // the one vertex in view
        bool visible;
    };
    // The last three vertices belong to the node but are not its corners, so the node stays hidden
    // although part of it is in view.
    const std::vector<Case> cases = {
        {"corner 0", row, col, true},
        {"corner 1", row + size, col, true},
        {"corner 2", row + size, col + size, true},
        {"corner 3", row, col + size, true},
        {"centre only", row + 4, col + 4, false},
        {"edge midpoint only", row + 4, col, false},
        {"interior vertex only", row + 1, col + 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the vertex planted by the previous case, so that exactly one is in view.
        all_offsets_behind();
        offset_at(c.r, c.c) = {0.0f, 0.0f};
        mark_visible_nodes();
        EXPECT_EQ(lod_node(3, 5, 9).flags, c.visible ? NODE_VISIBLE : 0);
    }

    // the interior vertex (16, 16) of root (0, 0) is a corner of its four
    // level-4 children: they are visible, the root is not
    all_offsets_behind();
    // This vertex is corner 2 of child (0, 0), corner 3 of (1, 0), corner 1 of (0, 1) and corner 0
    // of (1, 1). A hidden parent therefore does not imply hidden children.
    offset_at(16, 16) = {0.0f, 0.0f};
    mark_visible_nodes();
    EXPECT_EQ(lod_node(5, 0, 0).flags, 0);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            EXPECT_EQ(lod_node(4, i, j).flags, NODE_VISIBLE) << "level-4 node " << i << ", " << j;
}

TEST_F(VisibilityTest, UnbuiltPyramidTestsVertexZeroForEveryRecord)
{
    // no height file: every record is zero and looks at vertex (0, 0) four times
    struct Case {
        ViewOffset at_origin;
        uint16_t expected;
    };
    // With z' = 0 the shared vertex is in view and all records become visible; with z' = -50 it is
    // behind the limit and none do.
    for (const Case& c : std::vector<Case>{{{0.0f, 0.0f}, NODE_VISIBLE}, {{0.0f, -50.0f}, 0}}) {
        all_offsets_behind();
        offset_at(0, 0) = c.at_origin;
        mark_visible_nodes();
        for (uint16_t f : support::all_node_flags())
            ASSERT_EQ(f, c.expected);
    }
}
