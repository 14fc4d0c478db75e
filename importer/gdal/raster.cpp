// SPDX-License-Identifier: MIT
// raster.cpp -- reading a raster north up, a window at a time, into an averaged grid; resampling a grid.
//
// A raster is opened by the name the user gave, as GDAL takes it (a path,
// a /vsi path, a subdataset name; an http or https address through
// /vsicurl/), and every message GDAL has for it is collected rather than
// printed: a file GDAL opens only with complaints, or whose cells it reads
// only with complaints, is refused with GDAL's own reason, since what it
// hands back then is as often as not a field of zeros.
//
// What is read is one level of the raster: its full resolution, or the
// overview GDAL itself would read for a reduction to the grid, so that a
// remote file with overviews costs about what GDAL's own reduction costs.
// The level is read a window of rows at a time (whole rows of blocks),
// the next window on a second thread while this one is averaged in
// (level_reader), and
// each row goes to one of two averages: a north-up raster (rows or columns
// reversed as stored) to the area average of core/averages (a Reduction);
// a raster whose grid is turned in its coordinate system (a rotated
// geotransform, or placed only by ground control points) to a Binning,
// each cell into the north-up grid cell its centre falls in, the centres
// found by GDAL's own transformer at every KNOT_STEP-th cell of a row and
// by straight lines between, a run of cells in one grid cell summed at a
// time (bin_segment; the test against gdalwarp's average in
// test_raster.cpp holds it).  A turned raster too small for that (under
// two of its cells to a grid cell) is read through GDAL's bilinear warped
// view instead, after the pass over its own cells that counts them.
// GDAL's mask band (an alpha band, an internal or external mask) is read
// beside the cells, and a masked cell is no data, as a nodata cell is.
//
// Memory is ours to bound, not GDAL's: its block cache is held to what a
// row of blocks needs (unless the user set GDAL_CACHEMAX); GDAL is asked
// for decoding threads of its own (GDAL_NUM_THREADS, unless the user set
// it) only when the address space they take can be had, since GDAL cannot
// do without them once asked; before the windows are made the address
// space they, the cache and a margin for GDAL need is probed, and the
// read-ahead thread is started only where it fits too.  Under a memory limit the read then either
// runs to the end, with the same cells whatever it got, or stops at the
// probe with our one out-of-memory line: it does not meet the limit inside
// GDAL, where that ends in an abort, a crash or a hang.
#include "importer/gdal/raster.h"
#include "importer/core/averages.h"
#include "importer/core/base_url.h"
#include "importer/core/memory_probe.h"
#include "importer/core/placement.h"
#include "importer/gdal/cells.h"
#include "importer/gdal/level_reader.h"
#include "importer/gdal/network.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace importer {

