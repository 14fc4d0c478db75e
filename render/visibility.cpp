// SPDX-License-Identifier: MIT
// visibility.cpp -- view offsets and the corner-based node visibility test.
//
// The algorithm, step by step, and the function that does each:
//   1. Every grid vertex relative to the camera's grid vertex, turned by
//      the yaw onto the ground plane as (x', z'): update_view_offsets.
//      The products of world_to_view depend on the row or the column
//      alone, so they are formed once per row and per column (the shared
//      row and column products) and only added per vertex.
//   2. A vertex is in view when it lies in the near box round the camera
//      or in the wedge of VIEW_HALF_ANGLE either side of the heading:
//      offset_in_view.  Away from the wedge's sides the ratio of side to
//      depth decides (the ratio shortcut); only in the band of a fifth
//      of a degree along each side is the arc tangent taken (the
//      arc-tangent band).
//   3. A node is visible when any of its four corners is.  The corners
//      are the vertices of even row and column, shared by up to four
//      nodes on each of five levels, so each is tested once a frame into
//      the corner grid corner_in_view (129 rows of 144 bytes):
//      test_corner_row, four corners at a time as lane masks of the same
//      comparisons, offset_in_view only for a lane in the band.
//   4. The flags of every node: mark_level<LEVEL>, the per-level
//      template, ORs the near and far corner rows of each row of nodes
//      once, then reads two bytes of the merged row per node; the whole
//      word is written, NODE_VISIBLE or 0.
// vertex_in_view is step 2 for one vertex of view_offsets.
// tests/test_pipeline_reference.cpp holds every step to its plain form,
// one vertex and one node at a time.
#include "render/visibility.h"

#include "math/vecmath.h"
#include "render/visibility_internal.h"
#include "terrain/lod.h"

#include <cmath>
#include <cstdint>
#include <cstring>

ViewOffset view_offsets[GRID_VERTS * GRID_VERTS];

// tan 37.8 and tan 38.2 degrees, each rounded away from 38: a point whose
// side-to-depth ratio lies outside them is so plainly inside or outside
// the wedge that no rounding of the arc tangent could decide otherwise
constexpr float WEDGE_SURELY_IN = 0.7756f;
constexpr float WEDGE_SURELY_OUT = 0.7870f;

// Node corners are the grid vertices of even row and column: 129 x 129 of
// them, in rows padded to 144 bytes so that whole rows merge in 16-byte steps
constexpr int CORNER_SIDE = GRID_VERTS / 2 + 1;
constexpr int CORNER_STRIDE = 144;

// this frame's in-view test of corner (2a, 2b), index a * CORNER_STRIDE + b
// (the padding stays 0)
static unsigned char corner_in_view[CORNER_SIDE * CORNER_STRIDE];

void update_view_offsets()
{
    GridCell cam = grid_cell_of({camera.x, camera.y, camera.z});
    Matrix3 m = rotation_matrix(0.0f, camera.yaw, 0.0f);  // pitch and roll play no part

    // world_to_view((dx, 0, dz), m) is x' = (m3*dz + m4*dx) + m5*0 and
    // z' = (m0*dz + m1*dx) + m2*0: the products depend on the row or the
    // column alone, so form them once per row and column and only add per
    // vertex, in the same order, for the same floats.  The column products
    // are kept as pairs so that a row is one run of independent adds; the
    // first 256 columns go as one loop of a count the compiler can
    // vectorise, the last on its own.
    ViewOffset col_products[GRID_VERTS];
    for (int col = 0; col < GRID_VERTS; col++) {
        float dz = (float)(col - cam.col);
        col_products[col] = {m.m[3] * dz, m.m[0] * dz};
    }
    const float up_x = m.m[5] * 0.0f, up_z = m.m[2] * 0.0f;
    for (int row = 0; row < GRID_VERTS; row++) {
        float dx = (float)(row - cam.row);
        const float row_x = m.m[4] * dx, row_z = m.m[1] * dx;
        ViewOffset* out = &view_offsets[row * GRID_VERTS];
        for (int col = 0; col < GRID_CELLS; col++) {
            out[col].x = (col_products[col].x + row_x) + up_x;
            out[col].z = (col_products[col].z + row_z) + up_z;
        }
        out[GRID_CELLS].x = (col_products[GRID_CELLS].x + row_x) + up_x;
        out[GRID_CELLS].z = (col_products[GRID_CELLS].z + row_z) + up_z;
    }
}

