// SPDX-License-Identifier: MIT
// test_pipeline_reference.cpp -- the fast frame pipeline against its plain, one-vertex-at-a-time form.
//
// update_view_offsets shares products between rows and columns,
// mark_visible_nodes tests each corner once, and vertex_in_view skips the
// arc tangent away from the wedge's sides.  None of that may change a
// single offset or decision: here each is compared with the direct
// computation over many poses and over the values where a shortcut could
// slip.
#include "render/refine.h"
#include "render/visibility.h"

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

// the plain test: box, then the arc tangent, for one (x', z')
int reference_in_view(ViewOffset o)
{
    if (o.z < -NEAR_BOX_HALF)
        return 0;
    if (o.z < NEAR_BOX_HALF && o.x > -NEAR_BOX_HALF && o.x < NEAR_BOX_HALF)
        return 1;
    float a = atan2_deg(o.x, o.z);
    return a >= -VIEW_HALF_ANGLE && a <= VIEW_HALF_ANGLE;
}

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

// the plain refinement: level by level, row by row, the error test as the
// division, each split copied onto the neighbour found by index
void reference_refine()
{
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        const int n = lod_nodes_per_side(level);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                LodNode& node = lod_node(level, i, j);
                if (!(node.flags & NODE_VISIBLE))
                    continue;
                for (int q = 0; level >= 2 && q < 4; q++)
                    if (lod_child(level, i, j, q).flags & EDGE_SPLIT_MASK)
                        node.flags |= child_split_bit(q);
                const uint16_t before = node.flags;
                const int half = node.size / 2;
                const int across[4][2] = {{i, j - 1}, {i + 1, j}, {i, j + 1}, {i - 1, j}};
                for (int k = 0; k < 4; k++) {
                    bool split = before & (edge_split_bit(k) | child_split_bit(k) | child_split_bit((k + 1) & 3));
                    int r = node.row + EDGE_MIDPOINT[k][0] * half, c = node.col + EDGE_MIDPOINT[k][1] * half;
                    if (lod_divisor > 0.0f && view_offsets[r * GRID_VERTS + c].z / lod_divisor < node.edge_error[k])
                        split = true;
                    if (!split)
                        continue;
                    node.flags |= edge_split_bit(k);
                    int ai = across[k][0], aj = across[k][1];
                    if (ai >= 0 && ai < n && aj >= 0 && aj < n)
                        lod_node(level, ai, aj).flags |= edge_split_bit((k + 2) & 3);
                }
            }
    }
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

TEST_F(PipelineReference, ViewOffsetsAreBitForBitThePerVertexTransform)
{
    for (const Pose& p : poses()) {
        SCOPED_TRACE(testing::Message() << "pose " << p.x << ", " << p.z << " yaw " << p.yaw);
        camera = {p.x, 7.0f, p.z, 15.0f, p.yaw, 0.0f};
        update_view_offsets();
        GridCell cam = grid_cell_of({camera.x, camera.y, camera.z});
        Matrix3 m = rotation_matrix(0.0f, camera.yaw, 0.0f);
        int wrong = 0;
        for (int r = 0; r < GRID_VERTS; r++)
            for (int c = 0; c < GRID_VERTS; c++) {
                Vector3 v = world_to_view({(float)(r - cam.row), 0.0f, (float)(c - cam.col)}, m);
                ViewOffset o = view_offsets[r * GRID_VERTS + c];
                // equal as floats; a zero may differ only in its sign
                if (!(o.x == v.x && o.z == v.z))
                    wrong++;
            }
        EXPECT_EQ(wrong, 0);
    }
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
        if ((d < split_threshold(e)) != (d / lod_divisor < e))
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
                int r = node.row, c = node.col, s = node.size;
                bool seen = reference_in_view(view_offsets[r * GRID_VERTS + c]) ||
                            reference_in_view(view_offsets[(r + s) * GRID_VERTS + c]) ||
                            reference_in_view(view_offsets[(r + s) * GRID_VERTS + c + s]) ||
                            reference_in_view(view_offsets[r * GRID_VERTS + c + s]);
                if (node.flags != (seen ? NODE_VISIBLE : 0))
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
