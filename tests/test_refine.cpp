// SPDX-License-Identifier: MIT
// test_refine.cpp -- edge splits from error and depth, their copies onto neighbours, child bits.
#include "render/refine.h"

#include "common/shared.h"
#include "render/visibility.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lod.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// the bit a neighbour across edge k receives
constexpr uint16_t ACROSS_BIT[4] = {EDGE_SPLIT_2, EDGE_SPLIT_3, EDGE_SPLIT_0, EDGE_SPLIT_1};

// With the divisors 20 and 40 used here the quotient is 50,000 or 25,000, far above what an edge
// error from byte heights can reach.
constexpr float FAR_AHEAD = 1e6f;  // a depth at which no error test splits

using NodeKey = std::tuple<int, int, int>;  // level, i, j

// Most tests here write view offsets and node flags by hand, so refinement is checked apart from
// the visibility step; the last test runs the real steps in order.
class RefineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        // Heights filled in directly do not pass through load_terrain, so the divisor is set here.
        // At 20 an edge of error 5 splits at depths below 100; at 0 the error test would split
        // nothing.
        lod_divisor = 20.0f;
    }

    // The error test looks at z alone, so x can stay 0. A negative z is behind the camera and
    // splits even an edge of error 0, because -1 / 20 is less than 0.
    static void set_depth_everywhere(float z)
    {
        for (ViewOffset& o : view_offsets)
            o = {0.0f, z};
    }

    static void set_all_flags(uint16_t f) { support::set_node_flags(std::vector<uint16_t>(LOD_NODE_COUNT, f)); }

    // every node's flags equal expected[(level, i, j)], or 0 where not listed
    static void expect_flags(const std::map<NodeKey, uint16_t>& expected)
    {
        for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
            int n = lod_nodes_per_side(level);
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++) {
                    auto it = expected.find({level, i, j});
                    // A node missing from the map must hold exactly 0, so a mark that lands on the
                    // wrong node fails as surely as one that is absent.
                    uint16_t want = it == expected.end() ? 0 : it->second;
                    EXPECT_EQ(lod_node(level, i, j).flags, want)
                        << "level " << level << " node (" << i << ", " << j << ")";
                }
        }
    }
};

ViewOffset& offset_at(int row, int col) { return view_offsets[row * GRID_VERTS + col]; }

// Level-2 node (16, 16): rows 64..68, columns 64..68, over flat ground 0
// with its four midpoints raised so that its edge errors are 5, 0, 3, 1.
constexpr int NODE_ROW = 64, NODE_COL = 64;
// Entry k is the middle of edge k: 0 lies on the left column, 1 on the bottom row, 2 on the right
// column and 3 on the top row. Each is the node's corner (64, 64) plus 0, 2 or 4.
constexpr int MID[4][2] = {{66, 64}, {68, 66}, {66, 68}, {64, 66}};
// The ends of each edge stay at 0, so the raised height is itself the error. With divisor 20 the
// four edges split below depths 100, 0, 60 and 20, which is where the table of cases places its
// values.
constexpr uint8_t MID_HEIGHT[4] = {5, 0, 3, 1};

void build_bumped_pyramid()
{
    support::fill_heights([](int r, int c) {
        for (int k = 0; k < 4; k++)
            if (r == MID[k][0] && c == MID[k][1])
                return MID_HEIGHT[k];
        // The cast is needed: the lambda's return type is deduced, and a plain 0 would be an int
        // beside the uint8_t returned above, which does not compile.
        return (uint8_t)0;
    });
    build_lod_pyramid();
}

}  // namespace