// step 2, the in-view test of one offset
static inline bool offset_in_view(ViewOffset o)
{
    // the near box: -20 <= z' < 20, -20 < x' < 20
    if (o.z >= -NEAR_BOX_HALF && o.z < NEAR_BOX_HALF && o.x > -NEAR_BOX_HALF && o.x < NEAR_BOX_HALF)
        return true;
    // Outside it only points at least 20 ahead can pass: beside or behind
    // the box the angle is 45 degrees or more.  Within a fifth of a degree
    // of the wedge's sides the arc tangent decides; elsewhere the ratio does.
    if (o.z < NEAR_BOX_HALF)
        return false;
    float side = std::fabs(o.x);
    if (side <= WEDGE_SURELY_IN * o.z)
        return true;
    if (side >= WEDGE_SURELY_OUT * o.z)
        return false;
    float a = atan2_deg(o.x, o.z);
    return a >= -VIEW_HALF_ANGLE && a <= VIEW_HALF_ANGLE;
}

// four lanes of floats, and of comparison results (every bit set where
// the comparison holds), in the vector types GCC and Clang share
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Mask4 __attribute__((vector_size(16)));

// |x| in every lane: the sign bit cleared
static inline Float4 abs_lanes(Float4 x) { return (Float4)((Mask4)x & 0x7fffffff); }

// every lane holds the OR of all four: lanes 0|2 and 1|3, then the pair
static inline Mask4 or_of_lanes(Mask4 m)
{
    m |= __builtin_shufflevector(m, m, 2, 3, 0, 1);
    m |= __builtin_shufflevector(m, m, 1, 0, 3, 2);
    return m;
}

// The lane word of four corners, the OR of the lanes' own bits:
//   bit   7   6   5   4   3   2   1   0
//         B3  B2  B1  B0  S3  S2  S1  S0
// Sk: corner k is surely seen (in the box, or in the wedge by the ratio)
// Bk: corner k is ahead in the arc-tangent band, for offset_in_view
constexpr int LANE_SEEN_BITS = 0x0F;
constexpr int LANE_BAND_SHIFT = 4;
constexpr int LANE_BAND_0 = 1 << LANE_BAND_SHIFT;

// Bits 0..3 of the lane word to bytes 0..3 of a word, 1 or 0 each.  The
// multiply by 0x204081 (1 + 2^7 + 2^14 + 2^21) lays four copies of the
// four bits dcba side by side, 7 apart so that none overlaps or carries;
// copy k puts its bit k at bit 8k, and the mask keeps those:
//   copy     bits     kept    holds
//   << 0     0..3     0       a   (corner 0)
//   << 7     7..10    8       b   (corner 1)
//   << 14    14..17   16      c   (corner 2)
//   << 21    21..24   24      d   (corner 3)
static inline uint32_t seen_bits_to_bytes(int lanes)
{
    // byte k of the word is then the k-th in memory
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte k is the k-th in memory");
    return ((uint32_t)lanes & LANE_SEEN_BITS) * 0x204081u & 0x01010101u;
}

