// SPDX-License-Identifier: MIT
// test_pipeline_reference.cpp -- the fast frame pipeline against its plain, one-vertex-at-a-time form.
//
// The first part of this file is the algorithm in its simplest form, one
// function per step, with no shortcut at all.  The tests after it hold
// every shortcut of render/visibility.cpp and render/refine.cpp to it,
// over many poses and over the values where a shortcut could slip:
//   - the shared row and column products of update_view_offsets
//     (ViewOffsetsAreBitForBitThePerVertexTransform);
//   - the ratio shortcut and the arc-tangent band of the one-vertex test,
//     through vertex_in_view (VertexTestAgreesWithTheArcTangentNearEveryBound);
//   - the four-lane masks, the lane word and its spread to bytes in the
//     corner test of mark_visible_nodes
//     (CornerMasksAgreeWithTheOneVertexTestNearEveryBound);
//   - the corner grid, each corner tested once, and the corner rows
//     merged per level by the per-level template mark_level
//     (NodeFlagsMatchTheCornerByCornerTest, UnbuiltPyramidTestsCornerZeroOnly);
//   - the threshold table in place of the division by lod_divisor
//     (ThresholdDepthsDecideExactlyAsTheDivision,
//     WithoutADivisorTheErrorTestNeverSplits);
//   - the per-level template refine_level, with node corners and
//     neighbours from the index, the four edges decided at once in bit
//     arithmetic and the child bits read in pairs
//     (RefinementMatchesThePlainWalkForEveryPoseAndDivisor).
// The early return for an unbuilt pyramid is held to what the frame must
// do in tests/test_scene.cpp (FrameWithoutTerrainStillDrawsSkyAndWater).
#include "render/refine.h"
#include "render/refine_internal.h"
#include "render/visibility.h"
#include "render/visibility_internal.h"

#include "common/shared.h"
#include "math/vecmath.h"
#include "terrain/terrain.h"
#include "terrain/lod.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// ---- The plain forms: the frame's pipeline, step by step ----

// step 1, the view offsets: every grid vertex relative to the camera's
// grid vertex, turned by the yaw alone, one vertex at a time
std::vector<ViewOffset> reference_view_offsets()
{
    GridCell cam = grid_cell_of({camera.x, camera.y, camera.z});
    Matrix3 m = rotation_matrix(0.0f, camera.yaw, 0.0f);
    std::vector<ViewOffset> out;
    for (int r = 0; r < GRID_VERTS; r++)
        for (int c = 0; c < GRID_VERTS; c++) {
            Vector3 v = world_to_view({(float)(r - cam.row), 0.0f, (float)(c - cam.col)}, m);
            out.push_back({v.x, v.z});
        }
    return out;
}

// step 2, the in-view test of one offset: the near box, then the arc tangent
int reference_in_view(ViewOffset o)
{
    if (o.z < -NEAR_BOX_HALF)
        return 0;
    if (o.z < NEAR_BOX_HALF && o.x > -NEAR_BOX_HALF && o.x < NEAR_BOX_HALF)
        return 1;
    float a = atan2_deg(o.x, o.z);
    return a >= -VIEW_HALF_ANGLE && a <= VIEW_HALF_ANGLE;
}

// step 3, the corners: a node is visible when any of its four corners is
bool reference_node_visible(const LodNode& node)
{
    const int half = node.size / 2;
    for (int k = 0; k < 4; k++) {
        int r = node.row + NODE_CORNER[k][0] * half, c = node.col + NODE_CORNER[k][1] * half;
        if (reference_in_view(view_offsets[r * GRID_VERTS + c]))
            return true;
    }
    return false;
}

// step 4a, the error test: the midpoint's depth over the divisor below the
// edge's error (never, with no divisor)
bool reference_splits_by_error(float depth, int error)
{
    return lod_divisor > 0.0f && depth / lod_divisor < error;
}

