// SPDX-License-Identifier: MIT
// folder_files.h -- the names of the optional files an imported folder may carry beside the three.
//
// The importer writes them, the program reads them where present; a
// folder without them draws as the three files alone.  Only constants
// live here, and nothing of ours is included, so any tool can share them.
#pragma once

// where the terrain lies and how big it is: "key = value" lines
constexpr char PLACE_FILE_NAME[] = "place.txt";
// the full-precision heights: binary 16-bit greyscale, 257 x 257
constexpr char HEIGHTS_FILE_NAME[] = "heights.pgm";
// the ground's colour at every vertex: 24-bit bitmap, 257 x 257
constexpr char COLORS_FILE_NAME[] = "colors.bmp";
// a GPS track in the grid frame: "x z" a line, in the order walked
constexpr char TRACK_FILE_NAME[] = "track.txt";