namespace {

constexpr double EARTH_RADIUS = place::MEAN_RADIUS;
constexpr double DEGREE = M_PI / 180;
constexpr int DECODING_THREADS = 4;          // for GDAL's decompression of one window's blocks
constexpr long LONGEST_ROW = 1L << 24;       // cells of one row, at most: a row is the least one window holds
constexpr int KNOT_STEP = 256;               // cells of a turned row between centres GDAL transforms
constexpr double OVERVIEW_THRESHOLD = 1.2;   // GDAL's own, unless GDAL_OVERVIEW_OVERSAMPLING_THRESHOLD says

// GDAL's weighted sums would carry a NaN through a zero weight, so no data is this value while GDAL interpolates
constexpr float NO_DATA = -3.0e38f;

// metres in one unit of length, by the names a band's unit goes by
struct LengthUnit {
    const char* name;
    double metres;
};
constexpr LengthUnit LENGTH_UNITS[] = {
    {"m", 1},        {"metre", 1},         {"meter", 1},          {"metres", 1},
    {"meters", 1},   {"mm", 0.001},        {"millimetre", 0.001}, {"millimeter", 0.001},
    {"millimetres", 0.001}, {"millimeters", 0.001}, {"cm", 0.01}, {"centimetre", 0.01},
    {"centimeter", 0.01},   {"centimetres", 0.01},  {"centimeters", 0.01}, {"dm", 0.1},
    {"decimetre", 0.1},     {"decimeter", 0.1},     {"km", 1000},  {"kilometre", 1000},
    {"kilometer", 1000},    {"kilometres", 1000},   {"kilometers", 1000},
    {"ft", 0.3048},  {"foot", 0.3048},     {"feet", 0.3048},      {"international foot", 0.3048},
    {"us survey foot", 1200.0 / 3937},     {"ftus", 1200.0 / 3937},
    {"us-ft", 1200.0 / 3937},              {"us_survey_foot", 1200.0 / 3937},
};

// the name GDAL opens for what the user gave: a web address through /vsicurl/, anything else as it is
std::string gdal_name(const std::string& input)
{
    if (input.rfind("http://", 0) == 0 || input.rfind("https://", 0) == 0)
        return "/vsicurl/" + input;
    return input;
}

// did GDAL say that the name names nothing?
bool gdal_found_nothing(const GdalMessages& said)
{
    for (const GdalMessages::Message& m : said.said)
        if (m.text.find("No such file or directory") != std::string::npos ||
            m.text.find("does not exist in the file system") != std::string::npos)
            return true;
    return false;
}

// why GDAL could not open name: its own words, made plain where it only says the format is unknown
std::string open_failure(const std::string& name, const GdalMessages& said)
{
    if (gdal_found_nothing(said))
        return "no such file";
    if (gdal_out_of_memory(said))
        return OUT_OF_MEMORY;
    std::string why = gdal_reason(said);
    if (why.find("not recognized as a supported file format") == std::string::npos)
        return "GDAL cannot open it" + why;
    VSIStatBufL st;
    if (VSIStatExL(name.c_str(), &st, VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG | VSI_STAT_SIZE_FLAG) == 0) {
        if (VSI_ISDIR(st.st_mode))
            return "is a folder, not a raster";
        if (VSI_ISREG(st.st_mode) && st.st_size == 0)
            return "is empty, not a raster";
        errno = 0;
        VSILFILE* f = VSIFOpenL(name.c_str(), "rb");
        if (!f)
            return std::string("cannot be read: ") + strerror(errno ? errno : EACCES);
        VSIFCloseL(f);
    }
    return "not a raster GDAL can read";
}

// the dataset named by path with its driver, size and band count in info; null with error
GDALDatasetH open_raster(const std::string& path, const GdalMessages& said, Source& info, std::string& error)
{
    std::string name = gdal_name(path);
    // GeoTIFF decompresses the blocks of one read on threads it starts when opening, if asked and if they fit
    bool threads = CPLGetConfigOption("GDAL_NUM_THREADS", nullptr) == nullptr &&
                   address_space_free(DECODING_THREADS * THREAD_COST + GDAL_MARGIN);
    if (threads)
        CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", std::to_string(DECODING_THREADS).c_str());
    GDALDatasetH ds = GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                                 nullptr, nullptr);
    if (threads)
        CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr);
    if (!ds) {
        error = open_failure(name, said);
        return nullptr;
    }
    // a header GDAL had to guess at (a file cut short, say) reads as zeros: refuse it
    if (gdal_complained(said)) {
        error = "GDAL reads it only with complaints (truncated or damaged?)" + gdal_reason(said);
        GDALClose(ds);
        return nullptr;
    }
    info.driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds));
    info.width = GDALGetRasterXSize(ds);
    info.height = GDALGetRasterYSize(ds);
    info.bands = GDALGetRasterCount(ds);
    if (info.bands < 1 || info.width < 1 || info.height < 1) {
        GDALClose(ds);
        error = "holds no raster band";
        return nullptr;
    }
    info.data_type = GDALGetDataTypeName(GDALGetRasterDataType(GDALGetRasterBand(ds, 1)));
    return ds;
}

