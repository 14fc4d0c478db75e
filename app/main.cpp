// SPDX-License-Identifier: MIT
// main.cpp -- Orvanel: a real-time terrain fly-over in one GLUT window.
//
// Prints the banner, opens the window, prepares the scene and hands
// control to the GLUT loop, which redraws continuously.
#include "app/camera.h"
#include "app/window.h"

#include "common/opengl.h"

#include <cstdio>

int main(int argc, char** argv)
{
    printf("ORVANEL DEMO\n\n");
    printf("Controls:\n\n");
    printf("Left mouse button - mouse movements change view\n");
    printf("Right mouse button - move forward\n");
    printf("S - move backward\n");
    printf("F - toggle fill mode\n");
    fflush(stdout);  // on screen before the window opens, even through a pipe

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
