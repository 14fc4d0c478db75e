// SPDX-License-Identifier: MIT
// records.h -- the importer's records: what the user asks for, what was read, how it was mapped, what was written.
//
// Plain data only, with no GDAL in sight, so that every step of the
// importer and any other front end (the web page) can share them.
#pragma once

#include "common/bmp_layout.h"
#include "common/world.h"
#include "importer/core/report.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace importer {

constexpr int GRID_SIDE = HEIGHT_FILE_SIDE;  // heights per side of the written field
static_assert(GRID_SIDE == GRID_VERTS, "the written field is the program's grid");
constexpr int SEA_TOP = SHORE_HEIGHT;        // highest height that is still sea
constexpr int LAND_BOTTOM = SEA_TOP + 1;     // lowest land, just above the water plane
constexpr int LAND_TOP = HEIGHT_TOP;
constexpr long PROGRESS_PIXELS = 4000000;  // inputs larger than this report their progress
constexpr char LOCK_FILE_NAME[] = ".orvanel-import.lock";  // in the target folder while an import writes

// A place to cut from a public elevation source, in place of an input raster (--center).
struct PlaceRequest {
    bool wanted = false;
    double lat = 0;  // the centre, degrees
    double lon = 0;
    double size = 20000;     // metres, the side of the square
    std::string source;      // a name of the source table (sources.h); empty for the default
    std::string base_url;    // where its tiles are, when not the source's own (--source NAME=URL)
    bool use_cache = true;   // false with --no-cache
};

// What the user asked for.
struct ImportOptions {
    std::string input;  // the elevation raster
    std::string dir;    // where the three files go
    std::string waves;  // optional images for the two textures
    std::string ground;
    enum sea_choice { SEA_AUTO, SEA_GIVEN, SEA_NONE } sea = SEA_AUTO;
    double sea_level = 0;  // metres, when SEA_GIVEN
    std::string srs;       // the input's coordinate system (--srs), over its own, as GDAL takes it
    // the land cover that colours the ground: "" the default (with --center from a public source),
    // "none", or "worldcover" with cover_url its base when given (--cover worldcover=URL)
    std::string cover;
    std::string cover_url;
    Report report;         // where progress and notices go
    PlaceRequest place;    // the heights come from a place cut instead of input
    bool isolated = false;  // rasters opened and read in a child process, so a crash there is only an error
    std::vector<std::string> credits;  // more credit lines for the summary and CREDIT.txt (the names' data)
    // files written with the others, all or nothing: (name, bytes), as FileList below (track.txt)
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extra_files;
};

// How to read a raster.
struct ReadOptions {
    Report report;          // the progress of a large input
    std::string srs;        // the coordinate system to take, over the input's own
    int window_cells = 1 << 20;  // cells read at a time, at most (more when one row is longer)
};

// One channel of a raster in memory: row 0 is the top (north) row; NaN marks no data.
struct Grid {
    int width = 0;
    int height = 0;
    std::vector<float> cells;
};

// What was read from a raster file.
struct Source {
    std::string path;
    std::string driver;     // GDAL's short name, e.g. GTiff
    std::string data_type;  // of band 1, e.g. Int16
    int width = 0;
    int height = 0;
    int bands = 0;
    bool luminance = false;  // a colour image, taken as its luminance
    // what the cell values are: a length ("m", "ft" ...), another unit, or grey levels of an image
    std::string unit = "m";
    double unit_metres = 1;    // metres per unit; 0 when the unit is not a length
    bool unit_assumed = true;  // the band names no unit: metres taken
    // how the storage was turned north up
    bool flipped_rows = false;  // stored south to north
    bool flipped_columns = false;  // stored east to west
    bool warped = false;        // rotated, sheared or placed by GCPs only: warped north up
    int gcps = 0;               // the ground control points that place it, when it has no geotransform
    bool warped_bilinear = false;  // warped through GDAL's bilinear view (a small one), not by its cells' centres
    bool overview = false;      // read from an overview of read_width x read_height cells
    int read_width = 0;         // the cells read: the raster's, or its overview's
    int read_height = 0;
    long valid_cells = 0;    // of the cells read
    long nodata_cells = 0;
    double lowest = 0;  // range of the valid cells read
    double highest = 0;
    // ground extent of the whole raster in metres, when georeferenced
    bool georeferenced = false;
    bool geographic = false;  // degrees converted to metres at the centre's latitude
    bool has_geotransform = false;
    bool srs_assigned = false;   // from --srs
    bool looks_like_degrees = false;  // a geotransform without a coordinate system, in degrees by its figures
    double ground_width = 0;   // west to east
    double ground_height = 0;  // north to south
    std::string srs_wkt;       // its coordinate system, when it has one
    double extent[4] = {0, 0, 0, 0};  // west, east, south, north of the north-up grid, in its coordinates
    bool above_sea_level = false;  // the source's heights are above the geoid, so its sea is at 0 m
};