// does band hold signed bytes that GDAL gives as 0..255 (a GeoTIFF's PIXELTYPE=SIGNEDBYTE)?
bool signed_bytes(GDALRasterBandH band)
{
    const char* type = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
    return GDALGetRasterDataType(band) == GDT_Byte && type && EQUAL(type, "SIGNEDBYTE");
}

// metres per unit of a linear unit name a band may give; 0 when it is no length
double metres_of_unit(const std::string& unit)
{
    std::string u;
    for (char c : unit)
        u += (char)std::tolower((unsigned char)c);
    for (const LengthUnit& l : LENGTH_UNITS)
        if (u == l.name)
            return l.metres;
    return 0;
}

// the unit of the cell values: the band's, grey levels for an image without georeference, else metres assumed
void read_unit(GDALRasterBandH band, Source& info)
{
    const char* unit = GDALGetRasterUnitType(band);
    if (unit && *unit) {
        info.unit = unit;
        info.unit_metres = metres_of_unit(unit);
        info.unit_assumed = false;
        return;
    }
    bool image_type = info.data_type == "Byte" || info.data_type == "UInt16";
    if (info.luminance || (image_type && !info.has_geotransform && info.gcps == 0)) {
        info.unit = "grey levels";
        info.unit_metres = 0;
        info.unit_assumed = false;
    }
}

// the coordinate system: the one given with --srs (over the dataset's own, as GDAL's -a_srs), else the
// dataset's (of its GCPs when it has only those); null for none
OGRSpatialReferenceH coordinate_system(GDALDatasetH ds, const std::string& assigned, Source& info)
{
    if (!assigned.empty()) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        if (OSRSetFromUserInput(srs, assigned.c_str()) == OGRERR_NONE) {
            info.srs_assigned = true;
            return srs;
        }
        OSRDestroySpatialReference(srs);
    }
    OGRSpatialReferenceH own = info.gcps ? GDALGetGCPSpatialRef(ds) : GDALGetSpatialRef(ds);
    return own ? OSRClone(own) : nullptr;
}

// A north-up extent, west .. east and south .. north, in the raster's coordinates.
struct RasterBounds {
    double west, east, south, north;
};

