// SPDX-License-Identifier: MIT
// scene_internal.h -- the two halves of draw_terrain, for the tools that measure or replace its surface.
#pragma once

// every visible root, column by column, with its refined descendants
void draw_visible_roots();

// surface() under the terrain's state: fog on, white, TEX_TERRAIN bound;
// fog off again afterwards (draw_terrain passes draw_visible_roots)
void terrain_pass(void (*surface)());
