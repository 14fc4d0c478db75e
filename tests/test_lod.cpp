// SPDX-License-Identifier: MIT
// test_lod.cpp -- the level-of-detail node pyramid: level table, storage order, edge errors, flags.
#include "terrain/terrain.h"
#include "terrain/lod.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Errors = std::array<int, 4>;

// Heights are stored as bytes, row-major with GRID_VERTS entries per row, so h must lie in 0..255;
// a larger value would wrap in the cast.
void set_height(int r, int c, int h) { height_map[r * GRID_VERTS + c] = (uint8_t)h; }
int height(int r, int c) { return height_map[r * GRID_VERTS + c]; }

// Copying the four errors into one array lets a test compare them with a single ==. Index k is
// edge k; the edges run round the node from its (row, col) corner: along col, along row + size,
// along col + size, then back along row.
Errors errors_of(const LodNode& n) { return {n.edge_error[0], n.edge_error[1], n.edge_error[2], n.edge_error[3]}; }

// Each test starts from a flat field at height 100, so a non-zero error can only come from
// vertices the test changes. The errors are computed inside build_lod_pyramid, so heights have to
// be set before that call and the pyramid rebuilt after each change.
class LodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        support::fill_heights([](int, int) { return (uint8_t)100; });
    }
};

TEST_F(LodTest, LevelsHaveTheirSizeCountAndStorageOrder)
{
    struct Level {
        int level, size, n;
    };
    // Level L has nodes of size 2^L, which leaves 256 / 2^L per side: level 3 has size 8 and 32
    // nodes a side.
    const std::vector<Level> levels = {{5, 32, 8}, {4, 16, 16}, {3, 8, 32}, {2, 4, 64}, {1, 2, 128}};
    build_lod_pyramid();
    int records = 0;
    for (const Level& l : levels) {
        SCOPED_TRACE("level " + std::to_string(l.level));
        // A fatal check, because l.n is the row stride for the indexing below; with another count
        // the loop would read the wrong records.
        ASSERT_EQ(lod_nodes_per_side(l.level), l.n);
        records += l.n * l.n;
        int bad = 0;
        for (int i = 0; i < l.n; i++)
            for (int j = 0; j < l.n; j++) {
                const LodNode& node = lod_levels[l.level][i * l.n + j];
                if (node.level != l.level || node.size != l.size || node.row != l.size * i ||
                    node.col != l.size * j || node.flags != 0) {
                    // Only the first three mismatches of a level are printed, while bad goes on
                    // counting them all.
                    if (bad++ < 3)
                        ADD_FAILURE() << "element " << i * l.n + j << ": level " << (int)node.level << " size "
                                      << node.size << " row " << node.row << " col " << node.col << " flags "
                                      << node.flags;
                }
                // Comparing addresses shows that lod_node returns the stored record itself and not
                // a copy of it.
                EXPECT_EQ(&lod_node(l.level, i, j), &node);
            }
        EXPECT_EQ(bad, 0);
    }
    // 64 + 256 + 1024 + 4096 + 16384 = 21824.
    EXPECT_EQ(records, 21824);
    EXPECT_EQ(LOD_NODE_COUNT, 21824);
}