// the extent of a north-up geotransform over the raster
RasterBounds bounds_of(const double* gt, int width, int height)
{
    double x0 = gt[0], x1 = gt[0] + gt[1] * width, y0 = gt[3], y1 = gt[3] + gt[5] * height;
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

// do the extent's figures look like degrees: longitudes of -180 .. 180 or 0 .. 360, latitudes within 90?
bool looks_like_degrees(const RasterBounds& e, double cell_x, double cell_y)
{
    bool longitudes = (e.west >= -180 && e.east <= 180) || (e.west >= 0 && e.east <= 360);
    return std::fabs(cell_x) < 1 && std::fabs(cell_y) < 1 && longitudes && e.south >= -90 && e.north <= 90;
}

// The ground extent in metres of extent e (cells of cell_x x cell_y units)
// under the raster's coordinate system; without one, whether its figures
// look like degrees.
void read_ground(GDALDatasetH ds, const std::string& assigned_srs, const RasterBounds& e, double cell_x, double cell_y,
                 Source& info)
{
    OGRSpatialReferenceH srs = coordinate_system(ds, assigned_srs, info);
    if (!srs) {
        info.looks_like_degrees = looks_like_degrees(e, cell_x, cell_y);
        return;
    }
    char* wkt = nullptr;  // kept to place the written grid
    OSRExportToWkt(srs, &wkt);
    info.srs_wkt = wkt ? wkt : "";
    CPLFree(wkt);
    info.extent[0] = e.west;
    info.extent[1] = e.east;
    info.extent[2] = e.south;
    info.extent[3] = e.north;
    double across = e.east - e.west, down = e.north - e.south;
    if (OSRIsGeographic(srs)) {
        double centre_lat = (e.north + e.south) / 2;
        info.geographic = true;
        info.ground_width = across * DEGREE * EARTH_RADIUS * std::cos(centre_lat * DEGREE);
        info.ground_height = down * DEGREE * EARTH_RADIUS;
    } else {
        double unit = OSRGetLinearUnits(srs, nullptr);
        info.ground_width = across * unit;
        info.ground_height = down * unit;
    }
    info.georeferenced = info.ground_width > 0 && info.ground_height > 0;
    OSRDestroySpatialReference(srs);
}

// How a raster is placed: its geotransform, and whether its grid is turned.
// A turned one is warped north up onto a grid over its whole extent.
struct Georeferencing {
    double gt[6] = {0, 1, 0, 0, 0, 1};
    void* transformer = nullptr;  // GDAL's, file pixel and line to coordinates; for a turned raster
    RasterBounds extent{0, 0, 0, 0};  // of a turned raster's north-up grid
    ~Georeferencing()
    {
        if (transformer)
            GDALDestroyGenImgProjTransformer(transformer);
    }
};

// How the raster is placed: its storage order, or a turned grid with GDAL's transformer and the extent
// gdalwarp would give it; false with error when GDAL cannot place it
bool read_georeferencing(GDALDatasetH ds, const std::string& assigned_srs, Georeferencing& p, Source& info,
                    std::string& error)
{
    bool has_gt = GDALGetGeoTransform(ds, p.gt) == CE_None;
    const char* part[] = {"west edge", "cell width", "row rotation", "north edge", "column rotation", "cell height"};
    for (int i : {1, 5, 2, 4, 0, 3})  // the cells' size first: an infinite one makes the edges NaN
        if (has_gt && !std::isfinite(p.gt[i])) {
            error = std::string("its geotransform places nothing: its ") + part[i] + " is " +
                    (std::isnan(p.gt[i]) ? "NaN" : "infinite");
            return false;
        }
    info.has_geotransform = has_gt;
    info.gcps = has_gt ? 0 : GDALGetGCPCount(ds);
    if (has_gt && p.gt[2] == 0 && p.gt[4] == 0) {
        info.flipped_rows = p.gt[5] > 0;
        info.flipped_columns = p.gt[1] < 0;
        read_ground(ds, assigned_srs, bounds_of(p.gt, info.width, info.height), p.gt[1], p.gt[5], info);
        return true;
    }
    if (!has_gt && info.gcps < 3)
        return true;  // not placed at all: taken as stored
    info.warped = true;
    p.transformer = GDALCreateGenImgProjTransformer2(ds, nullptr, nullptr);
    double out_gt[6], extent[4];
    int px = 0, ln = 0;
    if (!p.transformer ||
        GDALSuggestedWarpOutput2(ds, GDALGenImgProjTransform, p.transformer, out_gt, &px, &ln, extent, 0) !=
            CE_None) {
        error = "cannot put its turned grid north up";
        return false;
    }
    p.extent = {extent[0], extent[2], extent[1], extent[3]};
    read_ground(ds, assigned_srs, p.extent, out_gt[1], out_gt[5], info);
    return true;
}

// the nodata value as a cell of this type holds it, or NaN when no cell can
double nodata_as_cells(double nodata, GDALDataType type, bool signed_byte)
{
    if (type == GDT_Float32)
        return (double)(float)nodata;
    if (type == GDT_Float64 || std::isnan(nodata))
        return nodata;
    if (signed_byte && (nodata < -128 || nodata > 127))
        return NAN;
    return std::nearbyint(nodata) == nodata ? nodata : NAN;  // an integer band holds whole numbers only
}

// how cells of band b become values: nodata, scale and offset
BandValues band_values(GDALRasterBandH b)
{
    BandValues v;
    int has_nodata = 0, has_scale = 0, has_offset = 0;
    double nodata = GDALGetRasterNoDataValue(b, &has_nodata);
    double scale = GDALGetRasterScale(b, &has_scale);
    double offset = GDALGetRasterOffset(b, &has_offset);
    v.signed_byte = signed_bytes(b);
    v.has_nodata = has_nodata != 0;
    v.nodata = v.has_nodata ? nodata_as_cells(nodata, GDALGetRasterDataType(b), v.signed_byte) : 0;
    v.scale = has_scale ? scale : 1;
    v.offset = has_offset ? offset : 0;
    return v;
}

// palette entries as red, green and blue tables, indexed by the cell values
void read_palette(GDALColorTableH palette, Decoder& d)
{
    for (int e = 0; e < GDALGetColorEntryCount(palette); e++) {
        const GDALColorEntry* c = GDALGetColorEntry(palette, e);
        d.palette[0].push_back(c->c1);
        d.palette[1].push_back(c->c2);
        d.palette[2].push_back(c->c3);
    }
}

// The band number of an alpha band of ds (of any type: GDAL takes only 8-
// and 16-bit ones as masks), 0 when GDAL's own mask of band 1 marks the
// cells without data, or -1 when no mask does more than the nodata value.
int mask_of(GDALDatasetH ds)
{
    for (int b = GDALGetRasterCount(ds); b > 1; b--)
        if (GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, b)) == GCI_AlphaBand)
            return b;
    int flags = GDALGetMaskFlags(GDALGetRasterBand(ds, 1));
    return (flags & GMF_ALL_VALID) || (flags & GMF_NODATA) ? -1 : 0;
}