// Calls refine_edges directly on one node, so that its starting flags, midpoint depths and
// neighbours are all chosen by the case. The split decision and the copies onto neighbours are
// checked together.
TEST_F(RefineTest, EdgesSplitByErrorDepthChildPairAndNeighbourMark)
{
    build_bumped_pyramid();
    LodNode& node = lod_node(2, 16, 16);
    ASSERT_EQ(node.row, NODE_ROW);
    ASSERT_EQ(node.col, NODE_COL);
    // The depths in the table only mean something for these exact errors, so stop here if the
    // pyramid gives others.
    for (int k = 0; k < 4; k++)
        ASSERT_EQ(node.edge_error[k], MID_HEIGHT[k]) << "edge " << k;
    // Listed in edge order, which is also the order of refine_edges' neighbour arguments: column
    // before, row after, column after, row before.
    LodNode* across[4] = {&lod_node(2, 16, 15), &lod_node(2, 17, 16), &lod_node(2, 16, 17),
                          &lod_node(2, 15, 16)};

    struct Case {
        const char* name;
        uint16_t flags;   // the node's flags before
        float depth[4];   // z' at the midpoint of edge 0..3
        float divisor;    // lod_divisor
        bool border;      // no neighbours at all
        // Also decides what the neighbours must hold: each edge bit in it calls for the matching
        // bit on the node across that edge, unless border is set.
        uint16_t expect;  // the node's flags after
    };
    const uint16_t V = NODE_VISIBLE;
    const float F = FAR_AHEAD;
    // The comparison is strict: 100 / 20 equals the error 5 and does not split, while 99.99 / 20
    // does. With divisor 40, 199 / 40 = 4.975 splits edge 0, but 121 / 40 = 3.025 misses error 3
    // and 41 / 40 = 1.025 misses error 1. A child bit q forces edges q and (q + 3) & 3 whatever
    // the depth.
    const std::vector<Case> cases = {
        {"quotient equal to the error does not split", V, {100, 0, 60, 20}, 20, false, V},
        {"quotient just under the error splits", V, {99.99f, -0.01f, 59.99f, 19.99f}, 20, false, V | 0x000F},
        {"each edge its own error and midpoint (0, 3)", V, {99, 0, 61, 19}, 20, false,
         V | EDGE_SPLIT_0 | EDGE_SPLIT_3},
        {"each edge its own error and midpoint (1, 2)", V, {101, -1, 59, 21}, 20, false,
         V | EDGE_SPLIT_1 | EDGE_SPLIT_2},
        {"error 0 at depth 0 does not split", V, {F, 0, F, F}, 20, false, V},
        {"error 0 behind the camera splits", V, {F, -0.001f, F, F}, 20, false, V | EDGE_SPLIT_1},
        {"everything behind splits every edge", V, {-1000, -1000, -1000, -1000}, 20, false, V | 0x000F},
        {"the divisor scales the test", V, {199, 0, 121, 41}, 40, false, V | EDGE_SPLIT_0},
        {"child 0 forces edges 3 and 0", V | CHILD_SPLIT_0, {F, F, F, F}, 20, false,
         V | CHILD_SPLIT_0 | EDGE_SPLIT_3 | EDGE_SPLIT_0},
        {"child 1 forces edges 0 and 1", V | CHILD_SPLIT_1, {F, F, F, F}, 20, false,
         V | CHILD_SPLIT_1 | EDGE_SPLIT_0 | EDGE_SPLIT_1},
        {"child 2 forces edges 1 and 2", V | CHILD_SPLIT_2, {F, F, F, F}, 20, false,
         V | CHILD_SPLIT_2 | EDGE_SPLIT_1 | EDGE_SPLIT_2},
        {"child 3 forces edges 2 and 3", V | CHILD_SPLIT_3, {F, F, F, F}, 20, false,
         V | CHILD_SPLIT_3 | EDGE_SPLIT_2 | EDGE_SPLIT_3},
        {"a neighbour's earlier mark stays and is copied back", V | EDGE_SPLIT_2, {F, F, F, F}, 20, false,
         V | EDGE_SPLIT_2},
        {"border: splits without anyone to mark", V, {-5, -5, -5, -5}, 20, true, V | 0x000F},
        {"no divisor: no error test, even behind the camera", V, {-5, -5, -5, -5}, 0, false, V},
        {"no divisor: the child pair still splits", V | CHILD_SPLIT_1, {-5, -5, -5, -5}, 0, false,
         V | CHILD_SPLIT_1 | EDGE_SPLIT_0 | EDGE_SPLIT_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_depth_everywhere(FAR_AHEAD);
        for (int k = 0; k < 4; k++)
            offset_at(MID[k][0], MID[k][1]) = {0.0f, c.depth[k]};
        lod_divisor = c.divisor;
        node.flags = c.flags;
        // Refinement only adds bits, so marks left by the case before would be mistaken for this
        // one's.
        for (LodNode* n : across)
            n->flags = 0;
        if (c.border)
            refine_edges(&node, nullptr, nullptr, nullptr, nullptr);
        else
            refine_edges(&node, across[0], across[1], across[2], across[3]);
        EXPECT_EQ(node.flags, c.expect);
        for (int k = 0; k < 4; k++) {
            // The shared edge has the opposite number on the other side: edge 0 here is edge 2
            // there, and edge 1 is edge 3.
            uint16_t want = (!c.border && (c.expect & edge_split_bit(k))) ? ACROSS_BIT[k] : 0;
            EXPECT_EQ(across[k]->flags, want) << "neighbour across edge " << k;
        }
    }
}

TEST_F(RefineTest, BitsAreAddedToANeighbourNeverCleared)
{
    build_bumped_pyramid();
    LodNode& node = lod_node(2, 16, 16);
    LodNode& right = lod_node(2, 16, 17);
    set_depth_everywhere(FAR_AHEAD);
    // Only edge 2 can split: -1 / 20 is below its error of 3, while the other midpoints stay far
    // ahead.
    offset_at(MID[2][0], MID[2][1]) = {0.0f, -1.0f};
    node.flags = NODE_VISIBLE;
    // The child bit stands without its two edges. It must stay that way, since this call refines
    // the left node and merely marks this one.
    right.flags = NODE_VISIBLE | CHILD_SPLIT_3 | EDGE_SPLIT_1;
    refine_edges(&node, nullptr, nullptr, &right, nullptr);
    EXPECT_EQ(node.flags, NODE_VISIBLE | EDGE_SPLIT_2);
    EXPECT_EQ(right.flags, NODE_VISIBLE | CHILD_SPLIT_3 | EDGE_SPLIT_1 | EDGE_SPLIT_0);
}

TEST_F(RefineTest, BorderNodesMarkNoNeighbourOnTheirOuterSide)
{
    // one visible node, every midpoint behind the camera: it splits all
    // four edges and marks exactly its in-range neighbours
    support::fill_heights([](int, int) { return (uint8_t)9; });
    build_lod_pyramid();
    struct Case {
        int level, i, j;
    };
    // Corners have two neighbours in range and sides have three. The last index is 127 at level 1,
    // 31 at level 3 and 7 at level 5, so both ends of a row and of a column are covered.
    const std::vector<Case> cases = {
        {1, 0, 0},   {1, 0, 127}, {1, 127, 0}, {1, 127, 127}, {1, 5, 0},
        {1, 0, 5},   {1, 64, 127}, {3, 31, 10}, {5, 7, 7},    {5, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " node (" + std::to_string(c.i) + ", " +
                     std::to_string(c.j) + ")");
        int n = lod_nodes_per_side(c.level);
        set_depth_everywhere(-1.0f);
        set_all_flags(0);
        // All others stay invisible and are skipped, so the marks go no further: a parent that is
        // not visible takes no child bit from them.
        lod_node(c.level, c.i, c.j).flags = NODE_VISIBLE;
        refine_pyramid();

        // 0x000F is the four edge bits. Flat ground has error 0, yet all four split because the
        // depth is negative.
        std::map<NodeKey, uint16_t> expected = {{{c.level, c.i, c.j}, NODE_VISIBLE | 0x000F}};
        if (c.j > 0)
            expected[{c.level, c.i, c.j - 1}] = EDGE_SPLIT_2;
        if (c.i < n - 1)
            expected[{c.level, c.i + 1, c.j}] = EDGE_SPLIT_3;
        if (c.j < n - 1)
            expected[{c.level, c.i, c.j + 1}] = EDGE_SPLIT_0;
        if (c.i > 0)
            expected[{c.level, c.i - 1, c.j}] = EDGE_SPLIT_1;
        expect_flags(expected);
    }
}

TEST_F(RefineTest, EveryNodeVisibleAndBehindRefinesEverything)
{
    support::fill_heights([](int, int) { return (uint8_t)9; });
    build_lod_pyramid();
    set_depth_everywhere(-1.0f);
    // Levels run from the finest up, so by the time a node is refined its four children already
    // carry edge bits, and each gives it a child bit.
    set_all_flags(NODE_VISIBLE);
    refine_pyramid();
    std::map<NodeKey, uint16_t> expected;
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        int n = lod_nodes_per_side(level);
        // level 1 has no children and never gets a child bit
        uint16_t want = level == 1 ? NODE_VISIBLE | 0x000F : NODE_VISIBLE | 0x0F0F;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                expected[{level, i, j}] = want;
    }
    expect_flags(expected);
}

