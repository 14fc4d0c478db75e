// SPDX-License-Identifier: MIT
// test_crack_free.cpp -- whole frames over many poses: no T-junction, every terrain triangle faces up.
//
// Each frame is drawn into the stand-in and its terrain fans are rebuilt
// into triangles on the integer grid (row from x, column from -z).  A
// vertex strictly inside another triangle's edge is a T-junction, where
// a crack opens as soon as the heights differ; along the grid's axes and
// diagonals the lattice points of an edge are exact, so the check is too.
#include "render/scene.h"

#include "common/shared.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lod.h"
#include "render/draw_node.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include "common/opengl.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct GridPoint {
    int r, c;
};

struct MeshCheck {
    int triangles = 0;
    int t_junctions = 0;
    int clockwise = 0;      // clockwise or degenerate seen from +y
    int malformed = 0;      // off-grid vertices, nested or unclosed fans, short fans
    int finest_leg = 1000;  // shortest and longest triangle legs, in cells
    int coarsest_leg = 0;
    std::string first_fault;
};

// the terrain triangles of the recorded calls, checked against each other
MeshCheck check_mesh(const std::vector<GlCall>& calls)
{
    MeshCheck m;
    std::vector<std::vector<GridPoint>> fans;
    bool open = false;
    for (const GlCall& c : calls) {
        if (std::strcmp(c.name, "glBegin") == 0 && c.arg[0] == GL_TRIANGLE_FAN) {
            if (open)
                m.malformed++;
            open = true;
            fans.emplace_back();
        } else if (std::strcmp(c.name, "glEnd") == 0 && open) {
            open = false;
            if (fans.back().size() < 3)
                m.malformed++;
        } else if (std::strcmp(c.name, "glVertex3f") == 0 && open) {
            int r = (int)c.arg[0], col = -(int)c.arg[2];
            if (c.arg[0] != r || c.arg[2] != -col || r < 0 || r > 256 || col < 0 || col > 256) {
                m.malformed++;
                continue;
            }
            fans.back().push_back({r, col});
        }
    }
    if (open)
        m.malformed++;

    std::vector<char> used(GRID_VERTS * GRID_VERTS, 0);
    for (const auto& fan : fans)
        for (GridPoint p : fan)
            used[p.r * GRID_VERTS + p.c] = 1;

    auto fault = [&](const std::string& what) {
        if (m.first_fault.empty())
            m.first_fault = what;
    };
    auto point = [](GridPoint p) { return "(" + std::to_string(p.r) + "," + std::to_string(p.c) + ")"; };
    for (const auto& fan : fans) {
        for (size_t k = 1; k + 1 < fan.size(); k++) {
            GridPoint tri[3] = {fan[0], fan[k], fan[k + 1]};
            m.triangles++;
            int ar = tri[1].r - tri[0].r, ac = tri[1].c - tri[0].c;
            int br = tri[2].r - tri[0].r, bc = tri[2].c - tri[0].c;
            // +y component of (v1 - v0) x (v2 - v0) with x = row, z = -col
            if (ar * bc - ac * br <= 0) {
                m.clockwise++;
                fault("clockwise " + point(tri[0]) + point(tri[1]) + point(tri[2]));
            }
            for (int e = 0; e < 3; e++) {
                GridPoint a = tri[e], b = tri[(e + 1) % 3];
                int dr = b.r - a.r, dc = b.c - a.c;
                int steps = std::gcd(std::abs(dr), std::abs(dc));
                int leg = std::max(std::abs(dr), std::abs(dc));
                m.finest_leg = std::min(m.finest_leg, leg);
                m.coarsest_leg = std::max(m.coarsest_leg, leg);
                for (int t = 1; t < steps; t++) {
                    GridPoint p = {a.r + t * dr / steps, a.c + t * dc / steps};
                    if (used[p.r * GRID_VERTS + p.c]) {
                        m.t_junctions++;
                        fault("vertex " + point(p) + " inside edge " + point(a) + "-" + point(b));
                    }
                }
            }
        }
    }
    return m;
}

struct Pose {
    float x, z, yaw, pitch;
};

// fixed poses on corners, edges and node boundaries, then a deterministic
// spread over the terrain and a band beyond its edges
std::vector<Pose> poses(int spread)
{
    std::vector<Pose> out = {
        {128.5f, 1.0f, 0.0f, 0.0f},    {128.0f, 128.0f, 0.0f, 0.0f},  {128.0f, 128.0f, 90.0f, 0.0f},
        {128.0f, 128.0f, 180.0f, 0.0f}, {128.0f, 128.0f, -90.0f, 0.0f}, {0.0f, 0.0f, 45.0f, 0.0f},
        {256.0f, 256.0f, -135.0f, 0.0f}, {256.0f, 0.0f, -45.0f, 10.0f}, {0.0f, 256.0f, 135.0f, -10.0f},
        {-30.0f, 128.0f, 90.0f, 0.0f},  {300.0f, 128.0f, -90.0f, 0.0f}, {128.0f, -30.0f, 0.0f, 0.0f},
        {128.0f, 290.0f, 180.0f, 0.0f}, {32.0f, 64.0f, 30.0f, 0.0f},    {96.0f, 160.0f, -120.0f, 0.0f},
        {-0.5f, -0.5f, 60.0f, 0.0f},    {255.9f, 255.9f, -170.0f, 0.0f},
    };
    uint32_t state = 12345u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / 16777216.0f;  // 0 .. 1
    };
    for (int k = 0; k < spread; k++) {
        float x = -64.0f + 384.0f * next(), z = -64.0f + 384.0f * next();
        out.push_back({x, z, -180.0f + 360.0f * next(), -40.0f + 80.0f * next()});
    }
    return out;
}