// How a place was cut, for the summary.
struct PlaceCut {
    bool done = false;       // the heights are a place cut
    std::string place;       // "46.55 N, 7.98 E"
    std::string source;      // its name, e.g. glo30
    std::string title;       // what it is
    std::string base_url;    // where its tiles were read from
    std::string credit;      // the line its licence or publisher asks for
    std::string resampling;  // "average" or "bilinear"
    int reduction = 1;       // the tiles read at 1/reduction of their resolution (their overviews)
    double size = 0;         // metres, the side of the square
    double spacing = 0;      // metres between vertices
    int zoom = -1;           // the pyramid's zoom, when the source is one
    int tiles = 0;           // tiles under the square
    int missing = 0;         // of those, the ones that do not exist: open sea
    long requests = 0;       // made by this import
    long long bytes = 0;     // fetched by this import
    bool from_cache = false;
    std::string cache_path;  // where the cut is kept, or would be; empty without a cache
    bool kept = false;       // this import's cut was kept there for next time
    std::string not_kept;    // when it was not: "--no-cache", or what stopped it
    std::string cache_damage;  // a cut kept there that was not taken, and why (then fetched again)
    long first_requests = 0;    // what the import that filled the cache made and fetched
    long long first_bytes = 0;
};

// How elevations become heights 0..255.
struct Mapping {
    bool sea = false;
    double sea_level = 0;  // metres; valid when sea
    std::string reason;    // how the sea level was chosen
    double lowest = 0;     // range of the resampled grid, which is what is mapped
    double highest = 0;
    double metres_per_step = 0;  // of the land heights, in the input's unit; 0 when all is sea
};

// The scale of the world the program builds from the written field.
struct WorldScale {
    bool horizontal_known = false;
    double x_metres_per_unit = 0;  // west to east
    double z_metres_per_unit = 0;  // south to north
    double vertical_units_per_unit = 0;   // in the input's unit
    double vertical_metres_per_unit = 0;  // 0 when the unit is no length
    double exaggeration_x = 0;  // horizontal over vertical metres per unit; 0 when flat
    double exaggeration_z = 0;
};

// Where the written grid lies: for place.txt and heightmap.bmp's georeferencing.
struct GridPlace {
    bool known = false;         // a coordinate system and a ground size in metres
    std::string wkt;            // the coordinate system
    std::string proj;           // the same as a PROJ string
    double gt[6] = {0, 1, 0, 0, 0, 1};  // the grid's pixels (row 0 north) in it: cell centres on the vertices
    bool centre_known = false;
    double centre_lat = 0;      // degrees
    double centre_lon = 0;
};

// How the ground was coloured, for the summary and CREDIT.txt.
struct Colouring {
    std::string how;          // "land cover", "image" or "altitude tint"; empty when no colours were written
    std::string source;       // what: "ESA WorldCover 10 m 2021", an image's path
    std::string base_url;     // where the cover's tiles were read from
    std::string credit;       // the cover's credit line
    std::string notice;       // why a default cover gave way to the tint
    int tiles = 0;            // cover tiles under the square
    int missing = 0;          // of those, the ones that do not exist
    long covered = 0;         // vertices with a class under them
    bool from_cache = false;
    int reduction = 1;        // the tiles read at 1/reduction of their resolution (their overviews)
    long requests = 0;        // made for the cover by this import
    long long bytes = 0;      // fetched for it
};

// Everything an import did, for the summary.
struct ImportResult {
    Source input;
    Mapping map;
    WorldScale scale;
    long sea_cells = 0;     // written heights 0..5
    int top_height = 0;     // the highest written height
    long no_data_cells = 0;  // grid cells with no valid input beneath them
    std::vector<uint8_t> heights;  // GRID_SIDE x GRID_SIDE, picture order: row 0 north
    std::string dir;
    std::vector<std::string> written;  // file names, in writing order
    std::vector<std::string> kept;     // textures already there, left alone
    std::vector<std::string> kept_unfit;  // of those, the ones that do not fit the layout
    std::vector<std::string> sampled;     // textures written from our sample, not from an image
    std::vector<std::string> removed;     // files of ours removed as no longer true (a place's credit)
    PlaceCut cut;                         // with --center: how the place was cut
    GridPlace where;                      // where the grid lies, when known
    Colouring colours;                    // how colors.bmp was made
    double heights_base_m = 0;            // heights.pgm's value 0 and step, when written
    double heights_step_m = 0;
    std::vector<std::string> credits;     // the options' further credit lines
};

// files to write into a folder: (name, bytes), in writing order
using FileList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

}  // namespace importer