// how to turn the bands of ds into the asked channels; info.luminance set for a colour image read as one
Decoder make_decoder(GDALDatasetH ds, int channels, Source& info)
{
    Decoder d;
    d.channels = channels;
    GDALRasterBandH first = GDALGetRasterBand(ds, 1);
    bool bands3 = info.bands >= 3;
    GDALColorTableH palette =
        GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex ? GDALGetRasterColorTable(first) : nullptr;
    bool colour = bands3 && GDALGetRasterColorInterpretation(first) == GCI_RedBand;
    if (channels == 3 && bands3 && !palette)
        colour = true;  // a texture takes the first three bands as red, green and blue
    d.kind = palette ? Decoder::PALETTE : colour ? Decoder::COLOUR : Decoder::GREY;
    if (palette)
        read_palette(palette, d);
    for (int b = 1; b <= (colour ? 3 : 1); b++)
        d.bands.push_back(band_values(GDALGetRasterBand(ds, b)));
    d.alpha = channels == 1 ? mask_of(ds) : -1;  // a texture is an image: its transparent cells keep their colour
    d.masked = d.alpha >= 0;
    info.luminance = channels == 1 && (colour || palette);
    if (d.bands[0].signed_byte)
        info.data_type = "Int8";
    return d;
}

// The overview GDAL would read for a reduction of band to w x h cells, by
// its own rule: the coarsest whose cells are finer than the threshold
// times the asked ones; -1 for none (the full resolution).
int overview_for(GDALRasterBandH band, int w, int h)
{
    int bw = GDALGetRasterBandXSize(band), bh = GDALGetRasterBandYSize(band);
    double desired = std::min((double)bw / w, (double)bh / h);
    const char* set = CPLGetConfigOption("GDAL_OVERVIEW_OVERSAMPLING_THRESHOLD", nullptr);
    double threshold = set ? CPLAtof(set) : OVERVIEW_THRESHOLD;
    int best = -1;
    double best_res = 0;
    for (int i = 0; i < GDALGetOverviewCount(band); i++) {
        GDALRasterBandH o = GDALGetOverview(band, i);
        if (!o || GDALGetRasterBandXSize(o) > bw || GDALGetRasterBandYSize(o) > bh)
            continue;
        double res = std::min((double)bw / GDALGetRasterBandXSize(o), (double)bh / GDALGetRasterBandYSize(o));
        if (res >= desired * threshold || res <= best_res)
            continue;
        best = i;
        best_res = res;
        if (std::fabs(desired - res) < 0.1)
            break;
    }
    return best;
}

