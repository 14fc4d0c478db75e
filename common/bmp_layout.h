// SPDX-License-Identifier: MIT
// bmp_layout.h -- the byte layout of the three input files, and their names.
//
// The program reads its bitmaps by this fixed layout without looking at
// their headers; the sample generator, the importer and its checker write
// and judge files against the same figures.  Only constants live here,
// and nothing of ours is included, so any tool can share them.
#pragma once

// the files, read from the working directory
constexpr char HEIGHT_FILE_NAME[] = "heightmap.bmp";
constexpr char WAVES_FILE_NAME[] = "waves.bmp";
constexpr char GROUND_FILE_NAME[] = "ground.bmp";

// a plain 24-bit bitmap: 14-byte file header, 40-byte information header
// (the one image tools call BMP3), no colour table, pixels from byte 54
constexpr int BMP_FILE_HEADER_BYTES = 14;
constexpr int BMP_INFO_HEADER_BYTES = 40;
constexpr int BMP_HEADER_BYTES = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES;  // skipped unread
constexpr int BMP_BYTES_PER_PIXEL = 3;  // blue, green, red

// bytes of one stored row: pixels padded to a multiple of 4
constexpr int bmp_row_bytes(int width) { return (width * BMP_BYTES_PER_PIXEL + 3) & ~3; }
// bytes of a whole file of this layout
constexpr long bmp_file_bytes(int width, int height)
{
    return BMP_HEADER_BYTES + (long)bmp_row_bytes(width) * height;
}

// "heightmap.bmp": 257 x 257; the blue byte of each pixel is a height
constexpr int HEIGHT_FILE_SIDE = 257;
constexpr int HEIGHT_ROW_BYTES = bmp_row_bytes(HEIGHT_FILE_SIDE);  // 771 + 1 fill
constexpr int HEIGHT_ROW_FILL = HEIGHT_ROW_BYTES - HEIGHT_FILE_SIDE * BMP_BYTES_PER_PIXEL;
constexpr long HEIGHT_FILE_BYTES = bmp_file_bytes(HEIGHT_FILE_SIDE, HEIGHT_FILE_SIDE);

// "waves.bmp" and "ground.bmp": 128 x 128 texels, rows without fill
constexpr int FILE_TEXTURE_SIZE = 128;
constexpr int TEXTURE_ROW_BYTES = bmp_row_bytes(FILE_TEXTURE_SIZE);
constexpr long TEXTURE_FILE_BYTES = bmp_file_bytes(FILE_TEXTURE_SIZE, FILE_TEXTURE_SIZE);

static_assert(HEIGHT_ROW_BYTES == 772 && HEIGHT_ROW_FILL == 1, "height rows are 771 bytes and one fill byte");
static_assert(HEIGHT_FILE_BYTES == 198458, "the height file is 198,458 bytes");
static_assert(TEXTURE_ROW_BYTES == 384 && TEXTURE_FILE_BYTES == 49206, "texture files are 49,206 bytes");
