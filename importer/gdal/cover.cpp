// SPDX-License-Identifier: MIT
// cover.cpp -- the land cover's tiles under a square looked up, mosaicked at the overview needed and warped by mode; an image warped onto the grid.
#include "importer/gdal/cover.h"

#include "importer/core/palette.h"
#include "importer/core/text.h"
#include "importer/gdal/cache.h"
#include "importer/gdal/gdal_messages.h"
#include "importer/gdal/georef.h"

#include <cpl_conv.h>
#include <cpl_json.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace importer {

namespace {

constexpr double DEGREE_METRES = M_PI / 180 * 6371008.8;  // a degree of latitude, near enough to pick an overview
constexpr int CELLS = GRID_SIDE * COVER_SUBCELLS;          // cover cells per side of the square

// GDAL's settings for reading tiles over HTTP while it lives, each only where the user set none
struct HttpSettings {
    std::vector<std::string> set;
    HttpSettings()
    {
        const char* kv[][2] = {{"GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR"}, {"GDAL_HTTP_CONNECTTIMEOUT", "20"},
                               {"GDAL_HTTP_TIMEOUT", "120"}, {"GDAL_HTTP_MAX_RETRY", "3"},
                               {"GDAL_HTTP_RETRY_DELAY", "2"}, {"CPL_VSIL_NETWORK_STATS_ENABLED", "YES"}};
        for (const auto& p : kv)
            if (!CPLGetConfigOption(p[0], nullptr)) {
                CPLSetConfigOption(p[0], p[1]);
                set.push_back(p[0]);
            }
    }
    ~HttpSettings()
    {
        for (const std::string& k : set)
            CPLSetConfigOption(k.c_str(), nullptr);
    }
    HttpSettings(const HttpSettings&) = delete;
    HttpSettings& operator=(const HttpSettings&) = delete;
};

// requests made and bytes fetched since the network statistics were reset into c
void count_network(Colouring& c)
{
    char* json = VSINetworkStatsGetAsSerializedJSON(nullptr);
    CPLJSONDocument doc;
    if (json && doc.LoadMemory(std::string(json)))
        for (const CPLJSONObject& method : doc.GetRoot().GetObj("methods").GetChildren()) {
            c.requests += method.GetLong("count");
            c.bytes += method.GetLong("downloaded_bytes");
        }
    CPLFree(json);
}

// one cover tile under the square
struct CoverTile {
    std::string url;
    std::string path;  // as GDAL opens it
    int lat = 0;       // south-west corner as placed (lon unwrapped round the square)
    int lon = 0;
};

// how GDAL reaches a URL or a file
std::string gdal_path(const std::string& url)
{
    bool web = STARTS_WITH_CI(url.c_str(), "http://") || STARTS_WITH_CI(url.c_str(), "https://");
    return web ? "/vsicurl/" + url : url;
}

// the tiles under the square, north to south and west to east
std::vector<CoverTile> cover_tiles(const place::Square& sq, const std::string& base)
{
    place::Extent e = place::tiles_extent(sq);
    auto step = [](double v) { return (int)std::floor(v / COVER_TILE_DEGREES) * COVER_TILE_DEGREES; };
    std::vector<CoverTile> out;
    for (int lat = step(e.north); lat >= step(e.south); lat -= COVER_TILE_DEGREES)
        for (int lon = step(e.west); lon <= step(e.east); lon += COVER_TILE_DEGREES) {
            CoverTile t;
            t.lat = lat;
            t.lon = lon;
            int named = ((lon + 180) % 360 + 360) % 360 - 180;
            t.url = base + cover_tile_name(lat, named);
            t.path = gdal_path(t.url);
            out.push_back(t);
        }
    return out;
}

// Is the tile there?  Absent with no GDAL error is no cover there; false with error on a refusal or no answer.
bool tile_present(const CoverTile& t, bool& present, std::string& error)
{
    CPLErrorReset();
    VSIStatBufL st;
    present = VSIStatExL(t.path.c_str(), &st, VSI_STAT_EXISTS_FLAG | VSI_STAT_SIZE_FLAG) == 0;
    if (present || CPLGetLastErrorType() == CE_None)
        return true;
    std::string reason = CPLGetLastErrorMsg();
    bool no_answer = reason.size() > 3 && reason.compare(reason.size() - 3, 3, ": 0") == 0;
    error = t.url + ": cannot be fetched: " + reason +
            (no_answer ? " (no answer: the connection was refused or timed out, or the name or the certificate "
                         "is unknown)"
                       : "");
    return false;
}

// the tiles' common grid: cells per tile at the overview read, the offset of their corner from the degree lines
struct TileGrid {
    int width = 0, height = 0;
    int level = -1;  // the overview read, -1 for the full resolution
    int full_height = 0;
    double dx = 0, dy = 0;  // degrees offset of the tile's corner from its degree lines
};

// the grid of the first tile, at the coarsest overview whose cells are no larger than cell metres; false with error
bool tile_grid(const CoverTile& t, double cell, TileGrid& g, std::string& error)
{
    GDALDatasetH ds = GDALOpenEx(t.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    double gt[6];
    bool ok = ds && GDALGetGeoTransform(ds, gt) == CE_None && gt[2] == 0 && gt[4] == 0 && gt[5] < 0;
    if (ok) {
        g.width = GDALGetRasterXSize(ds);
        g.height = GDALGetRasterYSize(ds);
        g.full_height = g.height;
        g.dx = gt[0] - t.lon;
        g.dy = gt[3] - (t.lat + COVER_TILE_DEGREES);
        GDALRasterBandH band = GDALGetRasterBand(ds, 1);
        for (int i = 0; i < GDALGetOverviewCount(band); i++) {
            GDALRasterBandH ov = GDALGetOverview(band, i);
            if ((double)COVER_TILE_DEGREES / GDALGetRasterBandYSize(ov) * DEGREE_METRES > cell)
                break;
            g.level = i;
            g.width = GDALGetRasterBandXSize(ov);
            g.height = GDALGetRasterBandYSize(ov);
        }
    }
    if (!ok)
        error = t.url + (ds ? ": is not a north-up georeferenced tile" : ": cannot be read" + gdal_last_reason());
    if (ds)
        GDALClose(ds);
    return ok;
}

// The VRT of the present tiles side by side over every tile under the
// square (absent ones no class), each read at the grid's overview.
std::string mosaic_vrt(const std::vector<CoverTile>& all, const std::vector<const CoverTile*>& present,
                       const TileGrid& g)
{
    int west = all[0].lon, east = west, south = all[0].lat, north = south;
    for (const CoverTile& t : all) {
        west = std::min(west, t.lon);
        east = std::max(east, t.lon);
        south = std::min(south, t.lat);
        north = std::max(north, t.lat);
    }
    int across = (east - west) / COVER_TILE_DEGREES + 1, down = (north - south) / COVER_TILE_DEGREES + 1;
    double cx = (double)COVER_TILE_DEGREES / g.width, cy = (double)COVER_TILE_DEGREES / g.height;
    std::string xml = fmt("<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n  <SRS>EPSG:4326</SRS>\n"
                          "  <GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>\n"
                          "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n    <NoDataValue>0</NoDataValue>\n",
                          across * g.width, down * g.height, west + g.dx, cx,
                          north + COVER_TILE_DEGREES + g.dy, -cy);
    for (const CoverTile* t : present) {
        char* escaped = CPLEscapeString(t->path.c_str(), -1, CPLES_XML);
        xml += fmt("    <SimpleSource>\n      <SourceFilename relativeToVRT=\"0\">%s</SourceFilename>\n"
                   "      <SourceBand>1</SourceBand>\n"
                   "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"%d\" ySize=\"%d\"/>\n"
                   "      <DstRect xOff=\"%d\" yOff=\"%d\" xSize=\"%d\" ySize=\"%d\"/>\n",
                   escaped, g.width, g.height, (t->lon - west) / COVER_TILE_DEGREES * g.width,
                   (north - t->lat) / COVER_TILE_DEGREES * g.height, g.width, g.height);
        CPLFree(escaped);
        if (g.level >= 0)
            xml += fmt("      <OpenOptions><OOI key=\"OVERVIEW_LEVEL\">%d</OOI></OpenOptions>\n", g.level);
        xml += "    </SimpleSource>\n";
    }
    return xml + "  </VRTRasterBand>\n</VRTDataset>\n";
}

// The raster at src warped onto side x side cells of where's grid (its
// extent, in its coordinate system) into a MEM dataset; null on failure.
GDALDatasetH warp_onto(GDALDatasetH src, const GridPlace& where, int side, const char* resampling, bool classes)
{
    const double* g = where.gt;
    std::string te[4] = {fmt("%.17g", g[0]), fmt("%.17g", g[3] + g[5] * GRID_SIDE),
                         fmt("%.17g", g[0] + g[1] * GRID_SIDE), fmt("%.17g", g[3])};
    std::string n = std::to_string(side);
    std::vector<const char*> argv = {"-of", "MEM", "-t_srs", where.wkt.c_str(), "-te", te[0].c_str(), te[1].c_str(),
                                     te[2].c_str(), te[3].c_str(), "-ts", n.c_str(), n.c_str(), "-r", resampling,
                                     "-et", "0"};
    if (classes)
        argv.insert(argv.end(), {"-ot", "Byte", "-srcnodata", "0", "-dstnodata", "0"});
    argv.push_back(nullptr);
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(argv.data()), nullptr);
    GDALDatasetH out = GDALWarp("", nullptr, 1, &src, opts, nullptr);
    GDALWarpAppOptionsFree(opts);
    return out;
}

// the VRT at path warped by mode onto the square's cover cells; false with error naming the base
bool warp_classes(const std::string& path, const place::Square& sq, const std::string& base,
                  std::vector<uint8_t>& classes, std::string& error)
{
    CPLErrorReset();
    GDALDatasetH src = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    GridPlace where = place_of_square(sq);
    GDALDatasetH out = src ? warp_onto(src, where, CELLS, "mode", true) : nullptr;
    bool ok = out && CPLGetLastErrorType() != CE_Failure;
    classes.assign((size_t)CELLS * CELLS, COVER_NO_CLASS);
    if (ok)
        ok = GDALRasterIO(GDALGetRasterBand(out, 1), GF_Read, 0, 0, CELLS, CELLS, classes.data(), CELLS, CELLS,
                          GDT_Byte, 0, 0) == CE_None;
    if (!ok)
        error = "the land cover under the square cannot be read from " + base + gdal_last_reason();
    if (out)
        GDALClose(out);
    if (src)
        GDALClose(src);
    return ok;
}

// the cover's classes fetched from the tiles below base; false with error
bool fetch_classes(const place::Square& sq, const std::string& base, const Report& report,
                   std::vector<uint8_t>& classes, Colouring& c, std::string& error)
{
    std::vector<CoverTile> all = cover_tiles(sq, base);
    std::vector<const CoverTile*> present;
    for (size_t i = 0; i < all.size(); i++) {
        bool here = false;
        if (!tile_present(all[i], here, error))
            return false;
        if (here)
            present.push_back(&all[i]);
        report_progress(report, (double)(i + 1) / all.size(), "finding land cover");
    }
    c.tiles = (int)all.size();
    c.missing = (int)(all.size() - present.size());
    classes.assign((size_t)CELLS * CELLS, COVER_NO_CLASS);
    TileGrid g;
    if (present.empty())
        return true;
    if (!tile_grid(*present[0], place::spacing(sq) / COVER_SUBCELLS, g, error))
        return false;
    c.reduction = g.full_height / g.height;
    std::string path = fmt("/vsimem/orvanel-cover-%ld.vrt", (long)getpid());
    std::string xml = mosaic_vrt(all, present, g);
    VSILFILE* f = VSIFileFromMemBuffer(path.c_str(), (GByte*)xml.data(), (vsi_l_offset)xml.size(), FALSE);
    bool ok = f && VSIFCloseL(f) == 0 && warp_classes(path, sq, base, classes, error);
    VSIUnlink(path.c_str());
    return ok;
}

// the classes as a grid of numbers, for the cache
Grid as_grid(const std::vector<uint8_t>& classes)
{
    Grid g;
    g.width = g.height = CELLS;
    g.cells.assign(classes.begin(), classes.end());
    return g;
}

}  // namespace

