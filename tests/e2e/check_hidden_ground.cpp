// SPDX-License-Identifier: MIT
// check_hidden_ground.cpp -- the frames of mountains with the hidden ground left out, pixel for pixel as with all of it drawn.
//
//   check_hidden_ground DIR    (on a display; tests/e2e/test_hidden_ground.sh runs it)
// writes the synthetic alpine cut (harness/alpine_cut.h) into DIR and
// draws it in the program's own window, at true scale and three times as
// tall, at poses along the valleys and on the slopes, looking up and
// down: each frame once with hidden_ground_culling off
// and once on, read back and compared byte for byte.  It fails on any
// pixel that differs, on a pose where nothing was left out at all, and
// when the wireframe leaves anything out.  It prints a line per folder.
#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"
#include "harness/alpine_cut.h"
#include "harness/program_window.h"
#include "render/occlusion.h"
#include "render/scene.h"
#include "terrain/prepare.h"

#include "common/opengl.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Pose {
    float x, z, yaw, pitch;
};

// round the middle at two radii, and a few looks up and down from the start
std::vector<Pose> poses()
{
    std::vector<Pose> out = {{128.5f, 1.0f, 0.0f, 0.0f}, {128.5f, 1.0f, 0.0f, 30.0f}, {128.5f, 1.0f, 0.0f, -40.0f},
                             {40.0f, 200.0f, 135.0f, 10.0f}, {200.0f, 60.0f, -60.0f, -15.0f}};
    for (int k = 0; k < 16; k++) {
        double a = k * 22.5 * DEG_TO_RAD;
        float radius = k % 2 ? 40.0f : 90.0f;
        out.push_back({(float)(128.0 + radius * std::sin(a)), (float)(128.0 - radius * std::cos(a)),
                       (float)(std::fmod(90.0 - k * 22.5 + 540.0, 360.0) - 180.0), k % 4 == 1 ? 12.0f : 0.0f});
    }
    return out;
}

// the camera at p, riding the ground as the program keeps it
void place_camera(const Pose& p)
{
    camera = {p.x, camera.y, p.z, p.pitch, p.yaw, 0.0f};
    camera.y = ground_height(camera.x, camera.y, camera.z);
}

// the frame of the camera, with or without the hidden ground left out, read back
std::vector<unsigned char> frame(bool culling)
{
    hidden_ground_culling = culling;
    begin_frame();
    render_scene();
    glFinish();
    std::vector<unsigned char> pixels((size_t)WINDOW_WIDTH * WINDOW_HEIGHT * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glutSwapBuffers();
    return pixels;
}

// pixels that differ between two frames
long differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    long n = 0;
    for (size_t k = 0; k < a.size(); k += 3)
        n += a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2];
    return n;
}

// every pose of the loaded folder; the number of failures
int check_folder(const char* name)
{
    int failures = 0;
    long left_out = 0, pixels = 0;
    for (const Pose& p : poses()) {
        place_camera(p);
        std::vector<unsigned char> all = frame(false), culled = frame(true);
        long diff = differing(all, culled);
        pixels += diff;
        left_out += nodes_left_out;
        if (diff != 0 || nodes_left_out == 0) {
            fprintf(stderr, "FAIL %s at (%.1f, %.1f) yaw %.1f pitch %.1f: %ld pixels differ, %d nodes left out\n", name,
                    p.x, p.z, p.yaw, p.pitch, diff, nodes_left_out);
            failures++;
        }
    }
    toggle_fill_mode();  // the wireframe: nothing may be left out
    place_camera(poses()[0]);
    frame(true);
    if (nodes_left_out != 0) {
        fprintf(stderr, "FAIL %s: the wireframe left %d nodes out\n", name, nodes_left_out);
        failures++;
    }
    toggle_fill_mode();
    printf("%s: %zu poses, %ld pixels differ, %ld nodes left out in all\n", name, poses().size(), pixels, left_out);
    return failures;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: check_hidden_ground DIR\n");
        return 2;
    }
    std::string dir = tool::absolute_path(argv[1]);
    if (!alpine::write_folder(dir)) {
        fprintf(stderr, "check_hidden_ground: cannot write the cut into %s\n", dir.c_str());
        return 1;
    }
    if (tool::open_program_window(&argc, argv, "check_hidden_ground", dir).empty())
        return 1;
    int failures = check_folder("the 20 km cut");
    set_exaggeration(3.0f);
    failures += check_folder("the 20 km cut three times as tall");
    return failures == 0 ? 0 : 1;
}