// smooth value noise over a 16-cell lattice plus fine grain: large and small errors side by side
uint8_t noise_height(int r, int c)
{
    auto lattice = [](int i, int j) { return (int)(sample::mix((uint32_t)(i * 131 + j * 7919)) % 200); };
    int i = r / 16, j = c / 16, fr = r % 16, fc = c % 16;
    int top = lattice(i, j) * (16 - fc) + lattice(i, j + 1) * fc;
    int bottom = lattice(i + 1, j) * (16 - fc) + lattice(i + 1, j + 1) * fc;
    int smooth = (top * (16 - fr) + bottom * fr) / 256;
    return (uint8_t)(20 + smooth + (int)(sample::mix((uint32_t)(r * 257 + c)) % 30));
}

// sharp parallel ridges across the diagonal, every 23 cells
uint8_t ridge_height(int r, int c)
{
    int d = (r + 2 * c) % 23;
    return (uint8_t)(10 + 10 * (d < 12 ? d : 23 - d) + (r * c) % 7);
}

struct Terrain {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
};

const std::vector<Terrain> TERRAINS = {
    {"sample", [] { return sample::heightmap_bmp(); }},
    // grey level of pixel n in file row i is the height of (row n, col i)
    {"noise", [] { return support::grey_height_bmp([](int n, int i) { return noise_height(n, i); }); }},
    {"ridges", [] { return support::grey_height_bmp([](int n, int i) { return ridge_height(n, i); }); }},
    {"flat", [] { return support::grey_height_bmp([](int, int) { return (uint8_t)60; }); }},
};

// fewer random poses when the build is instrumented and several times slower
int spread_poses()
{
#if defined(__SANITIZE_ADDRESS__)
    return 60;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 60;
#else
    return 150;
#endif
#else
    return 150;
#endif
}

// the mesh that roots (0, 0) and (0, 1) draw with these flags, recorded afresh
MeshCheck draw_first_roots(uint16_t flags_0_0, uint16_t flags_0_1)
{
    standin::reset();
    lod_node(5, 0, 0).flags = flags_0_0;
    lod_node(5, 0, 1).flags = flags_0_1;
    draw_node(lod_node(5, 0, 0));
    draw_node(lod_node(5, 0, 1));
    return check_mesh(standin::calls);
}

}  // namespace

TEST(CrackFreeCheck, FindsAT_JunctionAndAClockwiseTriangle)
{
    support::reset_program_state();
    support::fill_heights([](int, int) { return (uint8_t)60; });
    build_lod_pyramid();
    tex_scale = 1.0f / 256.0f;
    // root (0, 0) splits its edge 2, its neighbour (0, 1) does not: the
    // midpoint (16, 32) sits inside the neighbour's edge 0
    MeshCheck cracked = draw_first_roots(NODE_VISIBLE | EDGE_SPLIT_2, NODE_VISIBLE);
    EXPECT_EQ(cracked.t_junctions, 1) << cracked.first_fault;
    EXPECT_EQ(cracked.clockwise, 0);

    // the agreed version is clean
    MeshCheck agreed = draw_first_roots(NODE_VISIBLE | EDGE_SPLIT_2, NODE_VISIBLE | EDGE_SPLIT_0);
    EXPECT_EQ(agreed.t_junctions, 0) << agreed.first_fault;
    EXPECT_EQ(agreed.triangles, 10);

    // a fan wound the other way round
    standin::reset();
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(1.0f, 0.0f, -1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, -2.0f);
    glEnd();
    EXPECT_EQ(check_mesh(standin::calls).clockwise, 1);
}

TEST(CrackFree, NoT_JunctionAndEveryTriangleFacesUpOverManyPoses)
{
    std::string dir = support::make_temp_dir();
    std::vector<Pose> all = poses(spread_poses());
    for (const Terrain& t : TERRAINS) {
        SCOPED_TRACE(t.name);
        support::reset_program_state();
        std::string path = support::write_file(dir + "/" + t.name + ".bmp", t.file());
        load_terrain(path.c_str());
        std::remove(path.c_str());
        ASSERT_EQ(lod_divisor, 20.0f);

        int frames_with_terrain = 0, mixed_frames = 0, faults = 0;
        for (size_t k = 0; k < all.size(); k++) {
            const Pose& p = all[k];
            standin::reset();
            camera = {p.x, 9.0f, p.z, p.pitch, p.yaw, 0.0f};
            render_scene();
            MeshCheck m = check_mesh(standin::calls);
            if (m.t_junctions || m.clockwise || m.malformed) {
                if (faults++ < 5)
                    ADD_FAILURE() << "pose " << k << " (" << p.x << ", " << p.z << ", yaw " << p.yaw
                                  << "): " << m.t_junctions << " T-junctions, " << m.clockwise
                                  << " clockwise, " << m.malformed << " malformed; " << m.first_fault;
            }
            if (m.triangles > 0)
                frames_with_terrain++;
            // legs of 1 cell (level 1) next to legs of 16 or more (level 5 and 4)
            if (m.finest_leg == 1 && m.coarsest_leg >= 16)
                mixed_frames++;
        }
        EXPECT_EQ(faults, 0);
        // the poses are not vacuous: most draw terrain, and at mixed detail
        int n = (int)all.size();
        EXPECT_GT(frames_with_terrain, n / 2);
        EXPECT_GT(mixed_frames, n / 3);
    }
    rmdir(dir.c_str());
}