// the lane word of corners b .. b + 3 of a row, offsets at its vertex 2b
static inline int corner_lanes(const ViewOffset* offsets)
{
    // vertices 2b .. 2b + 7 as x, z pairs: keep the even ones
    Float4 v[4];
    std::memcpy(v, offsets, sizeof v);
    Float4 even_lo = __builtin_shufflevector(v[0], v[1], 0, 1, 4, 5);
    Float4 even_hi = __builtin_shufflevector(v[2], v[3], 0, 1, 4, 5);
    Float4 x = __builtin_shufflevector(even_lo, even_hi, 0, 2, 4, 6);
    Float4 z = __builtin_shufflevector(even_lo, even_hi, 1, 3, 5, 7);

    // offset_in_view's comparisons, lane by lane
    Mask4 in_box = (z >= -NEAR_BOX_HALF) & (z < NEAR_BOX_HALF) & (x > -NEAR_BOX_HALF) & (x < NEAR_BOX_HALF);
    Mask4 ahead = z >= NEAR_BOX_HALF;
    Float4 side = abs_lanes(x);
    Mask4 surely_in = side <= WEDGE_SURELY_IN * z;
    Mask4 surely_out = side >= WEDGE_SURELY_OUT * z;
    const Mask4 seen_bit = {1, 2, 4, 8}, band_bit = seen_bit << LANE_BAND_SHIFT;
    Mask4 bits = ((in_box | (ahead & surely_in)) & seen_bit) | (ahead & ~surely_in & ~surely_out & band_bit);
    return or_of_lanes(bits)[0];
}

// offset_in_view of the even vertices 0, 2, .. 256 of one grid row, into
// out[0 .. 128]: four at a time by corner_lanes, the rare lane in the
// band along the wedge's sides by the one-vertex test
static void test_corner_row(const ViewOffset* offsets, unsigned char* out)
{
    int b = 0;
    for (; b + 4 <= CORNER_SIDE; b += 4) {
        const int lanes = corner_lanes(&offsets[2 * b]);
        uint32_t seen = seen_bits_to_bytes(lanes);
        std::memcpy(&out[b], &seen, sizeof seen);

        if (lanes >> LANE_BAND_SHIFT)
            for (int k = 0; k < 4; k++)
                if (lanes & (LANE_BAND_0 << k))
                    out[b + k] = offset_in_view(offsets[2 * (b + k)]);
    }
    for (; b < CORNER_SIDE; b++)
        out[b] = offset_in_view(offsets[2 * b]);
}

int vertex_in_view(int row, int col) { return offset_in_view(view_offsets[row * GRID_VERTS + col]); }

// Flags of every node of one level of a built pyramid from corner_in_view.
// Node (i, j) has its corners at (i, j) * s in corner units, s = size / 2;
// the whole flags word is replaced, so last frame's bits go.
template <int LEVEL>
static void mark_level()
{
    constexpr int n = lod_nodes_per_side(LEVEL), s = lod_node_size(LEVEL) / 2;
    for (int i = 0; i < n; i++) {
        // corners of node row i: its near and far corner rows, merged
        const unsigned char* near_row = &corner_in_view[i * s * CORNER_STRIDE];
        const unsigned char* far_row = near_row + s * CORNER_STRIDE;
        unsigned char either_row[CORNER_STRIDE];
        for (int b = 0; b < CORNER_STRIDE; b++)
            either_row[b] = near_row[b] | far_row[b];
        LodNode* node = &lod_levels[LEVEL][i * n];
        for (int j = 0; j < n; j++)
            node[j].flags = (uint16_t)((either_row[j * s] | either_row[(j + 1) * s]) * NODE_VISIBLE);
    }
}

void mark_visible_nodes()
{
    // every corner is shared by up to four nodes on each of five levels:
    // test each once
    for (int a = 0; a < CORNER_SIDE; a++)
        test_corner_row(&view_offsets[2 * a * GRID_VERTS], &corner_in_view[a * CORNER_STRIDE]);

    // Unbuilt, every record is zero and so names vertex (0, 0) as all four
    // of its corners.
    if (!lod_pyramid_built()) {
        uint16_t flags = corner_in_view[0] ? NODE_VISIBLE : 0;
        for (int level = LOD_ROOT_LEVEL; level >= 1; level--)
            for (int k = 0; k < lod_nodes_per_side(level) * lod_nodes_per_side(level); k++)
                lod_levels[level][k].flags = flags;
        return;
    }

    mark_level<5>();
    mark_level<4>();
    mark_level<3>();
    mark_level<2>();
    mark_level<1>();
}
