// SPDX-License-Identifier: MIT
// snapshot.cpp -- renders the real scene at the start pose, filled and in wireframe, into two PNG files.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/snapshot docs [data-dir]
// writes docs/screenshot.png and docs/wireframe.png.  Without a data dir the
// sample bitmaps are written into a temporary one.  The frames are the
// program's own: init_scene, reshape_window, the steps of display_frame,
// and the F key through on_key for the wireframe.  Pixels are read back with
// glReadPixels and written by our own PNG writer (image_files/png_file).
#include "app/camera.h"
#include "app/window.h"
#include "harness/program_window.h"
#include "image_files/file_bytes.h"
#include "image_files/png_file.h"
#include "render/scene.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// the back buffer's pixels as RGB rows, top row first
std::vector<uint8_t> read_frame_rgb()
{
    const size_t row_bytes = WINDOW_WIDTH * 3;
    std::vector<uint8_t> pixels(row_bytes * WINDOW_HEIGHT);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size());
    for (int y = WINDOW_HEIGHT - 1; y >= 0; y--)  // GL's first row is the bottom one
        rgb.insert(rgb.end(), pixels.begin() + y * row_bytes, pixels.begin() + (y + 1) * row_bytes);
    return rgb;
}

// One frame of the scene as it stands, saved as out_dir/name.  This is
// display_frame with the read-back before the swap: what a buffer holds
// after a swap is up to the driver.
bool snapshot(const std::string& out_dir, const char* name)
{
    begin_frame();
    render_scene();
    const std::vector<uint8_t> rgb = read_frame_rgb();
    glutSwapBuffers();
    const std::string path = out_dir + "/" + name;
    if (!image_files::write_bytes(path, png::file(WINDOW_WIDTH, WINDOW_HEIGHT, rgb))) {
        fprintf(stderr, "snapshot: cannot write %s\n", path.c_str());
        return false;
    }
    printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: snapshot out-dir [data-dir]\n");
        return 2;
    }
    std::string out_dir = tool::absolute_path(argv[1]);
    std::string data_dir = argc > 2 ? argv[2] : "";
    if (tool::open_program_window(&argc, argv, "snapshot", data_dir).empty())
        return 1;

    if (!snapshot(out_dir, "screenshot.png"))
        return 1;
    on_key('f', 0, 0);  // wireframe, as the F key does
    if (!snapshot(out_dir, "wireframe.png"))
        return 1;
    release_textures();
    return 0;
}