std::string cover_tile_name(int lat, int lon)
{
    return fmt("ESA_WorldCover_10m_2021_v200_%c%02d%c%03d_Map.tif", lat < 0 ? 'S' : 'N', std::abs(lat),
               lon < 0 ? 'W' : 'E', std::abs(lon));
}

bool within_cover(const place::Square& sq)
{
    place::Extent e = place::square_extent(sq, 0);
    return e.south >= COVER_SOUTH && e.north <= COVER_NORTH;
}

bool read_cover(const place::Square& sq, const std::string& base, bool use_cache, const Report& report,
                std::vector<uint8_t>& classes, Colouring& c, std::string& error)
{
    c.how = "land cover";
    c.source = COVER_TITLE;
    c.base_url = base;
    c.credit = COVER_CREDIT;
    std::string folder = use_cache ? cache_folder() : "";
    std::string key = cache_key(COVER_NAME, base, sq.centre.lat, sq.centre.lon, sq.size);
    std::string path = folder.empty() ? "" : cache_file(folder, COVER_NAME, base, sq.centre.lat, sq.centre.lon, sq.size);
    Grid kept;
    PlaceCut counts;
    if (!path.empty() && read_kept_cut(path, key, kept, counts) && kept.width == CELLS) {
        classes.assign(kept.cells.begin(), kept.cells.end());
        c.tiles = counts.tiles;
        c.missing = counts.missing;
        c.from_cache = true;
        return true;
    }
    GdalMessages quiet;  // collected, never printed: failures become our one-liners
    bool ok;
    {
        HttpSettings http;
        VSINetworkStatsReset();
        ok = fetch_classes(sq, base, report, classes, c, error);
        count_network(c);
    }
    if (ok && !path.empty()) {
        counts.tiles = c.tiles;
        counts.missing = c.missing;
        counts.resampling = "mode";
        GridPlace where = place_of_square(sq);
        std::string problem;
        if (!keep_cut(path, key, as_grid(classes), counts, where.wkt, where.gt, problem))
            report_notice(report, "the land cover is not kept for next time: " + problem);
    }
    return ok;
}

