// SPDX-License-Identifier: MIT
// gif_file.h -- an animated GIF written frame by frame: one palette, no dithering, a loop.
//
// The palette is made once from a sample of the film's frames; every frame
// then takes each pixel's nearest palette colour, so flat and slowly
// shaded areas such as the sky stay flat.  A frame after the first stores
// only the box of pixels that changed, the unchanged ones in it
// transparent.  The same frames give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int GIF_COLORS = 255;       // palette entries; entry 255 is transparent
constexpr int GIF_TRANSPARENT = 255;

struct GifPalette {
    uint8_t rgb[256][3];
    int count;
};

// the palette of at most GIF_COLORS colours for pixels (RGB triples)
GifPalette make_gif_palette(const std::vector<uint8_t>& rgb);

// Starts writing path: width x height, looping, with the palette.  False
// (nothing left open) when the file cannot be made.
bool gif_begin(const std::string& path, int width, int height, const GifPalette& palette);

// one frame (RGB rows, top row first) shown for delay hundredths of a second
bool gif_frame(const uint8_t* rgb, int delay);

// ends and closes the file; false when it could not be written whole
bool gif_end();

// the frame delays of a film of fps frames a second, in hundredths: frame
// k's delay so that the first k frames last as close to k / fps as they can
int gif_delay(int frame, int fps);