// the level of ds to read for a grid of side x side: an overview where GDAL would take one, else the bands
// themselves; the overview's size in info
Level choose_read_level(GDALDatasetH ds, const Decoder& d, int side, Source& info)
{
    Level lv;
    GDALRasterBandH first = GDALGetRasterBand(ds, 1);
    int level = info.width > side || info.height > side
                    ? overview_for(first, std::min(side, info.width), std::min(side, info.height))
                    : -1;
    for (size_t b = 0; b < d.bands.size(); b++) {
        GDALRasterBandH band = GDALGetRasterBand(ds, (int)b + 1);
        lv.bands.push_back(level < 0 ? band : GDALGetOverview(band, level));
    }
    if (d.alpha > 0) {
        GDALRasterBandH alpha = GDALGetRasterBand(ds, d.alpha);
        lv.mask = level < 0 ? alpha : GDALGetOverview(alpha, level);
    } else if (d.alpha == 0) {
        lv.mask = GDALGetMaskBand(lv.bands[0]);
    }
    lv.width = GDALGetRasterBandXSize(lv.bands[0]);
    lv.height = GDALGetRasterBandYSize(lv.bands[0]);
    int block_x = 0;
    GDALGetBlockSize(lv.bands[0], &block_x, &lv.block_rows);
    lv.type = GDALGetRasterDataType(lv.bands[0]);
    info.overview = level >= 0;
    info.read_width = lv.width;
    info.read_height = lv.height;
    return lv;
}

// one GDAL bilinear pass of in to width x height; NO_DATA is no data, in and out
bool bilinear_pass(const Grid& in, int width, int height, Grid& out, const GdalMessages& said, std::string& error)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", in.width, in.height, 0, GDT_Float32, nullptr);
    if (!ds) {
        error = "cannot resample" + gdal_reason(said);
        return false;
    }
    // the band reads our cells in place
    char pointer[64];
    snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", (const void*)in.cells.data());
    char* band_options[] = {pointer, nullptr};
    bool ok = GDALAddBand(ds, GDT_Float32, band_options) == CE_None;
    Grid result;
    result.width = width;
    result.height = height;
    result.cells.assign((size_t)width * height, NO_DATA);
    if (ok) {
        GDALRasterBandH b = GDALGetRasterBand(ds, 1);
        GDALSetRasterNoDataValue(b, NO_DATA);
        GDALRasterIOExtraArg arg;
        INIT_RASTERIO_EXTRA_ARG(arg);
        arg.eResampleAlg = GRIORA_Bilinear;
        ok = GDALRasterIOEx(b, GF_Read, 0, 0, in.width, in.height, result.cells.data(), width, height, GDT_Float32,
                            0, 0, &arg) == CE_None;
    }
    GDALClose(ds);
    if (!ok) {
        error = "cannot resample" + gdal_reason(said);
        return false;
    }
    out = std::move(result);
    return true;
}

// g enlarged to width x height (bilinear) along any axis where it is smaller; NaN no data
bool enlarge(Grid& g, int width, int height, std::string& error)
{
    if (g.width >= width && g.height >= height)
        return true;
    GdalMessages said;
    for (float& v : g.cells)
        if (std::isnan(v))
            v = NO_DATA;
    bool ok = bilinear_pass(g, width, height, g, said, error);
    for (float& v : g.cells)
        if (v == NO_DATA)
            v = NAN;
    return ok;
}

