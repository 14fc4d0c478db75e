// SPDX-License-Identifier: MIT
// lod.h -- the level-of-detail node pyramid: records, flag bits and level tables.
//
// Five levels of square nodes over the 256 x 256 cells, 1 (size 2,
// finest) to 5 (size 32, the 8 x 8 roots).  Level L holds N x N records
// in row-major order, N = 256 >> L; node (i, j) is element i * N + j and
// covers rows size*i .. size*(i+1), columns size*j .. size*(j+1).
//
// Corner k, in order round the node: (row, col), (row+size, col),
// (row+size, col+size), (row, col+size) (NODE_CORNER).  Edge k runs from
// corner k to corner k+1, has its midpoint at EDGE_MIDPOINT[k] and
// touches quadrants k and k+1; its same-level neighbour shares it as edge
// (k+2) & 3:
//   edge 0 -> node (i, j-1)   edge 1 -> node (i+1, j)
//   edge 2 -> node (i, j+1)   edge 3 -> node (i-1, j)
// Quadrant q holds corner q; its child one level finer (QUADRANT_CHILD,
// lod_child) is
//   q0 (2i, 2j)   q1 (2i+1, 2j)   q2 (2i+1, 2j+1)   q3 (2i, 2j+1)
//
// Fixed fields are written once by build_lod_pyramid; flags are rebuilt
// every frame by the renderer.  Without a height file every record stays
// zero (size 0), and code that walks records must allow for that.
#pragma once

#include <cstdint>

struct LodNode {
    uint8_t level;          // 1 (finest) .. 5 (coarsest); 0 if never built
    uint16_t size;          // side in cells: 2 << (level - 1)
    uint16_t row;           // first corner
    uint16_t col;
    uint16_t flags;         // per-frame bits below
    uint8_t edge_error[4];  // height error of each edge's midpoint, in height steps of HEIGHT_SCALE
};

constexpr uint16_t NODE_VISIBLE = 0x8000;
constexpr uint16_t CHILD_SPLIT_0 = 0x0800;
constexpr uint16_t CHILD_SPLIT_1 = 0x0400;
constexpr uint16_t CHILD_SPLIT_2 = 0x0200;
constexpr uint16_t CHILD_SPLIT_3 = 0x0100;
constexpr uint16_t EDGE_SPLIT_0 = 0x0008;
constexpr uint16_t EDGE_SPLIT_1 = 0x0004;
constexpr uint16_t EDGE_SPLIT_2 = 0x0002;
constexpr uint16_t EDGE_SPLIT_3 = 0x0001;
constexpr uint16_t EDGE_SPLIT_MASK = 0x000F;
constexpr uint16_t CHILD_SPLIT_MASK = 0x0F00;

// bit of edge k and of quadrant k
constexpr uint16_t edge_split_bit(int k) { return (uint16_t)(EDGE_SPLIT_0 >> k); }
constexpr uint16_t child_split_bit(int k) { return (uint16_t)(CHILD_SPLIT_0 >> k); }

constexpr int LOD_LEVEL_COUNT = 5;  // levels 1..5
constexpr int LOD_ROOT_LEVEL = 5;
constexpr int LOD_NODE_COUNT = 21824;

// nodes per side of level L (1..5): 128, 64, 32, 16, 8
constexpr int lod_nodes_per_side(int level) { return 256 >> level; }
// side in cells of a node of level L (1..5): 2, 4, 8, 16, 32
constexpr int lod_node_size(int level) { return 2 << (level - 1); }

// the five level arrays, indexed by level number 1..5 (entry 0 is unused)
extern LodNode* const lod_levels[LOD_LEVEL_COUNT + 1];

// The pyramid is built whole or not at all: unbuilt (no height file),
// every record is zero, size included.
inline bool lod_pyramid_built() { return lod_levels[LOD_ROOT_LEVEL][0].size != 0; }

// node (i, j) of level L
inline LodNode& lod_node(int level, int i, int j)
{
    return lod_levels[level][i * lod_nodes_per_side(level) + j];
}

// corner k and the midpoint of edge k as (row, col) in units of half the
// node's size from its first corner
constexpr int NODE_CORNER[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
constexpr int EDGE_MIDPOINT[4][2] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};

// child of quadrant q as (di, dj): node (2i + di, 2j + dj) one level finer
constexpr int QUADRANT_CHILD[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// the child that holds quadrant q of node (i, j) of level L (L 2..5)
inline LodNode& lod_child(int level, int i, int j, int q)
{
    return lod_node(level - 1, 2 * i + QUADRANT_CHILD[q][0], 2 * j + QUADRANT_CHILD[q][1]);
}

// fill every record of every level from height_map, flags 0
void build_lod_pyramid();
