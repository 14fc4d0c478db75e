// SPDX-License-Identifier: MIT
// refine.cpp -- bottom-up refinement from edge errors and midpoint depth.
//
// Every split is copied onto the same-level node across the edge, and a
// parent refines a quadrant whenever that child split any edge: so two
// neighbours always agree on a shared midpoint and no crack can open.
//
// The algorithm, step by step, and the function that does each:
//   0. No pyramid (no height file): nothing to refine; refine_pyramid
//      returns at once and the flags keep what mark_visible_nodes gave them.
//   1. The error test depth / lod_divisor < error, without a division:
//      prepare_split_depths fills the threshold table split_depth[error]
//      once per divisor, and the test is depth < split_depth[error].
//   2. Levels 1 (finest) to 5 (roots), every visible node row by row:
//      refine_level<LEVEL>, the per-level template, in which node size,
//      strides and child places are constants and a node's corner and
//      neighbours come from its index, not from its record.
//   3. A node's quadrant is refined when its child one level finer split
//      any edge: refined_quadrants, reading the children in pairs.
//   4. An edge splits when a quadrant it touches is refined, when a
//      neighbour split it already, or when its midpoint is nearer than
//      its error allows: edges_to_split, all four edges at once, branch
//      free, as bit arithmetic on the flags word (layout below).
//   5. Each new split is copied onto the neighbour across that edge:
//      split_with_neighbours and apply_splits.
// tests/test_pipeline_reference.cpp holds every step to its plain form:
// the division, and a walk over the records level by level.
//
// The flags word (terrain/lod.h):
//   bit  15       14..12  11  10   9   8   7..4   3   2   1   0
//        VISIBLE  -       C0  C1  C2  C3  -      E0  E1  E2  E3
// Cq is CHILD_SPLIT_q, quadrant q refined; Ek is EDGE_SPLIT_k, edge k
// split.  Cq sits CHILD_TO_EDGE_SHIFT (8) places above Eq, and both run
// downward with their index, so a right shift by 8 turns the quadrant
// bits into edge bits of the same index.
#include "render/refine.h"

#include "common/shared.h"
#include "render/refine_internal.h"
#include "render/visibility.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstring>

// The error test, depth / lod_divisor < error, without a division: the
// quotient never falls as the depth grows (rounding keeps the order), so
// for each error e there is one least depth split_depth[e] from which the
// quotient reaches e, and the test is depth < split_depth[e] for every
// float depth.  The table depends on lod_divisor alone, which is set once
// at load time; it is rebuilt whenever the divisor differs from the one
// it was made for.
static float split_depth[256];
static float split_depth_divisor = NAN;  // NaN equals nothing: the first use builds it

// a float's place in the order of all floats, as an integer
static int32_t float_order(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits >= 0 ? bits : INT32_MIN - bits;
}