// reductions of lv to side x side (each axis at most its own size), rows and columns as stored
std::vector<Reduction> make_reductions(const Level& lv, const Source& info, int channels, int side)
{
    std::vector<Reduction> grids;
    for (int c = 0; c < channels; c++)
        grids.push_back(make_reduction(lv.width, lv.height, std::min(lv.width, side), std::min(lv.height, side),
                                       info.flipped_columns, info.flipped_rows));
    return grids;
}

// the averaged grids of a north-up level, each enlarged to side where it is smaller
bool read_north_up(const Level& lv, const Decoder& d, int side, const ReadOptions& how, const GdalMessages& said,
                   Source& info, RangeCount& range, std::vector<Grid>& out, std::string& error)
{
    std::vector<Reduction> grids = make_reductions(lv, info, d.channels, side);
    RowSink sink = [&grids, &lv](int y, const float* cells) {
        for (size_t c = 0; c < grids.size(); c++)
            add_row(grids[c], y, cells + c * (size_t)lv.width);
    };
    if (!read_level(lv, d, how, said, range, sink, error))
        return false;
    for (Reduction& r : grids) {
        out.push_back(finish_reduction(r));
        if (!enlarge(out.back(), side, side, error))
            return false;
    }
    return true;
}

// Grid columns u and rows v of knots along row y of a turned level: the
// centres of every KNOT_STEP-th cell, and of the one just past the row's
// end, as GDAL's transformer places them; the level's cells scale to the
// file's by sx, sy.  Between knots the centres lie on straight lines.
void row_knots(const Georeferencing& p, int side, double sx, double sy, int y, int width, std::vector<double>& u,
               std::vector<double>& v)
{
    u.clear();
    v.clear();
    for (int x = 0;; x = std::min(x + KNOT_STEP, width)) {
        u.push_back((x + 0.5) * sx);
        v.push_back((y + 0.5) * sy);
        if (x == width)
            break;
    }
    std::vector<double> z(u.size(), 0.0);
    std::vector<int> ok(u.size());
    GDALGenImgProjTransform(p.transformer, FALSE, (int)u.size(), u.data(), v.data(), z.data(), ok.data());
    double cell_x = (p.extent.east - p.extent.west) / side, cell_y = (p.extent.north - p.extent.south) / side;
    for (size_t k = 0; k < u.size(); k++) {
        u[k] = ok[k] ? (u[k] - p.extent.west) / cell_x : NAN;
        v[k] = ok[k] ? (p.extent.north - v[k]) / cell_y : NAN;
    }
}

// is a turned level fine enough to bin: at least two of its cells to a grid cell each way?
bool binnable(const Level& lv, int side) { return lv.width >= 2 * side && lv.height >= 2 * side; }

// A small turned raster north up through GDAL's bilinear warped view (its
// cells counted before, by the pass over the file); false with error.
bool read_warped_view(GDALDatasetH ds, const Decoder& d, int side, const GdalMessages& said, std::vector<Grid>& out,
                      std::string& error)
{
    GDALWarpOptions* wo = GDALCreateWarpOptions();
    wo->nDstAlphaBand = GDALGetRasterCount(ds) + 1;
    GDALDatasetH view = GDALAutoCreateWarpedVRTEx(ds, nullptr, nullptr, GRA_Bilinear, 0.0, wo, nullptr);
    GDALDestroyWarpOptions(wo);
    if (!view) {
        error = "cannot put its turned grid north up" + gdal_reason(said);
        return false;
    }
    Source view_info;
    view_info.width = GDALGetRasterXSize(view);
    view_info.height = GDALGetRasterYSize(view);
    Decoder vd = d;
    vd.alpha = GDALGetRasterCount(view);  // whatever mask the input had, the warper took it into the view's alpha
    vd.masked = true;
    Level lv = choose_read_level(view, vd, view_info.width, view_info);
    RangeCount ignored;
    bool ok = read_north_up(lv, vd, side, ReadOptions(), said, view_info, ignored, out, error);
    GDALClose(view);
    return ok;
}

