// SPDX-License-Identifier: MIT
// import.h -- turning an elevation raster (and optional images) into the three bitmaps the program reads.
//
// GDAL reads the cells a window at a time (raster.cpp averages each into
// the grid, north up); this code picks the height mapping (import.cpp),
// lays the bytes out as the program expects, writes them so that a failed
// or concurrent run leaves the target folder whole (folder.cpp) and says
// what it did (summary.cpp).  The steps are separate functions so the
// tests can call each one.
#pragma once

#include "common/bmp_layout.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace importer {

constexpr int GRID_SIDE = HEIGHT_FILE_SIDE;  // heights per side of the written field
constexpr int SEA_TOP = 5;                   // highest height that is still sea
constexpr int LAND_BOTTOM = 6;               // lowest land, just above the water plane
constexpr int LAND_TOP = 255;
constexpr long PROGRESS_PIXELS = 4000000;  // inputs larger than this report progress on stderr
constexpr char LOCK_FILE_NAME[] = ".orvanel-import.lock";  // in the target folder while an import writes

// What the user asked for.
struct ImportOptions {
    std::string input;  // the elevation raster
    std::string dir;    // where the three files go
    std::string waves;  // optional images for the two textures
    std::string ground;
    enum sea_choice { SEA_AUTO, SEA_GIVEN, SEA_NONE } sea = SEA_AUTO;
    double sea_level = 0;  // metres, when SEA_GIVEN
    std::string srs;       // the input's coordinate system (--srs), over its own, as GDAL takes it
};

// How to read a raster.
struct ReadOptions {
    bool progress = false;  // report on stderr when the input is large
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
    bool warped = false;        // rotated or sheared: read through a north-up warped view
    long valid_cells = 0;    // at full resolution
    long nodata_cells = 0;
    double lowest = 0;  // full-resolution range of the valid cells
    double highest = 0;
    // ground extent of the whole raster in metres, when georeferenced
    bool georeferenced = false;
    bool geographic = false;  // degrees converted to metres at the centre's latitude
    bool has_geotransform = false;
    bool srs_assigned = false;   // from --srs
    bool looks_like_degrees = false;  // a geotransform without a coordinate system, in degrees by its figures
    double ground_width = 0;   // west to east
    double ground_height = 0;  // north to south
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
};

// Read band 1 of path as one channel (a colour image as its luminance), or
// with channels = 3 as red, green and blue (a grey image as three equal
// channels), and resample it to side x side, north up.  Scale and offset
// are applied; nodata and non-finite cells are NaN and weigh nothing.  The
// raster is read a window of rows at a time and each window is averaged
// into the grid at once, so memory follows side, not the input.  False
// with a one-line reason in error (without the path) when it cannot.
bool read_raster(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                 Source& info, std::string& error);

// in resampled to width x height over its whole extent: the area average
// along an axis that shrinks, bilinear along one that grows; NaN cells
// carry no weight, and a cell with no valid data under it comes out NaN.
bool resample(const Grid& in, int width, int height, Grid& out, std::string& error);

// the sea level and the range to map, from the input's full range and the resampled grid
Mapping choose_mapping(const Source& input, const Grid& field, const ImportOptions& opts);

// elevation to height under m: sea 0..5, land 6..255; NaN to 5 with sea, else 6
uint8_t height_of(float elevation, const Mapping& m);

// heights of the whole field (picture order) under m
std::vector<uint8_t> map_heights(const Grid& field, const Mapping& m);

// the heightmap file image: grey pixels, the picture's bottom row stored first
std::vector<uint8_t> heightmap_bmp(const std::vector<uint8_t>& heights);

// a texture file image from three FILE_TEXTURE_SIZE-square channels, picture order
std::vector<uint8_t> texture_bmp(const std::vector<Grid>& rgb);

// scale of the world for this input and mapping
WorldScale scale_of(const Source& input, const Mapping& m);

// Write each (name, bytes) into dir, made first if missing, holding the
// folder's lock (LOCK_FILE_NAME) for the whole write, so that imports into
// one folder take turns: a second one waits for the first.  Temporaries
// that a killed import left are removed first; every file goes to a
// temporary in dir, flushed to disk, and only when all are complete are
// they renamed over the old ones, then the folder is flushed.  On failure
// nothing is left behind and no old file is touched.
using FileList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
bool write_files(const std::string& dir, const FileList& files, std::string& error);

// the temporary file name pattern of name, as write_files makes them: ".name.XXXXXX"
bool is_temporary_of(const std::string& entry, const std::string& name);

// The whole import.  False with a one-line message naming the file at fault.
bool import_terrain(const ImportOptions& opts, ImportResult& result, std::string& error);

// the summary printed after an import
std::string summary(const ImportResult& r);

}  // namespace importer