// Every midpoint is behind the camera and would split if tested, so visibility alone holds
// refinement back.
TEST_F(RefineTest, NothingVisibleChangesNoFlag)
{
    build_bumped_pyramid();
    set_depth_everywhere(-1.0f);
    set_all_flags(0);
    refine_pyramid();
    expect_flags({});
}

TEST_F(RefineTest, InvisibleNeighbourGetsTheBitAndItsParentTheChildBit)
{
    // Node A (i, j) at level L splits its edge 2 (its midpoint is behind the
    // camera); the invisible neighbour B (i, j + 1) is quadrant 0 of parent
    // P (i/2, (j+1)/2), which is visible and so refines that quadrant, which
    // in turn forces P's edges 3 and 0 onto P's invisible neighbours.
    support::fill_heights([](int, int) { return (uint8_t)0; });
    build_lod_pyramid();
    struct Case {
        int level, i, j;  // node A; i even, j odd, so B and A have different parents
    };
    for (const Case& c : std::vector<Case>{{1, 10, 11}, {2, 4, 5}, {3, 2, 3}, {4, 2, 3}}) {
        SCOPED_TRACE("A at level " + std::to_string(c.level));
        // Nodes are 2 vertices wide at level 1 and double per level, up to 16 at level 4.
        int size = 2 << (c.level - 1), half = size / 2;
        // For A = (10, 11) at level 1, B is (10, 12) and P is (5, 6) at level 2. Both indices of B
        // are even, which makes it quadrant 0.
        int pi = c.i / 2, pj = (c.j + 1) / 2;
        set_depth_everywhere(FAR_AHEAD);
        offset_at(c.i * size + half, (c.j + 1) * size) = {0.0f, -3.0f};  // A's edge 2 midpoint
        set_all_flags(0);
        lod_node(c.level, c.i, c.j).flags = NODE_VISIBLE;
        lod_node(c.level + 1, pi, pj).flags = NODE_VISIBLE;
        refine_pyramid();
        // P's left neighbour is also A's own parent. Being invisible, it takes no child bit from
        // A's split edge and holds just the mark P gives it.
        expect_flags({
            {{c.level, c.i, c.j}, NODE_VISIBLE | EDGE_SPLIT_2},
            {{c.level, c.i, c.j + 1}, EDGE_SPLIT_0},
            {{c.level + 1, pi, pj}, NODE_VISIBLE | CHILD_SPLIT_0 | EDGE_SPLIT_0 | EDGE_SPLIT_3},
            {{c.level + 1, pi, pj - 1}, EDGE_SPLIT_2},
            {{c.level + 1, pi - 1, pj}, EDGE_SPLIT_1},
        });
    }
}

