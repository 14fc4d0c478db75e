// SPDX-License-Identifier: MIT
// scene.h -- one frame: the level-of-detail pipeline, then sky, terrain and water.
#pragma once

constexpr float SKY_CENTER[3] = {128.0f, -100.0f, -128.0f};  // world position of the dome
constexpr float SKY_RADIUS = 300.0f;
constexpr int SKY_STEP_DEG = 30;  // 3 bands down to the horizon, 12 segments round
constexpr float WATER_TEX_REPEAT = 25.6f;  // the wave texture every 10 units

// run the frame's pipeline and draw everything: update_lod, the sky
// dome, draw_terrain, draw_water_pass; returns with fog and blending
// off, texturing on
void render_scene();

// the frame's level-of-detail pipeline: view offsets and visibility,
// then refinement, then (for a folder with a place file) the ground that
// nearer ground hides left out; leaves every node's flags decided for this frame
void update_lod();

// the terrain pass: every visible node's fans under fog, white, with
// TEX_TERRAIN bound; fog off again afterwards
void draw_terrain();

// the sky dome, untextured and coloured per vertex
void draw_sky_dome();

// the water plane at water_level with TEX_WAVES, blended over what is
// drawn; leaves blending off and TEX_WAVES bound.  Nothing at all where
// the place has no sea (water_shown false).
void draw_water_pass();
