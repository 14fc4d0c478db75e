// SPDX-License-Identifier: MIT
// camera.h -- the camera's controls: mouse look, flying, stepping back, wireframe.
//
// Owns camera (declared in common/shared.h) and input.
#pragma once

#include "math/vecmath.h"

constexpr float MOVE_STEP = 2.0f;  // length of one step along the view direction

struct InputState {
    int right_button_down;  // 1 while the right button is held
    int last_mouse_x;       // pointer at the last button event or drag, window pixels
    int last_mouse_y;       // (y grows downward)
};

extern InputState input;

// unit forward vector in the grid frame; roll has no effect.  Pitch
// comes first, as in rotation_matrix; apply_view_transform (app/window.h)
// takes yaw first.
Vector3 view_direction(float pitch, float yaw, float roll);

// move the camera f units along its view direction and put it back on the ground
void step_camera(float f);

// GLUT keyboard callback: S steps back, F toggles wireframe
void on_key(unsigned char key, int x, int y);
// GLUT mouse callback: tracks the right button and the pointer
void on_mouse_button(int button, int state, int x, int y);
// GLUT motion callback: one degree of yaw or pitch per pixel dragged
void on_mouse_drag(int x, int y);
// GLUT idle callback: fly while the right button is held, then redraw
void on_idle();
