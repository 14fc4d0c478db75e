// SPDX-License-Identifier: MIT
// outputs.h -- where a film's frames go: a GIF, an MP4 made by ffmpeg, a folder of PNG frames.
//
// Everything is written to a temporary beside the output, which becomes
// the output only once it is whole (output_end); output_abort removes it.
#pragma once

#include "film/gif_file.h"
#include "film/options.h"

#include <cstdint>
#include <string>
#include <vector>

// the temporary that becomes out: a hidden name beside it, with this process's id
std::string temporary_beside(const std::string& out, FilmOutput output);

// is an ffmpeg program on the PATH?
bool ffmpeg_installed();

// Starts the output of film into its temporary: width x height at film.fps
// (the palette is the GIF's).  "" or what went wrong.
std::string output_begin(const FilmRequest& film, int width, int height, const GifPalette& palette);

// frame number `index` (RGB rows, top row first); "" or what went wrong
std::string output_frame(const std::vector<uint8_t>& rgb, int index);

// finishes the output and puts it in place; "" or what went wrong (nothing left then)
std::string output_end();

// ends the output unfinished and removes its temporary
void output_abort();
