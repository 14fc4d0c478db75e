// SPDX-License-Identifier: MIT
// track_line.h -- the folder's track drawn as a line over the terrain (--show-track).
//
// Owns the line's own copy of the track, so that a film may follow other
// keys while the line is drawn.
#pragma once

#include "film/path.h"

constexpr float TRACK_LINE_LIFT = 0.35f;  // above the ground, world units: clear of the terrain's triangles
constexpr float TRACK_LINE_STEP = 1.0f;   // the line bends with the ground every grid unit
constexpr float TRACK_LINE_WIDTH = 3.0f;  // pixels
constexpr float TRACK_LINE_COLOR[3] = {1.0f, 0.25f, 0.1f};

// the track points of the path in use become the line's
void keep_track_line();

// the ground's height under (x, z) of the grid frame, world units
float ground_surface(float x, float z);

// draws the kept track as a line strip over the ground, after the scene
void draw_track_line();

// the frame with the track: begin_frame, render_scene, the line, swap
void display_frame_with_track();