// Raising each midpoint by its own amount shows which vertex every edge takes as midpoint.
TEST_F(LodTest, FirstRootAndLastFineNodeUseTheirMidpoints)
{
    struct Case {
        const char* name;
        int level, i, j;
        int row, col, size;
        // mid[k] is the (row, col) of the vertex halfway along edge k.
        int mid[4][2];
    };
    // The two nodes sit at opposite ends of the grid: the second starts at 254 and ends at 256, so
    // its edges 1 and 2 read the last vertex row and column.
    const std::vector<Case> cases = {
        {"level-5 node (0, 0)", 5, 0, 0, 0, 0, 32, {{16, 0}, {32, 16}, {16, 32}, {0, 16}}},
        {"level-1 node (127, 127)", 1, 127, 127, 254, 254, 2, {{255, 254}, {256, 255}, {255, 256}, {254, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::fill_heights([](int, int) { return (uint8_t)100; });
        // The midpoints become 110, 120, 130 and 140 while the corners stay at 100, so edge k must
        // report 10 * (k + 1). Two swapped edges would show up as swapped numbers.
        for (int k = 0; k < 4; k++)
            set_height(c.mid[k][0], c.mid[k][1], 100 + 10 * (k + 1));
        build_lod_pyramid();
        const LodNode& node = lod_node(c.level, c.i, c.j);
        EXPECT_EQ(node.level, c.level);
        EXPECT_EQ(node.row, c.row);
        EXPECT_EQ(node.col, c.col);
        EXPECT_EQ(node.size, c.size);
        EXPECT_EQ(errors_of(node), (Errors{10, 20, 30, 40}));
    }
}

// Level-3 node (5, 9): rows 40..48, cols 72..80.  A raised midpoint moves only its
// own edge; a raised corner moves the two edges that end there, by half as much.
TEST_F(LodTest, EachEdgeUsesItsOwnEndsAndMidpoint)
{
    const int r = 40, c = 72, s = 8, h = 4;
    struct Case {
        const char* name;
        int vr, vc;  // the vertex raised from 100 to 160
        Errors errors;
    };
    // A raised corner lifts the mean of an edge to (160 + 100) / 2 = 130 against a midpoint of
    // 100, hence 30. The centre vertex lies on no edge of this node, so it changes nothing here.
    const std::vector<Case> cases = {
        {"midpoint of edge 0", r + h, c, {60, 0, 0, 0}},
        {"midpoint of edge 1", r + s, c + h, {0, 60, 0, 0}},
        {"midpoint of edge 2", r + h, c + s, {0, 0, 60, 0}},
        {"midpoint of edge 3", r, c + h, {0, 0, 0, 60}},
        {"corner 0", r, c, {30, 0, 0, 30}},
        {"corner 1", r + s, c, {30, 30, 0, 0}},
        {"corner 2", r + s, c + s, {0, 30, 30, 0}},
        {"corner 3", r, c + s, {0, 0, 30, 30}},
        {"the centre", r + h, c + h, {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The vertex raised by the previous case has to go back to 100, or its error would add to
        // this one.
        support::fill_heights([](int, int) { return (uint8_t)100; });
        set_height(k.vr, k.vc, 160);
        build_lod_pyramid();
        const LodNode& node = lod_node(3, 5, 9);
        ASSERT_EQ(node.row, r);
        ASSERT_EQ(node.col, c);
        EXPECT_EQ(errors_of(node), k.errors);
    }
}

// |h(mid) - floor((h(from) + h(to)) / 2)|, without wrapping a byte anywhere.
TEST_F(LodTest, EdgeErrorIsTheMidpointsDistanceFromTheFlooredMean)
{
    struct Case {
        int from, to, mid, error;
    };
    // The odd sums pin the rounding: ends 0 and 1 have mean 0, so midpoint 1 gives error 1 and
    // midpoint 0 gives 0. Ends 255 and 255 sum to 510, which a byte cannot hold; wrapped to 254
    // the mean would be 127 and not 255.
    const std::vector<Case> cases = {
        {100, 100, 100, 0}, {0, 1, 1, 1},     {0, 1, 0, 0},       {1, 0, 0, 0},       {255, 255, 0, 255},
        {0, 0, 255, 255},   {0, 255, 127, 0}, {0, 255, 128, 1},   {254, 255, 255, 1}, {200, 100, 10, 140},
        {3, 8, 200, 195},   {255, 255, 255, 0},
    };
    // edge 1 of level-2 node (10, 20): (44, 80) -> (44, 84), midpoint (44, 82)
    for (const Case& c : cases) {
        SCOPED_TRACE("ends " + std::to_string(c.from) + ", " + std::to_string(c.to) + ", midpoint " +
                     std::to_string(c.mid));
        support::fill_heights([](int, int) { return (uint8_t)100; });
        set_height(44, 80, c.from);
        set_height(44, 84, c.to);
        set_height(44, 82, c.mid);
        build_lod_pyramid();
        EXPECT_EQ(lod_node(2, 10, 20).edge_error[1], c.error);
    }
}

TEST_F(LodTest, FlatFieldHasNoErrorAnywhere)
{
    support::fill_heights([](int, int) { return (uint8_t)37; });
    build_lod_pyramid();
    int nonzero = 0;
    // Levels are numbered from 1, and the number is used directly as the index into lod_levels.
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        int n = lod_nodes_per_side(level);
        for (int k = 0; k < n * n; k++)
            for (int e = 0; e < 4; e++)
                nonzero += lod_levels[level][k].edge_error[e] != 0;
    }
    EXPECT_EQ(nonzero, 0);
}

// Over a noisy field, at every level: each error follows the edge table, and two
// neighbours hold the same error for the edge they share.
TEST_F(LodTest, ErrorsFollowTheEdgeTableAndAgreeAcrossSharedEdges)
{
    // The fixed seed gives the same draws on each run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    support::fill_heights([&](int, int) { return (uint8_t)(rng() & 0xFF); });
    build_lod_pyramid();
    // Heights are never negative, so integer division by 2 is the same as taking the floor.
    auto error = [](int ar, int ac, int br, int bc, int mr, int mc) {
        return std::abs(height(mr, mc) - (height(ar, ac) + height(br, bc)) / 2);
    };
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        SCOPED_TRACE("level " + std::to_string(level));
        const int n = lod_nodes_per_side(level), s = 1 << level, h = s / 2;
        int wrong = 0, unshared = 0, nonzero = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                const LodNode& node = lod_node(level, i, j);
                const int r = s * i, c = s * j;
                // Each edge starts where the one before it ended, and the fourth closes the loop
                // at (r, c).
                const Errors want = {error(r, c, r + s, c, r + h, c), error(r + s, c, r + s, c + s, r + s, c + h),
                                     error(r + s, c + s, r, c + s, r + h, c + s), error(r, c + s, r, c, r, c + h)};
                wrong += errors_of(node) != want;
                // Edge 2 of a node and edge 0 of its right neighbour join the same vertices in
                // opposite directions, and the sum of the ends does not depend on direction. The
                // last column has no such neighbour and is skipped.
                if (j + 1 < n)
                    unshared += node.edge_error[2] != lod_node(level, i, j + 1).edge_error[0];
                // In the same way, edge 1 is edge 3 of the node in the next row.
                if (i + 1 < n)
                    unshared += node.edge_error[1] != lod_node(level, i + 1, j).edge_error[3];
                nonzero += node.edge_error[0] != 0;
            }
        EXPECT_EQ(wrong, 0) << "nodes whose errors differ from the edge table";
        EXPECT_EQ(unshared, 0) << "shared edges with two different errors";
        // Without this, a field that gave only zeros could pass the other two checks without
        // testing anything.
        EXPECT_GT(nonzero, n * n / 2) << "the field should give mostly non-zero errors";
    }
}

// Every field is written, whatever the records held before; flags end at 0.
TEST_F(LodTest, BuildOverwritesEveryRecordAndClearsTheFlags)
{
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        int n = lod_nodes_per_side(level);
        // Filling the records with 0xFF bytes makes any field the build leaves untouched differ
        // from its expected value.
        std::memset(lod_levels[level], 0xFF, sizeof(LodNode) * n * n);
    }
    build_lod_pyramid();
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        SCOPED_TRACE("level " + std::to_string(level));
        int n = lod_nodes_per_side(level), bad = 0;
        for (int k = 0; k < n * n; k++) {
            const LodNode& node = lod_levels[level][k];
            // k is split back into node row and column: at level 1, with n = 128, k = 130 is node
            // (1, 2) at row 2, col 4. The errors must be zero because SetUp left the field flat.
            bad += node.flags != 0 || node.level != level || node.size != (1 << level) ||
                   node.row != (k / n) << level || node.col != (k % n) << level || errors_of(node) != Errors{};
        }
        EXPECT_EQ(bad, 0);
    }
}

}  // namespace