// the grids of a turned raster, north up: its cells binned by their centres, or through GDAL's warped view
bool read_turned(GDALDatasetH ds, const Level& lv, const Georeferencing& p, const Decoder& d, int side,
                 const ReadOptions& how, const GdalMessages& said, Source& info, RangeCount& range,
                 std::vector<Grid>& out, std::string& error)
{
    info.warped_bilinear = !binnable(lv, side);
    std::vector<Binning> bins;
    for (int c = 0; c < d.channels && !info.warped_bilinear; c++)
        bins.push_back(make_binning(side, side));
    double sx = (double)info.width / lv.width, sy = (double)info.height / lv.height;
    std::vector<double> u, v;
    RowSink sink = [&](int y, const float* cells) {
        if (bins.empty())
            return;  // only counted here
        row_knots(p, side, sx, sy, y, lv.width, u, v);
        for (size_t k = 0; k + 1 < u.size(); k++) {
            int from = (int)k * KNOT_STEP, n = std::min(KNOT_STEP, lv.width - from);
            for (size_t c = 0; c < bins.size(); c++)
                bin_segment(bins[c], u[k], v[k], (u[k + 1] - u[k]) / n, (v[k + 1] - v[k]) / n,
                            cells + c * (size_t)lv.width + from, n);
        }
    };
    if (!read_level(lv, d, how, said, range, sink, error))
        return false;
    if (info.warped_bilinear)
        return read_warped_view(ds, d, side, said, out, error);
    for (const Binning& b : bins)
        out.push_back(finish_binning(b));
    return true;
}

// read the opened dataset into out and info; false with error
bool read_dataset(GDALDatasetH ds, int channels, int side, const ReadOptions& how, const GdalMessages& said,
                  std::vector<Grid>& out, Source& info, std::string& error)
{
    Georeferencing p;
    if (!read_georeferencing(ds, how.srs, p, info, error))
        return false;
    Decoder d = make_decoder(ds, channels, info);
    read_unit(GDALGetRasterBand(ds, 1), info);
    Level lv = choose_read_level(ds, d, side, info);
    if (lv.width > LONGEST_ROW) {  // even one row would not fit the reduction's bounded memory
        error = "its rows of " + std::to_string(lv.width) + " cells are too long to read a row at a time (at most " +
                std::to_string(LONGEST_ROW) + "); make overviews (gdaladdo) or a smaller copy (gdal_translate "
                "-outsize 257 257)";
        return false;
    }
    RangeCount range;
    bool ok = info.warped ? read_turned(ds, lv, p, d, side, how, said, info, range, out, error)
                          : read_north_up(lv, d, side, how, said, info, range, out, error);
    if (!ok)
        return false;
    info.valid_cells = range.valid;
    info.nodata_cells = (long)lv.width * lv.height - range.valid;
    info.lowest = range.lowest;
    info.highest = range.highest;
    return true;
}

}  // namespace

bool read_raster(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                 Source& info, std::string& error)
{
    info = Source();
    info.path = path;
    out.clear();
    std::optional<NetworkSettings> network;  // a raster by URL: the place cuts' timeouts, and their reasons
    if (is_web_url(path))
        network.emplace(false);
    GdalMessages said;
    GDALDatasetH ds = open_raster(path, said, info, error);
    bool ok = ds && read_dataset(ds, channels, side, how, said, out, info, error);
    if (ds)
        GDALClose(ds);
    if (!ok)
        out.clear();
    if (!ok && network)
        error = trouble_or(said, path, error);
    return ok;
}

bool resample(const Grid& in, int width, int height, Grid& out, std::string& error)
{
    Reduction r = make_reduction(in.width, in.height, std::min(in.width, width), std::min(in.height, height), false,
                                 false);
    for (int y = 0; y < in.height; y++)
        add_row(r, y, in.cells.data() + (size_t)y * in.width);
    out = finish_reduction(r);
    return enlarge(out, width, height, error);
}

}  // namespace importer
