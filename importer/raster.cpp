// SPDX-License-Identifier: MIT
// raster.cpp -- reading a raster north up, a window at a time, into an area-averaged grid; resampling a grid.
#include "importer/raster.h"
#include "importer/raster_parts.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

constexpr double EARTH_RADIUS = 6371008.8;  // mean radius, metres
constexpr double DEGREE = M_PI / 180;
constexpr int DECODING_THREADS = 4;  // for GDAL's decompression of one window's blocks
constexpr long MAX_WINDOW_CELLS = 1L << 24;  // a row of blocks up to this is read in one window

// GDAL's weighted sums would carry a NaN through a zero weight, so no data is this value while GDAL interpolates
constexpr float NO_DATA = -3.0e38f;

// progress in tenths on stderr: "orvanel-import: reading 10...20...100 %"
void report_progress(double done, int& tenths)
{
    if (tenths < 0) {
        fputs("orvanel-import: reading ", stderr);
        tenths = 0;
    }
    while (tenths < (int)(done * 10 + 1e-9) && tenths < 10) {
        ++tenths;
        fprintf(stderr, tenths == 10 ? "100 %%\n" : "%d...", tenths * 10);
    }
}

// the path's own faults, before GDAL is asked: missing, a folder, unreadable, empty
bool check_path(const std::string& path, std::string& error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        error = errno == ENOENT ? "no such file" : std::string("cannot be read: ") + strerror(errno);
    else if (S_ISDIR(st.st_mode))
        error = "is a folder, not a raster";
    else if (access(path.c_str(), R_OK) != 0)
        error = std::string("cannot be read: ") + strerror(errno);
    else if (S_ISREG(st.st_mode) && st.st_size == 0)
        error = "is empty, not a raster";
    else
        return true;
    return false;
}

// the dataset at path with its driver, size and band count in info; null with error
GDALDatasetH open_raster(const std::string& path, Source& info, std::string& error)
{
    // GeoTIFF decompresses the tiles of one read on several threads when asked; the user's --config wins
    bool threads = CPLGetConfigOption("GDAL_NUM_THREADS", nullptr) == nullptr;
    if (threads)
        CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", std::to_string(DECODING_THREADS).c_str());
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (threads)
        CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr);
    if (!ds) {
        error = "not a raster GDAL can read";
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

// A north-up warped view of a rotated or sheared dataset, the area outside
// the raster marked by an alpha band after the data bands; null with error.
GDALDatasetH warped_view(GDALDatasetH ds, std::string& error)
{
    GDALWarpOptions* wo = GDALCreateWarpOptions();
    wo->nDstAlphaBand = GDALGetRasterCount(ds) + 1;
    GDALDatasetH view = GDALAutoCreateWarpedVRTEx(ds, nullptr, nullptr, GRA_Bilinear, 0.0, wo, nullptr);
    GDALDestroyWarpOptions(wo);
    if (!view)
        error = "cannot put its rotated grid north up" + gdal_reason();
    return view;
}

// metres per unit of a linear unit name a band may give; 0 when it is no length
double metres_of_unit(const std::string& unit)
{
    std::string u;
    for (char c : unit)
        u += (char)std::tolower((unsigned char)c);
    if (u == "m" || u == "metre" || u == "meter" || u == "metres" || u == "meters")
        return 1;
    if (u == "ft" || u == "foot" || u == "feet" || u == "international foot")
        return 0.3048;
    if (u == "us survey foot" || u == "ftus" || u == "us-ft" || u == "us_survey_foot")
        return 1200.0 / 3937;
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
    if (info.luminance || (image_type && !info.has_geotransform)) {
        info.unit = "grey levels";
        info.unit_metres = 0;
        info.unit_assumed = false;
    }
}

// the coordinate system: the one given with --srs (over the dataset's own, as GDAL's -a_srs), else the dataset's; null for none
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
    OGRSpatialReferenceH own = GDALGetSpatialRef(ds);
    return own ? OSRClone(own) : nullptr;
}

