// refine.cpp -- bottom-up refinement from edge errors and midpoint depth.
//
// Every split is copied onto the same-level node across the edge, and a
// parent refines a quadrant whenever that child split any edge: so two
// neighbours always agree on a shared midpoint and no crack can open.
#include "render/refine.h"

#include "common/shared.h"
#include "render/visibility.h"
#include "terrain/terrain.h"

// child quadrants on either side of edge k force its midpoint
static constexpr uint16_t EDGE_CHILD_PAIR[4] = {
    CHILD_SPLIT_0 | CHILD_SPLIT_1,
    CHILD_SPLIT_1 | CHILD_SPLIT_2,
    CHILD_SPLIT_2 | CHILD_SPLIT_3,
    CHILD_SPLIT_3 | CHILD_SPLIT_0,
};

// view depth of edge k's midpoint
static float midpoint_depth(const LodNode* node, int k)
{
    int half = node->size >> 1;
    int r = node->row + EDGE_MIDPOINT[k][0] * half;
    int c = node->col + EDGE_MIDPOINT[k][1] * half;
    return view_offsets[r * GRID_VERTS + c].z;
}

void refine_edges(LodNode* node, LodNode* across0, LodNode* across1, LodNode* across2,
                  LodNode* across3)
{
    LodNode* across[4] = {across0, across1, across2, across3};
    for (int k = 0; k < 4; k++) {
        uint16_t flags = node->flags;
        bool split = (flags & EDGE_CHILD_PAIR[k]) || (flags & edge_split_bit(k));
        // an unbuilt pyramid leaves lod_divisor 0: don't divide by zero
        if (!split && lod_divisor > 0.0f)
            split = midpoint_depth(node, k) / lod_divisor < node->edge_error[k];
        if (!split)
            continue;
        node->flags |= edge_split_bit(k);
        if (across[k])
            across[k]->flags |= edge_split_bit((k + 2) & 3);
    }
}

void refine_pyramid()
{
    for (int level = 1; level <= LOD_ROOT_LEVEL; level++) {
        int n = lod_nodes_per_side(level);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                LodNode* node = &lod_node(level, i, j);
                if (!(node->flags & NODE_VISIBLE))
                    continue;
                if (level >= 2) {
                    for (int q = 0; q < 4; q++) {
                        if (lod_child(level, i, j, q).flags & EDGE_SPLIT_MASK)
                            node->flags |= child_split_bit(q);
                    }
                }
                refine_edges(node, j > 0 ? &lod_node(level, i, j - 1) : nullptr,
                             i < n - 1 ? &lod_node(level, i + 1, j) : nullptr,
                             j < n - 1 ? &lod_node(level, i, j + 1) : nullptr,
                             i > 0 ? &lod_node(level, i - 1, j) : nullptr);
            }
        }
    }
}
