// SPDX-License-Identifier: MIT
// extra_files.cpp -- heights.pgm and colors.bmp read byte by byte, judged whole, then taken.
#include "terrain/extra_files.h"

#include "common/bmp_layout.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

unsigned char file_colors[GRID_VERTS * GRID_VERTS * 3];
bool has_file_colors;

namespace {

// the values of the file being read, before they are judged
uint16_t heights_scratch[GRID_VERTS * GRID_VERTS];
// the colour file's bytes, before they are judged
unsigned char color_scratch[HEIGHT_FILE_BYTES];

// the file opened for reading, or nullptr for none or a folder
FILE* open_file(const char* file_name)
{
    struct stat st;
    if (stat(file_name, &st) == 0 && S_ISDIR(st.st_mode))
        return nullptr;
    return fopen(file_name, "rb");
}

// the next header number of a PGM, after white space and # comments; -1 when there is none
long pgm_number(FILE* f)
{
    int c = fgetc(f);
    for (;;) {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = fgetc(f);
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            c = fgetc(f);
        else
            break;
    }
    long n = -1;
    for (int digits = 0; c >= '0' && c <= '9' && digits < 9; digits++, c = fgetc(f))
        n = (n < 0 ? 0 : n * 10) + (c - '0');
    // one white space byte ends the number (and, after maxval, the header)
    return (c == ' ' || c == '\t' || c == '\r' || c == '\n') ? n : -1;
}

// is what follows the header of a 257 x 257 16-bit PGM?
bool pgm_header_fits(FILE* f)
{
    if (fgetc(f) != 'P' || fgetc(f) != '5')
        return false;
    long width = pgm_number(f), height = pgm_number(f), maxval = pgm_number(f);
    return width == GRID_VERTS && height == GRID_VERTS && maxval == HEIGHTS_FILE_MAXVAL;
}

// every value of the picture into heights_scratch by vertex; false when the file is cut short or runs on
bool read_pgm_values(FILE* f)
{
    for (int line = 0; line < GRID_VERTS; line++) {
        for (int x = 0; x < GRID_VERTS; x++) {
            int hi = fgetc(f), lo = fgetc(f);
            if (lo == EOF)
                return false;
            // image column x is the row, line 256 - col from the top
            heights_scratch[x * GRID_VERTS + (GRID_CELLS - line)] = (uint16_t)(hi << 8 | lo);
        }
    }
    return fgetc(f) == EOF;
}

// the little-endian 16-bit figure at p of the bitmap header
long le16(const unsigned char* p) { return p[0] | p[1] << 8; }
// the little-endian 32-bit figure at p, unsigned: a top-down bitmap's
// negative height reads as a figure past 2^31, which fits nothing
long le32(const unsigned char* p)
{
    return (long)((unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
                  (unsigned long)p[3] << 24);
}

// does the header in color_scratch describe the heightmap.bmp layout?
bool color_header_fits()
{
    const unsigned char* h = color_scratch;
    return h[0] == 'B' && h[1] == 'M' && le32(h + 10) == BMP_HEADER_BYTES && le32(h + 14) == BMP_INFO_HEADER_BYTES &&
           le32(h + 18) == HEIGHT_FILE_SIDE && le32(h + 22) == HEIGHT_FILE_SIDE && le16(h + 26) == 1 &&
           le16(h + 28) == 8 * BMP_BYTES_PER_PIXEL && le32(h + 30) == 0;
}

}  // namespace

bool read_heights_file(const char* file_name, uint16_t* values)
{
    FILE* f = open_file(file_name);
    if (!f)
        return false;
    bool whole = pgm_header_fits(f) && read_pgm_values(f);
    fclose(f);
    if (whole)
        memcpy(values, heights_scratch, sizeof heights_scratch);
    return whole;
}

bool read_color_file(const char* file_name)
{
    FILE* f = open_file(file_name);
    if (!f)
        return false;
    long n = 0;
    for (int c; n <= HEIGHT_FILE_BYTES && (c = fgetc(f)) != EOF; n++)
        if (n < HEIGHT_FILE_BYTES)
            color_scratch[n] = (unsigned char)c;
    fclose(f);
    if (n != HEIGHT_FILE_BYTES || !color_header_fits())
        return false;
    // file row i holds column i, pixel n of it row n: blue, green, red
    for (int i = 0; i < GRID_VERTS; i++) {
        const unsigned char* px = color_scratch + BMP_HEADER_BYTES + (long)i * HEIGHT_ROW_BYTES;
        for (int r = 0; r < GRID_VERTS; r++, px += BMP_BYTES_PER_PIXEL) {
            unsigned char* out = &file_colors[(r * GRID_VERTS + i) * 3];
            out[0] = px[2];
            out[1] = px[1];
            out[2] = px[0];
        }
    }
    has_file_colors = true;
    return true;
}
