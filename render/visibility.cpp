// SPDX-License-Identifier: MIT
// visibility.cpp -- view offsets and the corner-based node visibility test.
#include "render/visibility.h"

#include "math/vecmath.h"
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

// this frame's vertex_in_view of corner (2a, 2b), index a * CORNER_STRIDE + b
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

// the test of vertex_in_view on one offset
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

// offset_in_view of the even vertices 0, 2, .. 256 of one grid row, into
// out[0 .. 128].  Four at a time, the near box and the parts of the wedge
// that need no arc tangent become masks of the same comparisons; the rare
// lane in the band along the wedge's sides takes the one-vertex test.
static void test_corner_row(const ViewOffset* offsets, unsigned char* out)
{
    int b = 0;
    for (; b + 4 <= CORNER_SIDE; b += 4) {
        // vertices 2b .. 2b + 7 as x, z pairs: keep the even ones
        Float4 v[4];
        std::memcpy(v, &offsets[2 * b], sizeof v);
        Float4 even_lo = __builtin_shufflevector(v[0], v[1], 0, 1, 4, 5);
        Float4 even_hi = __builtin_shufflevector(v[2], v[3], 0, 1, 4, 5);
        Float4 x = __builtin_shufflevector(even_lo, even_hi, 0, 2, 4, 6);
        Float4 z = __builtin_shufflevector(even_lo, even_hi, 1, 3, 5, 7);

        Mask4 in_box = (z >= -NEAR_BOX_HALF) & (z < NEAR_BOX_HALF) & (x > -NEAR_BOX_HALF) & (x < NEAR_BOX_HALF);
        Mask4 ahead = z >= NEAR_BOX_HALF;
        Float4 side = (Float4)((Mask4)x & 0x7fffffff);  // fabs
        Mask4 surely_in = side <= WEDGE_SURELY_IN * z;
        Mask4 surely_out = side >= WEDGE_SURELY_OUT * z;
        // one bit per lane, seen in bits 0..3 and the band in bits 4..7,
        // folded into lane 0
        Mask4 bits = (((in_box | (ahead & surely_in)) & Mask4{1, 2, 4, 8}) |
                      (ahead & ~surely_in & ~surely_out & Mask4{16, 32, 64, 128}));
        bits |= __builtin_shufflevector(bits, bits, 2, 3, 0, 1);
        bits |= __builtin_shufflevector(bits, bits, 1, 0, 3, 2);
        const int lanes = bits[0];
        // seen bit k becomes byte k of a word stored as it lies in memory
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte k is the k-th in memory");
        uint32_t seen = ((uint32_t)lanes & 0xF) * 0x204081u & 0x01010101u;
        std::memcpy(&out[b], &seen, sizeof seen);

        if (lanes >> 4)
            for (int k = 0; k < 4; k++)
                if (lanes & (16 << k))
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
            node[j].flags = (uint16_t)((either_row[j * s] | either_row[(j + 1) * s]) << 15);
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