// ground extent in metres of a north-up geotransform gt over the raster, under srs
void ground_extent(const double* gt, OGRSpatialReferenceH srs, Source& info)
{
    double across = std::fabs(gt[1]) * info.width;  // in the raster's units
    double down = std::fabs(gt[5]) * info.height;
    if (OSRIsGeographic(srs)) {
        double centre_lat = gt[3] + gt[5] * info.height / 2;
        info.geographic = true;
        info.ground_width = across * DEGREE * EARTH_RADIUS * std::cos(centre_lat * DEGREE);
        info.ground_height = down * DEGREE * EARTH_RADIUS;
    } else {
        double unit = OSRGetLinearUnits(srs, nullptr);
        info.ground_width = across * unit;
        info.ground_height = down * unit;
    }
    info.georeferenced = info.ground_width > 0 && info.ground_height > 0;
}

// the ground extent of the north-up dataset in metres, from its geotransform and coordinate system
void read_georeference(GDALDatasetH ds, const std::string& assigned_srs, Source& info)
{
    double gt[6];
    if (GDALGetGeoTransform(ds, gt) != CE_None)
        return;
    info.has_geotransform = true;
    OGRSpatialReferenceH srs = coordinate_system(ds, assigned_srs, info);
    if (!srs) {
        // cells under 1 and corners within the globe's degrees: most likely degrees without a label
        double west = gt[0], east = gt[0] + gt[1] * info.width;
        double north = gt[3], south = gt[3] + gt[5] * info.height;
        info.looks_like_degrees = std::fabs(gt[1]) < 1 && std::fabs(gt[5]) < 1 &&
                                  std::max(std::fabs(west), std::fabs(east)) <= 180 &&
                                  std::max(std::fabs(north), std::fabs(south)) <= 90;
        return;
    }
    ground_extent(gt, srs, info);
    OSRDestroySpatialReference(srs);
}

// which way the stored rows and columns run, and whether the grid is turned (a rotated geotransform)
void read_orientation(GDALDatasetH ds, Source& info)
{
    double gt[6];
    if (GDALGetGeoTransform(ds, gt) != CE_None)
        return;
    if (gt[2] != 0 || gt[4] != 0) {
        info.warped = true;
        return;
    }
    info.flipped_rows = gt[5] > 0;
    info.flipped_columns = gt[1] < 0;
}

// the nodata value as a cell of this type holds it, or NaN when no cell can
double nodata_as_cells(double nodata, GDALDataType type)
{
    if (type == GDT_Float32)
        return (double)(float)nodata;
    if (type == GDT_Float64 || std::isnan(nodata))
        return nodata;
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
    v.has_nodata = has_nodata != 0;
    v.nodata = v.has_nodata ? nodata_as_cells(nodata, GDALGetRasterDataType(b)) : 0;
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

// how to turn the bands of ds into the asked channels; info.luminance set for a colour image read as one
Decoder make_decoder(GDALDatasetH ds, int channels, bool alpha, Source& info)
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
    d.alpha_band = alpha ? info.bands + 1 : 0;
    info.luminance = channels == 1 && (colour || palette);
    return d;
}

// Rows read at a time: whole rows of blocks, as many as window_cells cells
// hold and at least one, unless one holds more than MAX_WINDOW_CELLS; then
// the largest even part of one that holds window_cells.  Every row of
// blocks then starts a window.
int window_rows(int block_rows, int width, int height, int window_cells)
{
    int fit = std::max(1, window_cells / std::max(1, width));
    int block = std::max(1, block_rows);
    int rows = fit;
    if (block <= fit || (long)block * width <= MAX_WINDOW_CELLS)
        rows = std::max(1, fit / block) * block;
    else
        while (block % rows != 0)
            rows--;
    return std::clamp(rows, 1, height);
}

// Read window w of ds on another thread (GDAL's messages kept quiet there
// too), first dropping the block cache when the last window finished a row
// of blocks, so that it never holds more than one.
std::future<bool> read_ahead(GDALDatasetH ds, const std::vector<int>& bands, int block_rows, Window& w,
                             std::string& error)
{
    auto read = [ds, &bands, block_rows, &w, &error]() {
        QuietGdal quiet;
        if (w.top > 0 && w.top % std::max(1, block_rows) == 0)
            GDALFlushCache(ds);
        return read_window(ds, bands, w, error);
    };
    try {
        return std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, read);  // no thread to be had: read when asked
    }
}

// the bands to read: the decoder's, then the alpha band of a warped view
std::vector<int> bands_to_read(const Decoder& d)
{
    std::vector<int> bands;
    for (size_t b = 0; b < d.bands.size(); b++)
        bands.push_back((int)b + 1);
    if (d.alpha_band)
        bands.push_back(d.alpha_band);
    return bands;
}