TEST_F(RefineTest, ChildBitsComeFromEachQuadrantsOwnChild)
{
    // root (3, 4) visible; one level-4 child at a time carries an edge bit
    support::fill_heights([](int, int) { return (uint8_t)0; });
    build_lod_pyramid();
    set_depth_everywhere(FAR_AHEAD);
    // Quadrants go round the node rather than row by row: quadrant 2 of root (3, 4) is child (7,
    // 9), and quadrant 3 is (6, 9).
    const int child_di[4] = {0, 1, 1, 0}, child_dj[4] = {0, 0, 1, 1};
    for (int q = 0; q < 4; q++) {
        SCOPED_TRACE("quadrant " + std::to_string(q));
        set_all_flags(0);
        lod_node(5, 3, 4).flags = NODE_VISIBLE;
        // an invisible child keeps its bit; visibility of the child is not consulted
        lod_node(4, 6 + child_di[q], 8 + child_dj[q]).flags = EDGE_SPLIT_1;
        refine_pyramid();
        uint16_t f = lod_node(5, 3, 4).flags;
        EXPECT_EQ(f & CHILD_SPLIT_MASK, child_split_bit(q));
        // the two edges that bound quadrant q: q and q - 1
        EXPECT_EQ(f & EDGE_SPLIT_MASK, edge_split_bit(q) | edge_split_bit((q + 3) & 3));
    }
}