// step 4b, the refinement of one visible node (i, j): its quadrants from
// its children, then each edge that must split, copied onto the neighbour
// found by index
void reference_refine_node(int level, int i, int j)
{
    const int n = lod_nodes_per_side(level);
    LodNode& node = lod_node(level, i, j);
    for (int q = 0; level >= 2 && q < 4; q++)
        if (lod_child(level, i, j, q).flags & EDGE_SPLIT_MASK)
            node.flags |= child_split_bit(q);
    const uint16_t before = node.flags;
    const int half = node.size / 2;
    const int across[4][2] = {{i, j - 1}, {i + 1, j}, {i, j + 1}, {i - 1, j}};
    for (int k = 0; k < 4; k++) {
        bool split = before & (edge_split_bit(k) | child_split_bit(k) | child_split_bit((k + 1) & 3));
        int r = node.row + EDGE_MIDPOINT[k][0] * half, c = node.col + EDGE_MIDPOINT[k][1] * half;
        if (reference_splits_by_error(view_offsets[r * GRID_VERTS + c].z, node.edge_error[k]))
            split = true;
        if (!split)
            continue;
        node.flags |= edge_split_bit(k);
        int ai = across[k][0], aj = across[k][1];
        if (ai >= 0 && ai < n && aj >= 0 && aj < n)
            lod_node(level, ai, aj).flags |= edge_split_bit((k + 2) & 3);
    }
}

// step 4, the refinement: level by level from the finest, row by row,
// every visible node
void reference_refine()
{
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        const int n = lod_nodes_per_side(level);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (lod_node(level, i, j).flags & NODE_VISIBLE)
                    reference_refine_node(level, i, j);
    }
}

// ---- Fixtures ----

// vertex_in_view of one value, through the table
int fast_in_view(ViewOffset o)
{
    view_offsets[0] = o;
    return vertex_in_view(0, 0);
}

struct Pose {
    float x, z, yaw;
};

// deterministic poses on and off the terrain, with the turns that make
// sines and cosines exact or awkward
std::vector<Pose> poses()
{
    std::vector<Pose> out;
    const float yaws[] = {0, 90, -90, 180, -180, 45, -45, 38, -38, 52, 128, 1e-3f, 179.99f, 30, 60};
    const float spots[][2] = {{128.5f, 1.0f}, {0, 0}, {256, 256}, {-40, 128}, {300, -50},
                              {64.2f, 200.7f}, {255.9f, 0.1f}, {-0.5f, 255.5f}};
    for (float yaw : yaws)
        for (const auto& s : spots)
            out.push_back({s[0], s[1], yaw});
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / 16777216.0f;
    };
    for (int k = 0; k < 120; k++)
        out.push_back({-80 + 420 * next(), -80 + 420 * next(), -180 + 360 * next()});
    return out;
}

// offsets round every bound of the view test: the wedge's sides, the
// shortcut bounds (37.8 and 38.2 degrees), 45 degrees and the near box's
// edges, with a spread of whole-grid values
std::vector<ViewOffset> near_bound_offsets()
{
    std::vector<ViewOffset> cases;
    // round the wedge's sides, the shortcut bounds (37.8 and 38.2 degrees) and 45
    for (double deg = 30.0; deg <= 50.0; deg += 0.0625)
        for (float z : {20.0f, 20.5f, 33.0f, 100.0f, 257.0f, 1000.0f, 12345.0f}) {
            float x = (float)(z * std::tan(deg * DEG_TO_RAD));
            for (int step = -3; step <= 3; step++) {
                float xs = x;
                for (int k = 0; k < (step < 0 ? -step : step); k++)
                    xs = std::nextafter(xs, step < 0 ? 0.0f : 1e9f);
                cases.push_back({xs, z});
                cases.push_back({-xs, z});
            }
        }
    // the near box's edges and just beyond them
    for (float z : {-20.0f, std::nextafter(-20.0f, -100.0f), 0.0f, 19.999f, 20.0f, 20.001f})
        for (float x : {-20.0f, std::nextafter(-20.0f, 0.0f), 0.0f, 19.99f, 20.0f, 25.0f, -400.0f})
            cases.push_back({x, z});
    // a spread of whole-grid values
    for (int k = 0; k < 20000; k++)
        cases.push_back({(float)((k * 7919) % 1201 - 600) * 0.37f, (float)((k * 104729) % 1201 - 600) * 0.41f});

    // finely round the shortcut bounds themselves
    for (double deg : {37.8, 38.2})
        for (float z : {20.0f, 64.0f, 181.0f, 363.0f})
            for (int k = -400; k <= 400; k++)
                cases.push_back({(float)(z * std::tan((deg + k * 1e-4) * DEG_TO_RAD)), z});

    return cases;
}

class PipelineReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        // a rough field so that refinement has decisions to make
        support::fill_heights([](int r, int c) { return (uint8_t)((r * 37 + c * 91 + r * c) % 200 + 6); });
        build_lod_pyramid();
        lod_divisor = 20.0f;
    }
};

// ---- The tests: each shortcut against the plain form ----

TEST_F(PipelineReference, ViewOffsetsAreBitForBitThePerVertexTransform)
{
    for (const Pose& p : poses()) {
        SCOPED_TRACE(testing::Message() << "pose " << p.x << ", " << p.z << " yaw " << p.yaw);
        camera = {p.x, 7.0f, p.z, 15.0f, p.yaw, 0.0f};
        update_view_offsets();
        const std::vector<ViewOffset> plain = reference_view_offsets();
        int wrong = 0;
        for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
            // equal as floats; a zero may differ only in its sign
            if (!(view_offsets[k].x == plain[k].x && view_offsets[k].z == plain[k].z))
                wrong++;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PipelineReference, VertexTestAgreesWithTheArcTangentNearEveryBound)
{
    const std::vector<ViewOffset> cases = near_bound_offsets();
    int disagree = 0;
    for (ViewOffset o : cases)
        if (fast_in_view(o) != reference_in_view(o))
            disagree++;
    EXPECT_EQ(disagree, 0) << "of " << cases.size() << " offsets";
}

// The error test depth / lod_divisor < error is decided by comparing the
// depth with a threshold per error.  It must agree with the division for
// every float depth: here for every float within 5,000 steps of each
// threshold, of zero and of error * divisor, and for a spread of others,
// with the divisors that a detail setting of 1, 2, 3 and 5 gives.
TEST_F(PipelineReference, ThresholdDepthsDecideExactlyAsTheDivision)
{
    long checked = 0, disagree = 0;
    auto check = [&](float d, int e) {
        checked++;
        if ((d < split_threshold(e)) != reference_splits_by_error(d, e))
            disagree++;
    };
    for (float divisor : {20.0f, 40.0f, 60.0f, 100.0f}) {
        SCOPED_TRACE(divisor);
        lod_divisor = divisor;
        for (int e = 0; e < 256; e++) {
            for (float centre : {split_threshold(e), 0.0f, e * divisor}) {
                float up = centre, down = centre;
                for (int k = 0; k < 5000; k++) {
                    check(up, e);
                    check(down, e);
                    up = std::nextafter(up, INFINITY);
                    down = std::nextafter(down, -INFINITY);
                }
            }
            for (int k = 0; k < 2000; k++)
                check((float)((k * 7919) % 20001 - 10000) * 0.6131f, e);
            check(INFINITY, e);
            check(-INFINITY, e);
        }
    }
    EXPECT_GT(checked, 30000000);
    EXPECT_EQ(disagree, 0) << "of " << checked << " depths";
}

TEST_F(PipelineReference, WithoutADivisorTheErrorTestNeverSplits)
{
    lod_divisor = 0.0f;  // no height file was read
    for (int e : {0, 1, 255})
        EXPECT_EQ(split_threshold(e), -INFINITY);
}

TEST_F(PipelineReference, NodeFlagsMatchTheCornerByCornerTest)
{
    for (const Pose& p : poses()) {
        SCOPED_TRACE(testing::Message() << "pose " << p.x << ", " << p.z << " yaw " << p.yaw);
        camera = {p.x, 7.0f, p.z, 0.0f, p.yaw, 0.0f};
        update_view_offsets();
        mark_visible_nodes();

        int wrong = 0;
        for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
            int n = lod_nodes_per_side(level);
            for (int k = 0; k < n * n; k++) {
                const LodNode& node = lod_levels[level][k];
                if (node.flags != (reference_node_visible(node) ? NODE_VISIBLE : 0))
                    wrong++;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PipelineReference, UnbuiltPyramidTestsCornerZeroOnly)
{
    support::reset_program_state();
    camera = {128.5f, 5.5f, 1.0f, 0.0f, 0.0f, 0.0f};
    update_view_offsets();
    mark_visible_nodes();
    uint16_t expected = reference_in_view(view_offsets[0]) ? NODE_VISIBLE : 0;
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++)
        for (int k = 0; k < lod_nodes_per_side(level) * lod_nodes_per_side(level); k++)
            ASSERT_EQ(lod_levels[level][k].flags, expected);
}

TEST_F(PipelineReference, RefinementMatchesThePlainWalkForEveryPoseAndDivisor)
{
    // the frame's own start, and the same with stray bits already set,
    // which refinement keeps and copies on
    uint32_t seed = 77;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (float divisor : {20.0f, 7.25f, 0.0f})
        for (const Pose& p : poses()) {
            SCOPED_TRACE(testing::Message() << "divisor " << divisor << " pose " << p.x << ", " << p.z
                                            << " yaw " << p.yaw);
            lod_divisor = divisor;
            camera = {p.x, 7.0f, p.z, 0.0f, p.yaw, 0.0f};
            update_view_offsets();
            mark_visible_nodes();
            for (bool stray : {false, true}) {
                std::vector<uint16_t> start = support::all_node_flags();
                if (stray)
                    for (uint16_t& f : start)
                        if (next() % 16 == 0)
                            f |= (uint16_t)(next() & (CHILD_SPLIT_MASK | EDGE_SPLIT_MASK));
                support::set_node_flags(start);
                refine_pyramid();
                std::vector<uint16_t> fast = support::all_node_flags();
                support::set_node_flags(start);
                reference_refine();
                ASSERT_EQ(fast, support::all_node_flags()) << (stray ? "with stray bits" : "from visibility alone");
            }
        }
}

TEST_F(PipelineReference, CornerMasksAgreeWithTheOneVertexTestNearEveryBound)
{
    // mark_visible_nodes tests corners four at a time: put each offset on
    // a corner whose level-1 nodes have every other corner far behind the
    // camera, in each of the four lanes and the row's last corner, and
    // read the corner's verdict back from such a node
    const std::vector<ViewOffset> cases = near_bound_offsets();
    const int corners = GRID_VERTS / 2 + 1;  // 129 per side
    size_t next = 0;
    int disagree = 0, checked = 0;
    while (next < cases.size())
        for (int lane = 0; lane < 4 && next < cases.size(); lane++) {
            for (ViewOffset& o : view_offsets)
                o = {0.0f, -1000.0f};
            struct Placed {
                int a, b;
                ViewOffset o;
            };
            std::vector<Placed> placed;
            // corners two rows and four columns apart share no node
            for (int a = 0; a < corners; a += 2)
                for (int b = lane; b < corners && next < cases.size(); b += 4) {
                    placed.push_back({a, b, cases[next++]});
                    view_offsets[2 * a * GRID_VERTS + 2 * b] = placed.back().o;
                }
            mark_visible_nodes();
            for (const Placed& p : placed) {
                const int i = p.a < corners - 1 ? p.a : p.a - 1, j = p.b < corners - 1 ? p.b : p.b - 1;
                const uint16_t want = reference_in_view(p.o) ? NODE_VISIBLE : 0;
                disagree += lod_node(1, i, j).flags != want;
                checked++;
            }
        }
    EXPECT_EQ(disagree, 0) << "of " << checked << " corners";
}

}  // namespace
