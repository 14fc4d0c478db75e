// SPDX-License-Identifier: MIT
// scale.cpp -- the place file and full-precision heights taken in, and the world heights scaled from them.
#include "terrain/scale.h"

#include "terrain/extra_files.h"
#include "terrain/terrain.h"

#include <cstdint>

PlaceFile place;
double vertex_metres[GRID_VERTS * GRID_VERTS];
float exaggeration = EXAGGERATION_DEFAULT;

namespace {

// the full-precision values, before they become metres
uint16_t heights_values[GRID_VERTS * GRID_VERTS];

// the world units of one metre at the place's scale and the exaggeration
double units_per_metre()
{
    return exaggeration / ((place.metres_per_unit_x + place.metres_per_unit_z) / 2.0);
}

// vertex_metres from the full-precision file when it is named and whole, else from the bytes
void fill_vertex_metres()
{
    if (place.has_heights_file && read_heights_file(HEIGHTS_FILE_NAME, heights_values)) {
        for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
            vertex_metres[k] = place.heights_base_m + heights_values[k] * place.heights_step_m;
        return;
    }
    for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
        vertex_metres[k] = place.height_base_m + height_map[k] * place.height_step_m;
}

}  // namespace

bool exaggeration_allowed(double x) { return x >= EXAGGERATION_MIN && x <= EXAGGERATION_MAX; }

void read_folder_extras()
{
    has_file_colors = false;
    read_color_file(COLORS_FILE_NAME);
    place = read_place_file(PLACE_FILE_NAME);
    heights_scaled = place.present;
    if (place.present)
        fill_vertex_metres();
    // a folder read after another (the page's restart) has the usual sea unless its place file says otherwise
    water_shown = true;
    water_level = WATER_LEVEL;
}

void scale_vertex_heights()
{
    if (!heights_scaled)
        return;
    double k_units = units_per_metre();
    for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
        vertex_heights[k] = (float)((vertex_metres[k] - place.height_base_m) * k_units);
    water_shown = place.has_sea_level;
    water_level = water_shown ? (float)((place.sea_level_m - place.height_base_m) * k_units) : 0.0f;
}
