// SPDX-License-Identifier: MIT
// snapshot.cpp -- renders the real scene at the start pose, filled and in wireframe, into two PNG files.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/snapshot docs [data-dir]
// writes docs/screenshot.png and docs/wireframe.png.  Without a data dir the
// sample bitmaps are written into a temporary one.  The frames are the
// program's own: init_scene, reshape_window, the steps of display_frame,
// and the F key through on_key for the wireframe.  Pixels are read back with
// glReadPixels and handed to ImageMagick's convert as a PPM stream; when
// convert is missing the PPM is kept instead.
#include "app/camera.h"
#include "app/window.h"
#include "render/scene.h"
#include "tools/program_window.h"

#include <GL/freeglut.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

// the back buffer as a binary PPM image, top row first
std::vector<unsigned char> read_frame_ppm()
{
    std::vector<unsigned char> pixels(WINDOW_WIDTH * WINDOW_HEIGHT * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    std::string header = "P6\n" + std::to_string(WINDOW_WIDTH) + " " + std::to_string(WINDOW_HEIGHT) + "\n255\n";
    std::vector<unsigned char> ppm(header.begin(), header.end());
    for (int y = WINDOW_HEIGHT - 1; y >= 0; y--)  // GL's first row is the bottom one
        ppm.insert(ppm.end(), pixels.begin() + y * WINDOW_WIDTH * 3,
                   pixels.begin() + (y + 1) * WINDOW_WIDTH * 3);
    return ppm;
}

bool write_bytes(FILE* f, const std::vector<unsigned char>& bytes)
{
    return fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// the PPM as png_path through ImageMagick's convert, started without a
// shell so that no character of the path can change the command; the
// png: prefix keeps convert from taking part of the name for a format
bool convert_to_png(const std::vector<unsigned char>& ppm, const std::string& png_path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string out = "png:" + png_path;
    // -strip: no time stamps, so the same frame gives the same file
    const char* args[] = {"convert", "ppm:-", "-strip", out.c_str(), nullptr};
    pid_t pid;
    int spawned = posix_spawnp(&pid, "convert", &actions, nullptr, (char* const*)args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);  // a convert that dies early must not kill us
    FILE* pipe_in = fdopen(fds[1], "wb");
    bool ok = pipe_in && write_bytes(pipe_in, ppm);
    if (pipe_in)
        ok = fclose(pipe_in) == 0 && ok;
    else
        close(fds[1]);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
}

// png_path through convert, or png_path with ".ppm" in place of ".png"
// when convert cannot be run; returns the file written, empty on failure
std::string save_image(const std::vector<unsigned char>& ppm, const std::string& png_path)
{
    if (convert_to_png(ppm, png_path))
        return png_path;
    std::string ppm_path = png_path.substr(0, png_path.size() - 4) + ".ppm";
    FILE* f = fopen(ppm_path.c_str(), "wb");
    if (!f)
        return "";
    bool ok = write_bytes(f, ppm);
    return fclose(f) == 0 && ok ? ppm_path : "";
}

// One frame of the scene as it stands, saved as out_dir/name.  This is
// display_frame with the read-back before the swap: what a buffer holds
// after a swap is up to the driver.
bool snapshot(const std::string& out_dir, const char* name)
{
    begin_frame();
    render_scene();
    std::vector<unsigned char> ppm = read_frame_ppm();
    glutSwapBuffers();
    std::string written = save_image(ppm, out_dir + "/" + name);
    if (written.empty()) {
        fprintf(stderr, "snapshot: cannot write %s/%s\n", out_dir.c_str(), name);
        return false;
    }
    printf("%s\n", written.c_str());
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