// ---- the crack rules on real frames ----

namespace {

// every pair of same-level neighbours agrees on their shared edge when
// either is visible; every child bit comes with both of its edges split.
// Returns the number of child bits seen.
int expect_crack_rules(const std::string& what)
{
    int disagree = 0, unbounded = 0, level1_child = 0, stray = 0, refined = 0;
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        int n = lod_nodes_per_side(level);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                uint16_t f = lod_node(level, i, j).flags;
                // The mask covers bits 4 to 7 and 12 to 14, which no flag uses.
                if (f & 0x70F0)
                    stray++;
                if (j + 1 < n) {
                    uint16_t g = lod_node(level, i, j + 1).flags;
                    // The two bits sit at different positions, so each is reduced to true or false
                    // by ! before they are compared. Looking only towards j + 1 and i + 1 visits
                    // each pair once.
                    if (((f | g) & NODE_VISIBLE) && !(f & EDGE_SPLIT_2) != !(g & EDGE_SPLIT_0))
                        disagree++;
                }
                if (i + 1 < n) {
                    uint16_t g = lod_node(level, i + 1, j).flags;
                    if (((f | g) & NODE_VISIBLE) && !(f & EDGE_SPLIT_1) != !(g & EDGE_SPLIT_3))
                        disagree++;
                }
                if (level == 1 && (f & CHILD_SPLIT_MASK))
                    level1_child++;
                for (int q = 0; q < 4; q++) {
                    if (!(f & child_split_bit(q)))
                        continue;
                    refined++;
                    // Quadrant 0 lies between edges 3 and 0, since (0 + 3) & 3 is 3; both must be
                    // set, hence the comparison with the whole mask.
                    uint16_t bounds = edge_split_bit(q) | edge_split_bit((q + 3) & 3);
                    if ((f & bounds) != bounds)
                        unbounded++;
                }
            }
    }
    SCOPED_TRACE(what);
    EXPECT_EQ(disagree, 0) << "shared edges split on one side only";
    EXPECT_EQ(unbounded, 0) << "child bits without both bounding edges split";
    EXPECT_EQ(level1_child, 0) << "child bits on level-1 nodes";
    EXPECT_EQ(stray, 0) << "bits outside the defined set";
    return refined;
}

// one frame's pipeline up to the drawing
void run_pipeline(float x, float z, float yaw)
{
    camera = {x, 10.0f, z, 0.0f, yaw, 0.0f};
    // The order matters: offsets come from the camera, visibility from the offsets, and refinement
    // from both. Marking rewrites every node's flags, so nothing needs clearing between poses.
    update_view_offsets();
    mark_visible_nodes();
    refine_pyramid();
}

}  // namespace

TEST_F(RefineTest, NeighboursAgreeOnRealFramesOverSampleAndRoughTerrain)
{
    std::string dir = support::make_temp_dir();
    struct Terrain {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Terrain> terrains = {
        {"sample", sample::heightmap_bmp()},
        {"rough", support::grey_height_bmp([](int n, int i) {
             // The unsigned product wraps by design and scatters the heights over 6 to 245, so
             // neighbouring vertices differ sharply.
             uint32_t x = (uint32_t)(n * 257 + i) * 2654435761u;
             return (uint8_t)(6 + (x >> 11) % 240);
         })},
    };
    for (const Terrain& t : terrains) {
        support::reset_program_state();
        std::string path = support::write_file(dir + "/" + t.name + ".bmp", t.file);
        load_terrain(path.c_str());
        ASSERT_EQ(lod_divisor, 20.0f);
        int frames_with_children = 0;
        for (int k = 0; k < 40; k++) {
            // Positions run from -40 to 296, so some poses stand off the terrain. Pose 10 gives x
            // = -7, z = 196 and yaw = -10.
            float x = -40.0f + (float)((k * 37) % 337);
            float z = -40.0f + (float)((k * 91) % 337);
            float yaw = -180.0f + (float)((k * 53) % 360);
            run_pipeline(x, z, yaw);
            if (expect_crack_rules(std::string(t.name) + " pose " + std::to_string(k)) > 0)
                frames_with_children++;
        }
        // the poses do exercise refinement
        EXPECT_GT(frames_with_children, 30) << t.name;
        // rmdir removes only an empty directory, so each height file has to go first.
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());
}
