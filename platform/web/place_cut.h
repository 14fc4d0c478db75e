// SPDX-License-Identifier: MIT
// place_cut.h -- a place cut in the page: the pyramid's PNG tiles decoded, laid in one window, and warped onto the vertices as the importer's warp does.
//
// The importer reads the tiles with GDAL and warps them with it; the page
// has no GDAL, so these do the same steps the same way: the PNG's row
// filters undone (the browser inflates the stream: DecompressionStream),
// the colours decoded to metres (place::pyramid_metres), the tiles laid
// in one window of the world's pixels, the one the cells reach (the
// importer's mosaic holds every tile; the page keeps what the warp reads,
// a megabyte or so), a missing tile 0 m, and each vertex's cell sampled
// with GDAL's exact-transform warp kernels: the area-weighted average of
// the source pixels under the cell's corners where the pixels are finer
// than the cell, else bilinear at its centre.
#pragma once

#include "importer/core/placement.h"
#include "importer/core/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace web {

// what a PNG's header says of its pixels
struct PngHeader {
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = 0;  // 2 RGB, 6 RGBA (the only kinds taken)
    int interlace = 0;
};

// The header of the PNG file png and its zlib stream (its IDAT chunks
// joined); false with what is wrong, in words.
bool png_stream(const uint8_t* png, size_t size, PngHeader& header, std::vector<uint8_t>& stream,
                std::string& problem);

// The 8-bit RGB pixels (rows top down) of an inflated stream of a PNG of
// this header, its row filters undone; false with what is wrong.
bool png_pixels(const PngHeader& header, const uint8_t* inflated, size_t size, std::vector<uint8_t>& rgb,
                std::string& problem);

// The pyramid's pixels under a place's cells, in metres, row 0 north:
// the window of the world's pixels (at one zoom) that the cells' corners
// and centres reach, and a little more; a pixel no tile was put into is 0 m.
struct Mosaic {
    int zoom = 0;
    long left = 0;  // the window's top-left pixel in the world's pixels at the zoom (x as placed, may run past the world)
    long top = 0;
    int width = 0;
    int height = 0;
    std::vector<float> metres;  // width x height
};

// the window of the square's cells at zoom z, every pixel 0 m
Mosaic mosaic_for(const place::Square& square, int zoom);

// tile (x, y) as placed, from its PYRAMID_TILE-square RGB pixels, into the window where they meet
void put_tile(Mosaic& mosaic, int x, int y, const std::vector<uint8_t>& rgb);

// The square's GRID_SIDE x GRID_SIDE vertices (row 0 north) sampled from
// the mosaic; resampling is place::resampling_for's word.
importer::Grid warp_to_vertices(const Mosaic& mosaic, const place::Square& square, const std::string& resampling);

// A cut of the square from source (a name of the source table) as the
// importer writes it: the heights mapped as a cut is, and heightmap.bmp,
// place.txt, heights.pgm and colors.bmp (the altitude tint: the page
// reads no land cover) into files, through the importer's own functions.
importer::ImportResult cut_files(const importer::Grid& field, const place::Square& square, const std::string& source,
                                 importer::FileList& files);

}  // namespace web
