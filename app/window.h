// SPDX-License-Identifier: MIT
// window.h -- scene set-up, the display and reshape callbacks, the view transform.
//
// Owns the texture names and fill_mode (both declared in common/shared.h).
#pragma once


// the window's size at start, in pixels
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;

// the program's window: double-buffered RGB with depth, WINDOW_WIDTH x
// WINDOW_HEIGHT at (100, 100), titled "OpenGL Demo - Orvanel"; needs
// glutInit first
void open_window();

// camera start, texture names, input files, ground height, fixed GL state;
// hands terrain_rescaled (terrain/prepare.h) the camera's ground following
void init_scene();

// GLUT display callback: begin_frame, render_scene, swap
void display_frame();

// open a frame: clear colour and depth, load the camera's view transform
void begin_frame();

// switch between filled polygons and wireframe (the F key)
void toggle_fill_mode();

// GLUT reshape callback: viewport and perspective projection
void reshape_window(int width, int height);

// multiply the current matrix by the camera's view transform
// (x, y, z in the grid frame; z is the column).  Mind the order: yaw
// before pitch here, while view_direction (app/camera.h) and
// rotation_matrix take pitch first; both orders are fixed, and floats
// swapped by mistake still compile.
void apply_view_transform(float x, float y, float z, float yaw, float pitch);

// delete the three texture names
void release_textures();
