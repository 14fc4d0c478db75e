// SPDX-License-Identifier: MIT
// scale.cpp -- the place file and full-precision heights taken in, and the world heights scaled from them.
#include "terrain/scale.h"

#include "terrain/extra_files.h"
#include "terrain/terrain.h"

#include <cstdint>
#include <cstdio>

PlaceFile place;
double vertex_metres[GRID_VERTS * GRID_VERTS];
float exaggeration = EXAGGERATION_DEFAULT;

namespace {

// the full-precision values, before they become metres
uint16_t heights_values[GRID_VERTS * GRID_VERTS];

// the path of a file beside the height file, made by beside()
char path_buffer[4096];

// name in the folder of height_file_name, in path_buffer; nullptr when it does not fit
const char* beside(const char* height_file_name, const char* name)
{
    size_t folder = 0;  // the length of the folder part, its last separator included
    for (size_t k = 0; height_file_name[k]; k++)
        if (height_file_name[k] == '/' || height_file_name[k] == '\\')
            folder = k + 1;
    int n = snprintf(path_buffer, sizeof path_buffer, "%.*s%s", (int)folder, height_file_name, name);
    return n >= 0 && (size_t)n < sizeof path_buffer ? path_buffer : nullptr;
}

// the world units of one metre at the place's scale and the exaggeration
double units_per_metre()
{
    return exaggeration / ((place.metres_per_unit_x + place.metres_per_unit_z) / 2.0);
}

// vertex_metres from the full-precision file when it is named and whole, else from the bytes
void fill_vertex_metres(const char* heights_path)
{
    if (place.has_heights_file && heights_path && read_heights_file(heights_path, heights_values)) {
        for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
            vertex_metres[k] = place.heights_base_m + heights_values[k] * place.heights_step_m;
        return;
    }
    for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
        vertex_metres[k] = place.height_base_m + height_map[k] * place.height_step_m;
}

}  // namespace

bool exaggeration_allowed(double x) { return x >= EXAGGERATION_MIN && x <= EXAGGERATION_MAX; }

void read_folder_extras(const char* height_file_name)
{
    has_file_colors = false;
    if (const char* colors = beside(height_file_name, COLORS_FILE_NAME))
        read_color_file(colors);
    const char* place_path = beside(height_file_name, PLACE_FILE_NAME);
    place = place_path ? read_place_file(place_path) : PlaceFile{};
    heights_scaled = place.present;
    // a folder loaded after one without a sea has its water again
    water_level = WATER_LEVEL;
    water_shown = true;
    if (place.present)
        fill_vertex_metres(beside(height_file_name, HEIGHTS_FILE_NAME));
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
