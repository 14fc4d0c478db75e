// SPDX-License-Identifier: MIT
// prepare.h -- the order of the terrain's one-time preparation.
#pragma once

// the preparation of a freshly read height_map, in its fixed order:
// shore, colours, lighting, the baked texture, the scales, the pyramid
void prepare_terrain();