// Read every window of ds into the reductions, one per channel: the next
// window is read while this one is averaged in.  False with error.
bool read_windows(GDALDatasetH ds, const Decoder& d, const ReadOptions& how, const Source& info,
                  std::vector<Reduction>& grids, RangeCount& range, std::string& error)
{
    int block_x = 0, block_y = 0;
    GDALGetBlockSize(GDALGetRasterBand(ds, 1), &block_x, &block_y);
    int rows = window_rows(block_y, info.width, info.height, how.window_cells);
    bool progress = how.progress && (long)info.width * info.height > PROGRESS_PIXELS;
    std::vector<int> bands = bands_to_read(d);
    Window now, next;
    now.width = next.width = info.width;
    now.single = next.single = exact_in_float(GDALGetRasterDataType(GDALGetRasterBand(ds, 1)));
    now.rows = std::min(rows, info.height);
    if (!read_window(ds, bands, now, error))
        return false;
    int tenths = -1;
    for (;;) {
        next.top = now.top + now.rows;
        next.rows = std::min(rows, info.height - next.top);
        std::future<bool> ahead = next.rows > 0 ? read_ahead(ds, bands, block_y, next, error) : std::future<bool>();
        decode_window(now, d, grids, range);
        if (progress)
            report_progress((double)(now.top + now.rows) / info.height, tenths);
        if (!ahead.valid())
            return true;
        if (!ahead.get())
            return false;
        std::swap(now, next);
    }
}

// one GDAL bilinear pass of in to width x height; NO_DATA is no data, in and out
bool bilinear_pass(const Grid& in, int width, int height, Grid& out, std::string& error)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", in.width, in.height, 0, GDT_Float32, nullptr);
    if (!ds) {
        error = "cannot resample" + gdal_reason();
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
        error = "cannot resample" + gdal_reason();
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
    QuietGdal quiet;
    for (float& v : g.cells)
        if (std::isnan(v))
            v = NO_DATA;
    bool ok = bilinear_pass(g, width, height, g, error);
    for (float& v : g.cells)
        if (v == NO_DATA)
            v = NAN;
    return ok;
}

// open path north up: the dataset to read (a warped view of a rotated one) and what it is
GDALDatasetH open_north_up(const std::string& path, Source& info, GDALDatasetH& source, std::string& error)
{
    source = open_raster(path, info, error);
    if (!source)
        return nullptr;
    read_orientation(source, info);
    if (!info.warped)
        return source;
    GDALDatasetH view = warped_view(source, error);
    if (!view) {
        GDALClose(source);
        source = nullptr;
        return nullptr;
    }
    info.width = GDALGetRasterXSize(view);
    info.height = GDALGetRasterYSize(view);
    return view;
}

// reductions of info's raster to side x side (each axis at most its own size), rows and columns as stored
std::vector<Reduction> make_reductions(const Source& info, int channels, int side)
{
    std::vector<Reduction> grids;
    for (int c = 0; c < channels; c++)
        grids.push_back(make_reduction(info.width, info.height, std::min(info.width, side),
                                       std::min(info.height, side), info.flipped_columns, info.flipped_rows));
    return grids;
}

}  // namespace

bool read_raster(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                 Source& info, std::string& error)
{
    info = Source();
    info.path = path;
    if (!check_path(path, error))
        return false;
    QuietGdal quiet;
    GDALDatasetH source = nullptr;
    GDALDatasetH ds = open_north_up(path, info, source, error);
    if (!ds)
        return false;
    read_georeference(ds, how.srs, info);
    Decoder d = make_decoder(ds, channels, info.warped, info);
    read_unit(GDALGetRasterBand(ds, 1), info);
    std::vector<Reduction> grids = make_reductions(info, channels, side);
    RangeCount range;
    bool ok = read_windows(ds, d, how, info, grids, range, error);
    if (ds != source)
        GDALClose(ds);
    GDALClose(source);
    if (!ok)
        return false;
    info.valid_cells = range.valid;
    info.nodata_cells = (long)info.width * info.height - range.valid;
    info.lowest = range.lowest;
    info.highest = range.highest;
    out.clear();
    for (Reduction& r : grids) {
        out.push_back(finish_reduction(r));
        if (!enlarge(out.back(), side, side, error))
            return false;
    }
    return true;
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
