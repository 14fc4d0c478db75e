// SPDX-License-Identifier: MIT
// bitmap.cpp -- byte-wise bitmap readers.
#include "terrain/bitmap.h"

#include "terrain/prepare.h"
#include "terrain/scale.h"
#include "terrain/terrain.h"
#include "terrain/texture.h"

#include "common/opengl.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

// the file opened for reading, or nullptr when there is none to read.  A
// folder of that name counts as none: Windows cannot open one, and Linux
// would hand over an empty stream whose every read fails.  (stat, not
// std::filesystem: every C library here has it, and the latter would
// add a megabyte to a static Windows program.)
static FILE* open_bitmap(const char* file_name)
{
    struct stat st;
    if (stat(file_name, &st) == 0 && S_ISDIR(st.st_mode))
        return nullptr;
    return fopen(file_name, "rb");
}

// skip the header, stopping early at end of file
static void skip_header(FILE* f)
{
    for (int n = 0; n < BMP_HEADER_BYTES && !feof(f); n++)
        fgetc(f);
}

void load_texture_bmp(const char* file_name, int slot)
{
    FILE* f = open_bitmap(file_name);
    if (!f)
        return;
    skip_header(f);

    std::vector<unsigned char> texels(FILE_TEXTURE_SIZE * FILE_TEXTURE_SIZE * 3);
    // one holder for all pixels: after end of file every later texel
    // repeats what the last read left here (bytes never read stay 0)
    unsigned char holder[3] = {0, 0, 0};
    unsigned char* out = texels.data();
    for (int row = 0; row < FILE_TEXTURE_SIZE; row++) {
        for (int n = 0; n < FILE_TEXTURE_SIZE; n++) {
            for (int b = 0; b < 3 && !feof(f); b++)
                holder[b] = (unsigned char)fgetc(f);  // EOF lands as 255
            *out++ = holder[2];
            *out++ = holder[1];
            *out++ = holder[0];
        }
    }
    fclose(f);

    upload_texture(textures[slot], GL_REPEAT, FILE_TEXTURE_SIZE, texels.data());
}

bool read_height_file(const char* file_name)
{
    FILE* f = open_bitmap(file_name);
    if (!f)
        return false;
    skip_header(f);

    // file row i holds grid column i: the field is stored transposed.
    // No end-of-file test: a short file reads as 255 from there on.
    for (int i = 0; i < GRID_VERTS; i++) {
        for (int n = 0; n < GRID_VERTS; n++) {
            height_map[n * GRID_VERTS + i] = (unsigned char)fgetc(f);
            fgetc(f);
            fgetc(f);
        }
        for (int k = 0; k < HEIGHT_ROW_FILL; k++)
            fgetc(f);
    }
    fclose(f);
    return true;
}

void load_terrain(const char* file_name)
{
    if (!read_height_file(file_name))
        return;
    read_folder_extras(file_name);
    prepare_terrain();
}
