// SPDX-License-Identifier: MIT
// main.cpp -- Orvanel: a real-time terrain fly-over in one GLUT window.
//
// Answers --help and --version without opening anything; otherwise prints
// the banner, opens the window, prepares the scene and hands control to the
// GLUT loop, which redraws continuously.  Every other argument goes to GLUT.
#include "app/camera.h"
#include "app/window.h"

#include "common/opengl.h"
#include "orvanel_version.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: orvanel [GLUT options...]\n"
    "       orvanel --help | -h | --version\n"
    "\n"
    "Flies over the terrain of heightmap.bmp, with the water texture waves.bmp and\n"
    "ground.bmp, all read from the working directory; a missing or malformed file\n"
    "is drawn as it is (orvanel-import --check DIR says what is wrong with one).\n"
    "Options other than these go to GLUT, e.g. -display :1 or -geometry 800x600.\n"
    "There is no quit key: close the window to end the program.\n"
    "\n"
    "Exit status: 0; GLUT ends the program with 1 when it cannot open its window.\n";

// the first of --help, -h, --version among the arguments, or nullptr
const char* info_request(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h") || !strcmp(argv[i], "--version"))
            return argv[i];
    }
    return nullptr;
}

// the controls, on screen before the window opens
void print_banner()
{
    printf("ORVANEL DEMO\n\n");
    printf("Controls:\n\n");
    printf("Left mouse button - mouse movements change view\n");
    printf("Right mouse button - move forward\n");
    printf("S - move backward\n");
    printf("F - toggle fill mode\n");
    fflush(stdout);  // even through a pipe
}

}  // namespace

// --help or --version, else the banner, the window, the scene and the GLUT loop
int main(int argc, char** argv)
{
    if (const char* request = info_request(argc, argv)) {
        fputs(strcmp(request, "--version") ? kUsage : "orvanel " ORVANEL_VERSION "\n", stdout);
        return 0;
    }
    print_banner();

    glutInit(&argc, argv);
    open_window();
    init_scene();

    glutDisplayFunc(display_frame);
    glutReshapeFunc(reshape_window);
    glutKeyboardFunc(on_key);
    glutMouseFunc(on_mouse_button);
    glutMotionFunc(on_mouse_drag);
    glutIdleFunc(on_idle);
    glutMainLoop();

    // only reached with a GLUT whose main loop returns
    release_textures();
    return 0;
}
