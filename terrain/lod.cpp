// SPDX-License-Identifier: MIT
// lod.cpp -- building the node pyramid and its edge errors.
#include "terrain/lod.h"

#include "common/shared.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdlib>

// Builds five square grids of nodes over the height field, halving the node count per side from
// 128 at level 1 to 8 at level 5. Each node gets its place, its size and four edge errors, all
// computed straight from height_map, so no level depends on another.
static LodNode level1[128 * 128];
static LodNode level2[64 * 64];
static LodNode level3[32 * 32];
static LodNode level4[16 * 16];
static LodNode level5[8 * 8];

// Slot 0 is null so that a level number indexes the table directly; loops over levels must start
// at 1.
LodNode* const lod_levels[LOD_LEVEL_COUNT + 1] = {nullptr, level1, level2, level3, level4, level5};

static int height_at(int row, int col) { return height_map[row * GRID_VERTS + col]; }

// |h(mid) - floor((h(a) + h(b)) / 2)|
static uint8_t byte_edge_error(int ar, int ac, int br, int bc, int mr, int mc)
{
    int mean = (height_at(ar, ac) + height_at(br, bc)) / 2;  // never negative: a floor
    return (uint8_t)std::abs(height_at(mr, mc) - mean);
}

// The error of scaled heights, in the bytes' units: |y(mid) - (y(a) +
// y(b)) / 2| / HEIGHT_SCALE rounded up, so that the split test holds the
// bytes' on-screen bound (an unsplit edge's error is at most depth / 400
// world units) at any scale.  The slack of 1/1024 step keeps float noise
// on a plane from splitting it; 255 splits at any depth the grid reaches.
static uint8_t scaled_edge_error(int ar, int ac, int br, int bc, int mr, int mc)
{
    double mean = ((double)world_height(ar, ac) + world_height(br, bc)) / 2.0;
    double steps = std::ceil(std::fabs(world_height(mr, mc) - mean) / HEIGHT_SCALE - 1.0 / 1024.0);
    return (uint8_t)(steps >= 255.0 ? 255.0 : (steps > 0.0 ? steps : 0.0));
}

// the height error of the edge from a to b through m
static uint8_t edge_error(int ar, int ac, int br, int bc, int mr, int mc)
{
    return heights_scaled ? scaled_edge_error(ar, ac, br, bc, mr, mc) : byte_edge_error(ar, ac, br, bc, mr, mc);
}

// Run it again whenever height_map changes, or the errors go stale; it also clears every node's
// flags.
void build_lod_pyramid()
{
    for (int level = LOD_ROOT_LEVEL; level >= 1; level--) {
        uint16_t size = (uint16_t)lod_node_size(level);
        int half = size >> 1;
        int n = lod_nodes_per_side(level);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                LodNode& node = lod_levels[level][i * n + j];
                int r = size * i, c = size * j;
                node.level = (uint8_t)level;
                node.size = size;
                node.row = (uint16_t)r;
                node.col = (uint16_t)c;
                node.flags = 0;
                // edge k from corner k to corner k + 1 through its midpoint
                for (int k = 0; k < 4; k++) {
                    const int* a = NODE_CORNER[k];
                    // The mask wraps edge 3 back to corner 0.
                    const int* b = NODE_CORNER[(k + 1) & 3];
                    const int* m = EDGE_MIDPOINT[k];
                    node.edge_error[k] = edge_error(r + a[0] * half, c + a[1] * half, r + b[0] * half,
                                                    c + b[1] * half, r + m[0] * half, c + m[1] * half);
                }
            }
        }
    }
}
