// SPDX-License-Identifier: MIT
// place_file.h -- the reader of place.txt: the metres of the height steps and of a world unit.
//
// Byte-wise with the C library, into a fixed record; a file that is cut
// short, malformed or absurd (a scale that is zero, negative, not a
// number or out of all reason) is taken as absent, whole.
#pragma once

#include "common/folder_files.h"

struct PlaceFile {
    bool present;             // false: no file, or one taken as absent (every other field 0)
    double height_base_m;     // metres of height byte 0
    double height_step_m;     // metres of one height byte step
    bool has_heights_file;    // heights_file names HEIGHTS_FILE_NAME, with its base and step
    double heights_base_m;    // metres of value 0 of the full-precision file
    double heights_step_m;    // metres of one of its value steps
    bool has_sea_level;       // false for "none" or no sea_level_m line
    double sea_level_m;       // elevation of the water plane
    double metres_per_unit_x; // ground metres per world unit along x (rows)
    double metres_per_unit_z; // along z (columns)
};

// limits past which a figure is taken as absurd
constexpr double PLACE_MAX_ABS_METRES = 100000.0;  // any elevation or base, either sign
constexpr double PLACE_MAX_STEP_M = 10000.0;       // one height step
constexpr double PLACE_MIN_METRES_PER_UNIT = 0.001;
constexpr double PLACE_MAX_METRES_PER_UNIT = 200000.0;  // 256 units: well past the Earth's girth
constexpr double PLACE_MAX_UNITS_PER_STEP = 16.0;       // a byte step at most this many world units

// the place file read from file_name; .present false when it cannot be
// opened, is a folder, or is malformed or absurd
PlaceFile read_place_file(const char* file_name);

// the place file from the text of one (for the reader's own tests and
// tools); the same rules as read_place_file
PlaceFile parse_place_text(const char* text, long length);
