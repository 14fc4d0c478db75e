// SPDX-License-Identifier: MIT
// place_file.h -- place.txt, where a terrain lies and how big it is, and the files a placed import writes beside the three.
//
// No GDAL here: the importer and the page write the same text through
// these.  The file is `key = value` lines in a fixed order, `#` comments;
// readers ignore keys they do not know.  Numbers round-trip exactly.
#pragma once

#include "common/folder_files.h"
#include "importer/core/placement.h"
#include "importer/core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

// what place.txt says
struct PlaceFacts {
    double height_base_m = 0;  // metres of height byte 0 of heightmap.bmp
    double height_step_m = 0;  // metres of one height byte step
    std::string heights_file;  // the full-precision heights, or empty when not written
    double heights_base_m = 0;
    double heights_step_m = 0;
    bool sea = false;          // sea_level_m is a number, not "none"
    double sea_level_m = 0;
    double metres_per_unit_x = 0;  // along x: grid rows, north to south
    double metres_per_unit_z = 0;  // along z: grid columns, west to east
    bool centre_known = false;
    double centre_lat = 0;
    double centre_lon = 0;
    std::string crs;     // a PROJ string
    std::string source;  // what the heights are
    std::string credit;  // the line the source asks for
};

// whether an import's result can be placed: a known ground size and heights in metres
bool placeable(const ImportResult& r);

// The facts of a placed result: heightmap.bmp's mapping in metres, the
// world's scale, where it lies; heights.pgm's scale from r's heights fields.
PlaceFacts place_facts(const ImportResult& r);

// the text of place.txt
std::string place_text(const PlaceFacts& f);

// place.txt's text read back; false with what is wrong (a line that is no `key = value`, a number that is none)
bool parse_place_text(const std::string& text, PlaceFacts& f, std::string& problem);

// The field in metres (field's cells times the input's metres per unit),
// with NaN cells at the metres the heightmap gives them.
std::vector<double> field_metres(const Grid& field, const ImportResult& r);

// the azimuthal equidistant projection round a square's centre on WGS 84, in metres, as a PROJ string
std::string square_crs(const place::LatLon& centre);

// where a place's square lies, without its WKT: its PROJ string, its geotransform (cell centres on the vertices, row 0 north), its centre
GridPlace square_place(const place::Square& sq);

// the altitude tint of every vertex of metres, at r's latitude (45 degrees when unknown), with r's sea
std::vector<uint32_t> altitude_colours(const std::vector<double>& metres, const ImportResult& r);

// Set r's full-precision scale from metres and add place.txt and
// heights.pgm to files (colours are the caller's: colors.bmp).
void add_place_files(const std::vector<double>& metres, ImportResult& r, FileList& files);

// A place cut into field and mapped into r, placed on square sq: place.txt,
// heights.pgm and colors.bmp in the altitude tint added to files (the page's cut writes these).
void add_tinted_place_files(const Grid& field, const place::Square& sq, ImportResult& r, FileList& files);

}  // namespace importer
