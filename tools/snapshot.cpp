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
#include "common/shared.h"
#include "render/scene.h"
#include "tools/sample_terrain.h"

#include <GL/freeglut.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int WINDOW_W = 640, WINDOW_H = 480;

void no_display() {}

// the back buffer as a binary PPM image, top row first
std::vector<unsigned char> read_frame_ppm()
{
    std::vector<unsigned char> pixels(WINDOW_W * WINDOW_H * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WINDOW_W, WINDOW_H, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    std::string header = "P6\n" + std::to_string(WINDOW_W) + " " + std::to_string(WINDOW_H) + "\n255\n";
    std::vector<unsigned char> ppm(header.begin(), header.end());
    for (int y = WINDOW_H - 1; y >= 0; y--)  // GL's first row is the bottom one
        ppm.insert(ppm.end(), pixels.begin() + y * WINDOW_W * 3,
                   pixels.begin() + (y + 1) * WINDOW_W * 3);
    return ppm;
}

bool write_bytes(FILE* f, const std::vector<unsigned char>& bytes)
{
    return fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// png_path through convert, or png_path with ".ppm" in place of ".png"
// when convert cannot be run; returns the file written, empty on failure
std::string save_image(const std::vector<unsigned char>& ppm, const std::string& png_path)
{
    if (system("command -v convert >/dev/null 2>&1") == 0) {
        // -strip: no time stamps, so the same frame gives the same file
        std::string cmd = "convert ppm:- -strip '" + png_path + "'";
        FILE* pipe = popen(cmd.c_str(), "w");
        if (pipe) {
            bool ok = write_bytes(pipe, ppm);
            if (pclose(pipe) == 0 && ok)
                return png_path;
        }
    }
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
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    apply_view_transform(camera.x, camera.y, camera.z, camera.yaw, camera.pitch);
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

// an absolute path, so that it still holds after chdir
std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: snapshot out-dir [data-dir]\n");
        return 2;
    }
    std::string out_dir = absolute(argv[1]);
    std::string data_dir;
    if (argc > 2) {
        data_dir = argv[2];
    } else {
        char tmpl[] = "/tmp/orvanel_snapshot_XXXXXX";
        if (!mkdtemp(tmpl) || !sample::write_sample_files(tmpl)) {
            fprintf(stderr, "snapshot: cannot write the sample data\n");
            return 1;
        }
        data_dir = tmpl;
    }

    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WINDOW_W, WINDOW_H);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("OpenGL Demo - Orvanel");
    glutDisplayFunc(no_display);
    glutReshapeFunc(reshape_window);
    for (int k = 0; k < 50; k++) {  // let the window map and settle
        glutMainLoopEvent();
        usleep(10000);
    }

    if (chdir(data_dir.c_str()) != 0) {
        fprintf(stderr, "snapshot: cannot enter %s\n", data_dir.c_str());
        return 1;
    }
    init_scene();
    reshape_window(WINDOW_W, WINDOW_H);

    if (!snapshot(out_dir, "screenshot.png"))
        return 1;
    on_key('f', 0, 0);  // wireframe, as the F key does
    if (!snapshot(out_dir, "wireframe.png"))
        return 1;
    release_textures();
    return 0;
}
