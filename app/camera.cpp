// SPDX-License-Identifier: MIT
// camera.cpp -- camera state and the input and idle callbacks.
//
// Movement is per idle pass, not per unit of time.
#include "app/camera.h"

#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"

#include "common/opengl.h"

InputState input;

Vector3 view_direction(float pitch, float yaw, float roll)
{
    return view_to_world({0.0f, 0.0f, 1.0f}, rotation_matrix(pitch, yaw, roll));
}

void step_camera(float f)
{
    Vector3 s = vec_scale(view_direction(camera.pitch, camera.yaw, camera.roll), f);
    Vector3 p = vec_add({camera.x, camera.y, camera.z}, s);
    camera.x = p.x;
    camera.y = p.y;
    camera.z = p.z;
    // whatever the pitch, the eye rides at a fixed height over the ground
    camera.y = ground_height(camera.x, camera.y, camera.z);
}

void on_key(unsigned char key, int, int)
{
    if (key == 's' || key == 'S')
        step_camera(-MOVE_STEP);
    if (key == 'f' || key == 'F')
        toggle_fill_mode();
}

void on_mouse_button(int button, int state, int x, int y)
{
    if (button == GLUT_RIGHT_BUTTON) {
        if (state == GLUT_DOWN)
            input.right_button_down = 1;
        else if (state == GLUT_UP)
            input.right_button_down = 0;
    }
    // the next drag measures from here
    input.last_mouse_x = x;
    input.last_mouse_y = y;
}

void on_mouse_drag(int x, int y)
{
    int dx = 0, dy = 0;
    if (x != input.last_mouse_x) {
        dx = x - input.last_mouse_x;
        input.last_mouse_x = x;
    }
    if (y != input.last_mouse_y) {
        dy = y - input.last_mouse_y;
        input.last_mouse_y = y;
    }
    if (dx != 0) {
        camera.yaw += dx;
        if (camera.yaw > 180.0f)
            camera.yaw -= 360.0f;
        if (camera.yaw < -180.0f)
            camera.yaw += 360.0f;
    }
    if (dy != 0) {
        // window y grows downward: dragging down looks up
        camera.pitch += dy;
        if (camera.pitch > 90.0f)
            camera.pitch = 90.0f;
        if (camera.pitch < -90.0f)
            camera.pitch = -90.0f;
    }
}

void on_idle()
{
    if (input.right_button_down != 0)
        step_camera(MOVE_STEP);
    glutPostRedisplay();
}
