// SPDX-License-Identifier: MIT
// prepare.h -- the order of the terrain's one-time preparation.
#pragma once

// the preparation of a freshly read height_map, in its fixed order:
// shore, colours, lighting, the baked texture, the scales, the pyramid.
// With a place file (heights_scaled) the world heights are scaled from
// the metres first and conditioned in place of the bytes, so it may run
// again (set_exaggeration) to the same bytes.
void prepare_terrain();

// called after set_exaggeration has re-prepared the terrain, to put the
// camera back on the ground; nullptr: nothing is called
extern void (*terrain_rescaled)();

// take x as the exaggeration (ignored unless exaggeration_allowed,
// terrain/scale.h) and, where a place file was loaded, re-scale and
// re-prepare the terrain at once, without reading any file, then call
// terrain_rescaled.  Before the terrain is loaded it is only kept.
void set_exaggeration(float x);
