// window.h -- scene set-up, the display and reshape callbacks, the view transform.
//
// Owns the texture names (declared in common/shared.h) and fill_mode.
#pragma once

extern int fill_mode;  // 1 filled (start), 0 wireframe; only on_key changes it

// camera start, texture names, input files, ground height, fixed GL state
void init_scene();

// GLUT display callback: clear, view transform, scene, swap
void display_frame();

// GLUT reshape callback: viewport and perspective projection
void reshape_window(int width, int height);

// multiply the current matrix by the camera's view transform
// (x, y, z in the grid frame; z is the column)
void apply_view_transform(float x, float y, float z, float yaw, float pitch);

// delete the three texture names
void release_textures();