static float order_float(int32_t order)
{
    int32_t bits = order >= 0 ? order : INT32_MIN - order;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// the least float depth whose quotient by divisor is not below error
static float least_unsplit_depth(float divisor, int error)
{
    // the quotient of -infinity is below every error, that of +infinity
    // above: search the floats between by their order
    int64_t lo = float_order(-INFINITY), hi = float_order(INFINITY);
    while (hi - lo > 1) {
        int32_t mid = (int32_t)((lo + hi) / 2);
        if (order_float(mid) / divisor < error)
            lo = mid;
        else
            hi = mid;
    }
    return order_float((int32_t)hi);
}

static void prepare_split_depths()
{
    if (split_depth_divisor == lod_divisor)
        return;
    for (int e = 0; e < 256; e++)
        // an unbuilt pyramid leaves lod_divisor 0: no error test splits then
        split_depth[e] = lod_divisor > 0.0f ? least_unsplit_depth(lod_divisor, e) : -INFINITY;
    split_depth_divisor = lod_divisor;
}

float split_threshold(int error)
{
    prepare_split_depths();
    return split_depth[error];
}

// CHILD_SPLIT_q is EDGE_SPLIT_q this many places up
constexpr int CHILD_TO_EDGE_SHIFT = 8;
static_assert(CHILD_SPLIT_MASK >> CHILD_TO_EDGE_SHIFT == EDGE_SPLIT_MASK, "the quadrant bits sit 8 above the edge bits");

// bit when the condition holds, else 0: a shift, no branch
static constexpr int bit_if(bool condition, int bit) { return condition * bit; }

// the refined quadrants of a flags word, each as the edge bit of its index
static constexpr unsigned quadrants_as_edge_bits(unsigned flags)
{
    return (flags & CHILD_SPLIT_MASK) >> CHILD_TO_EDGE_SHIFT;
}

// The edges that a set of quadrants touch, from the quadrants as edge
// bits: edge k touches quadrants k and k + 1, so it is set when bit k or
// bit k + 1 is, and E(k+1) lies one place below Ek (E0 three above E3).
static constexpr unsigned edges_touching(unsigned quadrants)
{
    return (quadrants | quadrants << 1 | quadrants >> 3) & EDGE_SPLIT_MASK;
}
static_assert(child_split_bit(0) >> CHILD_TO_EDGE_SHIFT == EDGE_SPLIT_0 &&
                  child_split_bit(3) >> CHILD_TO_EDGE_SHIFT == EDGE_SPLIT_3 &&
                  edges_touching(EDGE_SPLIT_0) == (EDGE_SPLIT_0 | EDGE_SPLIT_3) &&
                  edges_touching(EDGE_SPLIT_1) == (EDGE_SPLIT_1 | EDGE_SPLIT_0) &&
                  edges_touching(EDGE_SPLIT_2) == (EDGE_SPLIT_2 | EDGE_SPLIT_1) &&
                  edges_touching(EDGE_SPLIT_3) == (EDGE_SPLIT_3 | EDGE_SPLIT_2),
              "the bit layout pictured at the top");

// The edges node splits this frame, as its EDGE_SPLIT bits, from its flags
// as they stand; corner is the view offset of its first corner, half its
// half size.  An edge's decision never depends on another edge's, so all
// four are taken together, without branches: each edge splits when a
// child along it is refined (either of the two quadrants it touches),
// when a neighbour already split it, or when its midpoint is nearer than
// its error allows.
static inline uint16_t edges_to_split(const LodNode& node, const ViewOffset* corner, int half)
{
    unsigned flags = node.flags;
    // midpoint depths: (row + half, col), (row + size, col + half),
    // (row + half, col + size), (row, col + half)
    const ViewOffset* mid_row = corner + half * GRID_VERTS;
    const ViewOffset* far_row = mid_row + half * GRID_VERTS;
    unsigned by_error = bit_if(mid_row[0].z < split_depth[node.edge_error[0]], EDGE_SPLIT_0) |
                        bit_if(far_row[half].z < split_depth[node.edge_error[1]], EDGE_SPLIT_1) |
                        bit_if(mid_row[2 * half].z < split_depth[node.edge_error[2]], EDGE_SPLIT_2) |
                        bit_if(corner[half].z < split_depth[node.edge_error[3]], EDGE_SPLIT_3);
    unsigned by_child = edges_touching(quadrants_as_edge_bits(flags));
    return (uint16_t)((flags & EDGE_SPLIT_MASK) | by_error | by_child);
}

// set the split bits on node and the matching bit on each neighbour
// across a split edge (nullptr at the border of the grid)
static inline void apply_splits(LodNode* node, uint16_t bits, LodNode* const across[4])
{
    node->flags |= bits;
    for (int k = 0; k < 4; k++)
        if ((bits & edge_split_bit(k)) && across[k])
            across[k]->flags |= edge_split_bit((k + 2) & 3);
}

// edges_to_split with the corner and size the record itself gives
static inline uint16_t record_edges_to_split(const LodNode& node)
{
    return edges_to_split(node, &view_offsets[node.row * GRID_VERTS + node.col], node.size >> 1);
}

void refine_edges(LodNode* node, LodNode* across0, LodNode* across1, LodNode* across2,
                  LodNode* across3)
{
    prepare_split_depths();
    LodNode* const across[4] = {across0, across1, across2, across3};
    apply_splits(node, record_edges_to_split(*node), across);
}

// true when the node split at least one of its edges
static inline bool splits_any_edge(const LodNode& node) { return (node.flags & EDGE_SPLIT_MASK) != 0; }

// the CHILD_SPLIT bits of node (i, j) whose children, one level finer,
// are the child_n x child_n records at children: quadrant q is refined
// when its child split any edge
static inline uint16_t refined_quadrants(const LodNode* children, int child_n, int i, int j)
{
    // the pairs below spell out QUADRANT_CHILD
    static_assert(QUADRANT_CHILD[0][0] == 0 && QUADRANT_CHILD[0][1] == 0 && QUADRANT_CHILD[1][0] == 1 &&
                      QUADRANT_CHILD[1][1] == 0 && QUADRANT_CHILD[2][0] == 1 && QUADRANT_CHILD[2][1] == 1 &&
                      QUADRANT_CHILD[3][0] == 0 && QUADRANT_CHILD[3][1] == 1,
                  "quadrant q's child is (2i, 2j) + QUADRANT_CHILD[q]");
    const LodNode* near_pair = &children[2 * i * child_n + 2 * j];  // q0 (2i, 2j), q3 (2i, 2j+1)
    const LodNode* far_pair = near_pair + child_n;                   // q1 (2i+1, 2j), q2 (2i+1, 2j+1)
    return (uint16_t)(bit_if(splits_any_edge(near_pair[0]), CHILD_SPLIT_0) |
                      bit_if(splits_any_edge(far_pair[0]), CHILD_SPLIT_1) |
                      bit_if(splits_any_edge(far_pair[1]), CHILD_SPLIT_2) |
                      bit_if(splits_any_edge(near_pair[1]), CHILD_SPLIT_3));
}

// apply_splits for node (i, j) of a level n nodes wide, its neighbours
// found by index
static inline void split_with_neighbours(LodNode* node, uint16_t bits, int i, int j, int n)
{
    LodNode* const across[4] = {
        j > 0 ? node - 1 : nullptr,
        i < n - 1 ? node + n : nullptr,
        j < n - 1 ? node + 1 : nullptr,
        i > 0 ? node - n : nullptr,
    };
    apply_splits(node, bits, across);
}

// Every visible node of one level of a built pyramid, row by row.  The
// level is a constant, so node size, offsets and child places are too.
template <int LEVEL>
static void refine_level()
{
    constexpr int n = lod_nodes_per_side(LEVEL), size = lod_node_size(LEVEL);
    LodNode* const nodes = lod_levels[LEVEL];
    const LodNode* const children = LEVEL >= 2 ? lod_levels[LEVEL - 1] : nullptr;
    for (int i = 0; i < n; i++) {
        // node (i, j) has its first corner at (i, j) * size
        const ViewOffset* row_corner = &view_offsets[i * size * GRID_VERTS];
        LodNode* row = &nodes[i * n];
        for (int j = 0; j < n; j++) {
            LodNode* node = &row[j];
            if (!(node->flags & NODE_VISIBLE))
                continue;
            if constexpr (LEVEL >= 2)
                node->flags |= refined_quadrants(children, lod_nodes_per_side(LEVEL - 1), i, j);
            uint16_t bits = edges_to_split(*node, row_corner + j * size, size / 2);
            if (bits != 0)  // most nodes far out split nothing and copy nothing
                split_with_neighbours(node, bits, i, j, n);
        }
    }
}

void refine_pyramid()
{
    if (!lod_pyramid_built())  // every record zero, every flag NODE_VISIBLE or 0: nothing splits
        return;
    prepare_split_depths();
    refine_level<1>();
    refine_level<2>();
    refine_level<3>();
    refine_level<4>();
    refine_level<5>();
}