bool image_colours(const std::string& path, const GridPlace& where, std::vector<uint32_t>& rgb, std::string& error)
{
    GdalMessages quiet;
    GDALDatasetH src = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!src || !GDALGetSpatialRef(src)) {
        error = src ? "has no coordinate system to place it on the ground" : "cannot be read" + gdal_last_reason();
        if (src)
            GDALClose(src);
        return false;
    }
    int bands = std::min(3, GDALGetRasterCount(src));
    GDALDatasetH out = warp_onto(src, where, GRID_SIDE, "bilinear", false);
    std::vector<float> channel((size_t)GRID_SIDE * GRID_SIDE);
    rgb.assign(channel.size(), 0);
    bool ok = out != nullptr;
    for (int b = 0; ok && b < 3; b++) {
        ok = GDALRasterIO(GDALGetRasterBand(out, bands == 3 ? b + 1 : 1), GF_Read, 0, 0, GRID_SIDE, GRID_SIDE,
                          channel.data(), GRID_SIDE, GRID_SIDE, GDT_Float32, 0, 0) == CE_None;
        for (size_t i = 0; ok && i < channel.size(); i++)
            rgb[i] |= (uint32_t)std::clamp(std::lround(channel[i]), 0L, 255L) << (16 - 8 * b);
    }
    if (!ok)
        error = "cannot be warped onto the ground" + gdal_last_reason();
    if (out)
        GDALClose(out);
    GDALClose(src);
    return ok;
}

}  // namespace importer
