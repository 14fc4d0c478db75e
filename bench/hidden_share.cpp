// SPDX-License-Identifier: MIT
// hidden_share.cpp -- how much of the terrain each frame draws ends up without a pixel, counted by the GL itself.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/hidden_share [--all] [data-dir [level]]
// At the start pose and at 24 poses round the middle, the frame is drawn
// (sky and terrain) and then every node of the given level (3 unless
// told, 1 finest) that the frame drew is drawn again under occlusion
// queries, colour and depth writes off: the triangles of those without a
// single sample passing the depth test are the ones that nearer ground or
// the view's edges left without a pixel.  That is what a perfect test of
// hidden ground would still leave out at that level; --all turns the
// program's own test off first, to count what there was to find.
#define GL_GLEXT_PROTOTYPES
#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"
#include "harness/program_window.h"
#include "render/draw_node.h"
#include "render/occlusion.h"
#include "render/scene.h"
#include "terrain/lod.h"

#include "common/opengl.h"
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FLIGHT_POSES = 24;
constexpr double FLIGHT_RADIUS = 76.0;  // frame_rate's circle round the middle

GLuint queries[2];  // samples passed, primitives generated

// the drawn descendants of node at level, into out
void drawn_at_level(const LodNode& node, int level, std::vector<const LodNode*>& out)
{
    if (node.level == level) {
        out.push_back(&node);
        return;
    }
    for (int q = 0; q < 4; q++) {
        if (!(node.flags & child_split_bit(q)))
            continue;
        const LodNode& child = lod_child(node.level, node.row / node.size, node.col / node.size, q);
        if (child.flags & NODE_VISIBLE)
            drawn_at_level(child, level, out);
    }
}

// f drawn under both queries: its samples passed, its triangles
void counted(void (*f)(const LodNode*), const LodNode* node, GLuint* samples, GLuint* triangles)
{
    glBeginQuery(GL_SAMPLES_PASSED, queries[0]);
    glBeginQuery(GL_PRIMITIVES_GENERATED, queries[1]);
    f(node);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(queries[0], GL_QUERY_RESULT, samples);
    glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, triangles);
}

// the camera at pose k: the start, then the circle
void place_camera(int k)
{
    if (k == 0) {
        camera = {128.5f, camera.y, 1.0f, 0.0f, 0.0f, 0.0f};
    } else {
        double a = 2.0 * M_PI * (k - 1) / FLIGHT_POSES;
        double yaw = std::fmod(90.0 - a * 180.0 / M_PI - 20.0 + 540.0, 360.0) - 180.0;
        camera = {(float)(128.0 + FLIGHT_RADIUS * std::sin(a)), camera.y, (float)(128.0 - FLIGHT_RADIUS * std::cos(a)),
                  0.0f, (float)yaw, 0.0f};
    }
    camera.y = ground_height(camera.x, camera.y, camera.z);
}

// the frame's terrain triangles, and those of its nodes at level that draw no pixel
void measure_pose(int level, double* drawn, double* without_pixel)
{
    GLuint samples, triangles;
    begin_frame();
    update_lod();
    draw_sky_dome();
    counted([](const LodNode*) { draw_terrain(); }, nullptr, &samples, &triangles);
    *drawn = triangles;
    std::vector<const LodNode*> nodes;
    for (int k = 0; k < lod_nodes_per_side(LOD_ROOT_LEVEL) * lod_nodes_per_side(LOD_ROOT_LEVEL); k++)
        if (lod_levels[LOD_ROOT_LEVEL][k].flags & NODE_VISIBLE)
            drawn_at_level(lod_levels[LOD_ROOT_LEVEL][k], level, nodes);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    *without_pixel = 0;
    for (const LodNode* node : nodes) {
        counted([](const LodNode* n) { draw_node(*n); }, node, &samples, &triangles);
        *without_pixel += samples == 0 ? triangles : 0;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glutSwapBuffers();
}

}  // namespace

int main(int argc, char** argv)
{
    bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
    int first = all ? 2 : 1;
    std::string dir = tool::open_program_window(&argc, argv, "hidden_share", argc > first ? argv[first] : "");
    if (dir.empty())
        return 1;
    int level = argc > first + 1 ? std::atoi(argv[first + 1]) : 3;
    hidden_ground_culling = !all;
    glGenQueries(2, queries);
    double drawn_sum = 0.0, without_sum = 0.0;
    for (int k = 0; k <= FLIGHT_POSES; k++) {
        double drawn, without;
        place_camera(k);
        measure_pose(level, &drawn, &without);
        printf("pose %2d: %6.0f triangles drawn, %6.0f (%3.0f%%) in level-%d nodes without a pixel\n", k, drawn,
               without, 100.0 * without / drawn, level);
        drawn_sum += drawn;
        without_sum += without;
    }
    printf("all poses: %.0f triangles, %.0f%% without a pixel\n", drawn_sum, 100.0 * without_sum / drawn_sum);
}
