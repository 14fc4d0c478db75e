// SPDX-License-Identifier: MIT
// record.h -- recording a film: the frames the program draws along the path, read back and written.
#pragma once

#include "film/options.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int PALETTE_SAMPLE_FRAMES = 12;  // a GIF's palette comes from this many frames spread over the film
constexpr int PROGRESS_STEPS = 10;         // lines of progress when stderr is no terminal

// Can the film be made here (ffmpeg for an MP4, a new or empty folder for
// PNG frames, a build that records at all)?  "" or what stands in the way.
std::string check_film_output(const FilmRequest& film);

// The film: resizes the window to the film's size, draws every frame as
// the display callback does, reads it back before the swap and writes it;
// stops cleanly on SIGINT or SIGTERM, leaving nothing.  The exit status.
int record_film(const FilmRequest& film);

// the film's size when none is asked for: the window's
void film_size(const FilmRequest& film, int* width, int* height);

// the frame at path frame `frame` of `frames` drawn as the display callback
// draws it, read back before the swap into bgra (GL's rows, bottom first)
void draw_and_read(int frame, int frames, bool show_track, int width, int height, std::vector<uint8_t>& bgra);

// GL's BGRA rows (bottom first) as RGB rows, top first
void bgra_to_rgb(const std::vector<uint8_t>& bgra, int width, int height, std::vector<uint8_t>& rgb);
