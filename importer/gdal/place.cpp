// SPDX-License-Identifier: MIT
// place.cpp -- cutting a place from a public elevation source: tiles found, one VRT mosaic, one warp, the cache.
//
// A place is a square round a point, in the point's own azimuthal
// equidistant projection (placement.h says which point of the Earth each
// vertex samples).  The tiles under the square are first looked up one by
// one: a tile the server does not have is open sea, while a tile it
// refuses, or a server that does not answer, ends the import with that
// URL and GDAL's reason, before anything is written.  The tiles that exist
// go into one VRT mosaic in /vsimem/, laid side by side in their own grid
// (the western tiles 360 degrees east where the square crosses the
// antimeridian, so the mosaic is continuous), and the mosaic is warped
// once onto the 257 x 257 vertices.  One warp of one mosaic matters:
// warping several tiles in one call computes the pixels along a seam from
// one tile only.  Where a source cell is smaller than the vertices'
// spacing the warp averages, else it interpolates bilinearly.
//
// The pyramid's tiles hold heights in their colours; the mosaic's one band
// is the sum of each tile's red, green and blue scaled by 256, 1 and 1/256
// (less 32768 once), so the warp resamples metres, never colours.  Its zoom
// is chosen here from the size and the latitude, since a derived band has
// no overviews for the warper to choose from.
//
// GDAL reads the tiles through /vsicurl/ with HTTP range requests.  The
// directory listing it would otherwise ask for beside each file is turned
// off (EMPTY_DIR), which saves dozens of requests; timeouts and retries
// are set unless the user's --config or environment set them.  GDAL's
// network statistics give the requests made and the bytes fetched.
#include "importer/gdal/place.h"

#include "importer/gdal/cache.h"
#include "importer/core/mapping.h"
#include "importer/core/placement.h"
#include "importer/gdal/gdal_messages.h"
#include "importer/core/sources.h"
#include "importer/core/text.h"

#include <cpl_conv.h>
#include <cpl_json.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

constexpr double DEGREE_METRES = M_PI / 180 * 6371008.8;  // a degree of latitude, near enough to pick the resampling
constexpr double WEB_MERCATOR_HALF = 20037508.342789244;  // metres from the pyramid's centre to its edge

// GDAL's settings for reading tiles over HTTP, each taken only where the user set none
constexpr const char* NETWORK_DEFAULTS[][2] = {
    {"GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR"},  // no listing of the folder beside each file
    {"GDAL_HTTP_CONNECTTIMEOUT", "20"},             // seconds to connect
    {"GDAL_HTTP_TIMEOUT", "120"},                   // seconds for one request
    {"GDAL_HTTP_MAX_RETRY", "3"},                   // on a busy or failing server (429, 5xx)
    {"GDAL_HTTP_RETRY_DELAY", "2"},                 // seconds, doubled each time
    {"CPL_VSIL_NETWORK_STATS_ENABLED", "YES"},      // to count requests and bytes
};
// a pyramid tile is read whole: in one piece of this size rather than in growing ones from 16 KiB
constexpr const char* PYRAMID_CHUNK[2] = {"CPL_VSIL_CURL_CHUNK_SIZE", "262144"};

// the settings above while it lives, and network statistics counted from zero
struct NetworkSettings {
    std::vector<std::string> set;  // the ones we set, to unset
    explicit NetworkSettings(place::Layout layout)
    {
        for (const auto& kv : NETWORK_DEFAULTS)
            take(kv);
        if (layout == place::Layout::PYRAMID)
            take(PYRAMID_CHUNK);
        VSINetworkStatsReset();
    }
    // key kv[0] set to kv[1] unless the user set it
    void take(const char* const* kv)
    {
        if (!CPLGetConfigOption(kv[0], nullptr)) {
            CPLSetConfigOption(kv[0], kv[1]);
            set.push_back(kv[0]);
        }
    }
    ~NetworkSettings()
    {
        for (const std::string& k : set)
            CPLSetConfigOption(k.c_str(), nullptr);
    }
    NetworkSettings(const NetworkSettings&) = delete;
    NetworkSettings& operator=(const NetworkSettings&) = delete;
};

// requests made and bytes fetched since the statistics were reset
void network_counts(long& requests, long long& bytes)
{
    requests = 0;
    bytes = 0;
    char* json = VSINetworkStatsGetAsSerializedJSON(nullptr);
    CPLJSONDocument doc;
    if (json && doc.LoadMemory(std::string(json)))
        for (const CPLJSONObject& method : doc.GetRoot().GetObj("methods").GetChildren()) {
            requests += method.GetLong("count");
            bytes += method.GetLong("downloaded_bytes");
        }
    CPLFree(json);
}

// how GDAL reaches a file below the base: /vsicurl/ for a URL, else the path as it is
std::string gdal_path(const std::string& url)
{
    bool web = STARTS_WITH_CI(url.c_str(), "http://") || STARTS_WITH_CI(url.c_str(), "https://");
    return web ? "/vsicurl/" + url : url;
}

// one tile under the square: where it is, where it goes, whether it is there
struct TileRef {
    std::string url;    // as the user would fetch it
    std::string path;   // as GDAL opens it
    int lat = 0, lon = 0;       // DEGREE: south-west degree as placed
    int shift = 0;              // degrees east of where its name puts it
    place::PyramidTile pyramid;  // PYRAMID: its number
};

// Is the tile there?  A tile the server does not have is absent with no
// GDAL error; a refused one or no answer leaves GDAL's reason.  False with
// error naming the URL on such a failure.
bool look_up(const TileRef& t, bool& present, std::string& error)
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

// the tiles of source s under the square, with their URLs below base
std::vector<TileRef> tiles_under(const place::ElevationSource& s, const std::string& base, const place::Square& sq,
                                 int zoom)
{
    place::Extent e = place::tiles_extent(sq);
    std::vector<TileRef> refs;
    if (s.layout == place::Layout::DEGREE) {
        for (const place::DegreeTile& d : place::degree_tiles(e)) {
            TileRef t;
            t.url = base + place::degree_tile_path(s, d.lat, d.name_lon);
            t.lat = d.lat;
            t.lon = d.lon;
            t.shift = d.shift;
            refs.push_back(t);
        }
    } else {
        for (const place::PyramidTile& p : place::pyramid_tiles(e, zoom)) {
            TileRef t;
            t.url = base + place::pyramid_tile_path(p.z, p.name_x, p.y);
            t.pyramid = p;
            refs.push_back(t);
        }
    }
    for (TileRef& t : refs)
        t.path = gdal_path(t.url);
    return refs;
}

// a one-degree tile as opened: its size and its geotransform as placed, at the level read
struct OpenedTile {
    const TileRef* ref = nullptr;
    int width = 0, height = 0;
    double gt[6] = {0, 0, 0, 0, 0, 0};
    std::string wkt;
    int level = -1;     // the overview read (OVERVIEW_LEVEL), -1 for the full resolution
    int reduction = 1;  // its cells across one of the full resolution's
};

// Read the coarsest overview of ds whose cells are still no larger than
// the vertices' spacing, as the pyramid's zoom is chosen: a large square
// then reads a fraction of the bytes.  The warp cannot choose for us: the
// mosaic of the tiles has no overviews of its own.
void choose_level(GDALDatasetH ds, double spacing, OpenedTile& o)
{
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    double cell = -o.gt[5] * DEGREE_METRES;
    int full = o.width;
    for (int i = 0; i < GDALGetOverviewCount(band); i++) {
        GDALRasterBandH ov = GDALGetOverview(band, i);
        int w = GDALGetRasterBandXSize(ov), h = GDALGetRasterBandYSize(ov);
        if (cell * o.height / h > spacing)
            break;
        o.gt[1] *= (double)o.width / w;
        o.gt[5] *= (double)o.height / h;
        o.width = w;
        o.height = h;
        o.level = i;
        o.reduction = (int)std::lround((double)full / w);
        cell = -o.gt[5] * DEGREE_METRES;
    }
}

// open each present one-degree tile for its grid; false with error naming the URL
bool open_tiles(const std::vector<const TileRef*>& present, double spacing, const Report& report,
                std::vector<OpenedTile>& out, std::string& error)
{
    for (size_t i = 0; i < present.size(); i++) {
        const TileRef& t = *present[i];
        CPLErrorReset();
        GDALDatasetH ds = GDALOpenEx(t.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
        OpenedTile o;
        o.ref = &t;
        bool ok = ds && GDALGetGeoTransform(ds, o.gt) == CE_None && o.gt[2] == 0 && o.gt[4] == 0 && o.gt[5] < 0;
        if (ok) {
            o.width = GDALGetRasterXSize(ds);
            o.height = GDALGetRasterYSize(ds);
            o.gt[0] += t.shift;
            o.wkt = GDALGetProjectionRef(ds);
            choose_level(ds, spacing, o);
        }
        if (ds)
            GDALClose(ds);
        if (!ok) {
            error = t.url + (ds ? ": is not a north-up georeferenced tile" : ": cannot be read" + gdal_last_reason());
            return false;
        }
        out.push_back(o);
        report_progress(report, (double)(i + 1) / present.size(), "opening tiles");
    }
    return true;
}

// a VRT source of band `band` of path into the mosaic's pixels (x, y, w, h), with its scaling when asked
std::string vrt_source(const char* kind, const std::string& path, int band, int width, int height, double x,
                       double y, double w, double h, const std::string& extra)
{
    char* escaped = CPLEscapeString(path.c_str(), -1, CPLES_XML);
    std::string s = fmt("    <%s%s>\n      <SourceFilename relativeToVRT=\"0\">%s</SourceFilename>\n"
                        "      <SourceBand>%d</SourceBand>\n",
                        kind, extra.c_str(), escaped, band);
    CPLFree(escaped);
    return s + fmt("      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"%d\" ySize=\"%d\"/>\n"
                   "      <DstRect xOff=\"%.12g\" yOff=\"%.12g\" xSize=\"%.12g\" ySize=\"%.12g\"/>\n",
                   width, height, x, y, w, h);
}

// the mosaic's frame: the VRT header up to its band
std::string vrt_head(int width, int height, const std::string& wkt, const double* gt)
{
    char* escaped = CPLEscapeString(wkt.c_str(), -1, CPLES_XML);
    std::string s = fmt("<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n", width, height);
    s += std::string("  <SRS>") + escaped + "</SRS>\n";
    CPLFree(escaped);
    return s + fmt("  <GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>\n", gt[0], gt[1], gt[3], gt[5]);
}

// xml written to path (in /vsimem/) and path added to the files to remove; false when it cannot be
bool write_vsimem(const std::string& path, const std::string& xml, std::vector<std::string>& files)
{
    VSILFILE* f = VSIFOpenL(path.c_str(), "wb");
    if (!f)
        return false;
    files.push_back(path);
    bool ok = VSIFWriteL(xml.data(), 1, xml.size(), f) == xml.size();
    return VSIFCloseL(f) == 0 && ok;
}

// a grid over whole degrees west .. east, south .. north: cells dx by dy, offset (ox, oy) from the degree lines
struct DegreeFrame {
    double gt[6];
    int width, height;
};
DegreeFrame degree_frame(int west, int east, int south, int north, double dx, double dy, double ox, double oy)
{
    DegreeFrame f = {{west + ox, dx, 0, north + 1 + oy, 0, -dy},
                     (int)std::lround((east + 1 - west) / dx),
                     (int)std::lround((north + 1 - south) / dy)};
    return f;
}

// a VRT of tiles of one cell size side by side on frame f; absent tiles are 0 m
std::string tiles_vrt(const DegreeFrame& f, const std::vector<const OpenedTile*>& tiles)
{
    std::string xml = vrt_head(f.width, f.height, tiles[0]->wkt, f.gt) +
                      "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n";
    for (const OpenedTile* t : tiles) {
        xml += vrt_source("SimpleSource", t->ref->path, 1, t->width, t->height, (t->gt[0] - f.gt[0]) / f.gt[1],
                          (f.gt[3] - t->gt[3]) / -f.gt[5], t->width, t->height, "");
        if (t->level >= 0)
            xml += fmt("      <OpenOptions><OOI key=\"OVERVIEW_LEVEL\">%d</OOI></OpenOptions>\n", t->level);
        xml += "    </SimpleSource>\n";
    }
    return xml + "  </VRTRasterBand>\n</VRTDataset>\n";
}

// A warped VRT at path of the mosaic at from onto the columns of frame
// `onto` and the rows of f (the same lines): bilinear across, as it stands down.
bool widen(const std::string& from, const DegreeFrame& f, const DegreeFrame& onto, const std::string& path)
{
    std::string te[4] = {fmt("%.17g", onto.gt[0]), fmt("%.17g", f.gt[3] + f.height * f.gt[5]),
                         fmt("%.17g", onto.gt[0] + onto.width * onto.gt[1]), fmt("%.17g", f.gt[3])};
    std::string w = std::to_string(onto.width), h = std::to_string(f.height);
    const char* argv[] = {"-of", "VRT", "-te", te[0].c_str(), te[1].c_str(), te[2].c_str(), te[3].c_str(), "-ts",
                          w.c_str(), h.c_str(), "-r", "bilinear", "-et", "0", nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(argv), nullptr);
    GDALDatasetH src = GDALOpenEx(from.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    GDALDatasetH out = src ? GDALWarp(path.c_str(), nullptr, 1, &src, opts, nullptr) : nullptr;
    GDALWarpAppOptionsFree(opts);
    bool ok = out != nullptr;
    if (out)
        GDALClose(out);
    if (src)
        GDALClose(src);
    return ok;
}

// The mosaic of one-degree tiles over every degree under the square, on
// the finest tile's grid, written to /vsimem/ (the last of files is the
// mosaic).  Tiles narrow towards the poles: where the square meets tiles
// of two widths, each width first gets its own mosaic, continuous from
// west to east, and a warped view of that onto the finest columns goes
// into the mosaic.  Resampling the tiles one by one inside the mosaic
// would interpolate each tile's edge without its neighbour.  Rows stay as
// they are: every tile has the same.
bool degree_mosaic(const std::vector<TileRef>& all, const std::vector<OpenedTile>& tiles, const std::string& stem,
                   double* gt, std::vector<std::string>& files)
{
    int west = all[0].lon, east = all[0].lon, south = all[0].lat, north = all[0].lat;
    for (const TileRef& t : all) {
        west = std::min(west, t.lon);
        east = std::max(east, t.lon);
        south = std::min(south, t.lat);
        north = std::max(north, t.lat);
    }
    // the tiles by their cells' width, finest first
    std::vector<std::vector<const OpenedTile*>> widths;
    for (const OpenedTile& t : tiles) {
        auto same = std::find_if(widths.begin(), widths.end(), [&](const std::vector<const OpenedTile*>& w) {
            return std::fabs(w[0]->gt[1] - t.gt[1]) < 1e-12;
        });
        if (same == widths.end())
            widths.push_back({&t});
        else
            same->push_back(&t);
    }
    std::sort(widths.begin(), widths.end(), [](const auto& a, const auto& b) { return a[0]->gt[1] < b[0]->gt[1]; });
    // each width's frame over its own rows of degrees, offset from the degree lines as its tiles are
    auto frame_of = [&](const std::vector<const OpenedTile*>& w, bool all_rows) {
        int s = w[0]->ref->lat, n = s;
        for (const OpenedTile* t : w) {
            s = std::min(s, t->ref->lat);
            n = std::max(n, t->ref->lat);
        }
        const OpenedTile& t = *w[0];
        return degree_frame(west, east, all_rows ? south : s, all_rows ? north : n, t.gt[1], -t.gt[5],
                            t.gt[0] - t.ref->lon, t.gt[3] - (t.ref->lat + 1));
    };
    DegreeFrame top = frame_of(widths[0], true);
    std::copy(top.gt, top.gt + 6, gt);
    if (widths.size() == 1)
        return write_vsimem(stem + ".vrt", tiles_vrt(top, widths[0]), files);
    std::string xml = vrt_head(top.width, top.height, widths[0][0]->wkt, top.gt) +
                      "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n";
    for (size_t k = 0; k < widths.size(); k++) {
        DegreeFrame f = frame_of(widths[k], false);
        std::string own = fmt("%s-%zu-tiles.vrt", stem.c_str(), k), onto = fmt("%s-%zu.vrt", stem.c_str(), k);
        if (!write_vsimem(own, tiles_vrt(f, widths[k]), files))
            return false;
        if (k > 0) {
            files.push_back(onto);
            if (!widen(own, f, top, onto))
                return false;
        }
        xml += vrt_source("SimpleSource", k > 0 ? onto : own, 1, top.width, f.height, 0,
                          (top.gt[3] - f.gt[3]) / -top.gt[5], top.width, f.height, "") +
               "    </SimpleSource>\n";
    }
    return write_vsimem(stem + ".vrt", xml + "  </VRTRasterBand>\n</VRTDataset>\n", files);
}

// The mosaic of pyramid tiles: one band of metres summed from each tile's
// three colours, absent tiles 0 m.  Across the antimeridian the tiles are
// placed east of the world's last column and the mosaic is in a Mercator
// of the same sphere whose central meridian is 180 degrees, where they
// lie side by side (beyond the world's edge, the warp would find nothing).
std::string pyramid_mosaic(const std::vector<TileRef>& all, const std::vector<const TileRef*>& present, double* gt)
{
    int z = all[0].pyramid.z, count = 1 << z;
    bool wraps = false, west_of_zero = false;
    for (const TileRef& t : all) {
        wraps |= t.pyramid.x != t.pyramid.name_x;
        west_of_zero |= t.pyramid.x < 0;
    }
    // tile t's column as placed: east of the last one where the square wraps
    auto column = [&](const TileRef& t) { return t.pyramid.x + (west_of_zero ? count : 0); };
    int x0 = column(all[0]), x1 = x0, y0 = all[0].pyramid.y, y1 = y0;
    for (const TileRef& t : all) {
        x0 = std::min(x0, column(t));
        x1 = std::max(x1, column(t));
        y0 = std::min(y0, t.pyramid.y);
        y1 = std::max(y1, t.pyramid.y);
    }
    int n = place::PYRAMID_TILE;
    double tile_metres = 2 * WEB_MERCATOR_HALF / count;
    double west = -WEB_MERCATOR_HALF + x0 * tile_metres - (wraps ? WEB_MERCATOR_HALF : 0);
    double mgt[6] = {west, tile_metres / n, 0, WEB_MERCATOR_HALF - y0 * tile_metres, 0, -tile_metres / n};
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (wraps)
        OSRSetFromUserInput(srs, "+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=180 +x_0=0 +y_0=0 +k=1 +units=m "
                                 "+nadgrids=@null +wktext +no_defs");
    else
        OSRImportFromEPSG(srs, 3857);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    std::string xml = vrt_head((x1 - x0 + 1) * n, (y1 - y0 + 1) * n, wkt, mgt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    xml += "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTDerivedRasterBand\">\n"
           "    <PixelFunctionType>sum</PixelFunctionType>\n"
           "    <SourceTransferType>Float32</SourceTransferType>\n";
    // metres = R * 256 + G + B / 256 - 32768, the offset carried by the red source
    const char* scaling[3] = {"      <ScaleOffset>-32768</ScaleOffset>\n      <ScaleRatio>256</ScaleRatio>\n",
                              "      <ScaleRatio>1</ScaleRatio>\n", "      <ScaleRatio>0.00390625</ScaleRatio>\n"};
    for (const TileRef* t : present)
        for (int band = 1; band <= 3; band++) {
            xml += vrt_source("ComplexSource", t->path, band, n, n, (column(*t) - x0) * n, (t->pyramid.y - y0) * n,
                              n, n, "");
            xml += std::string(scaling[band - 1]) + "    </ComplexSource>\n";
        }
    std::copy(mgt, mgt + 6, gt);
    return xml + "  </VRTRasterBand>\n</VRTDataset>\n";
}

// the azimuthal equidistant projection round the centre, on WGS 84, in metres
std::string centre_projection(const place::LatLon& c)
{
    return fmt("+proj=aeqd +lat_0=%.10f +lon_0=%.10f +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs", c.lat, c.lon);
}

// the cut's geotransform: cell centres on the vertices, row 0 north
void cut_geotransform(const place::Square& sq, double* gt)
{
    double s = place::spacing(sq), half = s * GRID_SIDE / 2;
    double g[6] = {-half, s, 0, half, 0, -s};
    std::copy(g, g + 6, gt);
}

// warp progress to the caller's report
int CPL_STDCALL warp_progress(double done, const char*, void* data)
{
    report_progress(*static_cast<const Report*>(data), done, "cutting");
    return TRUE;
}

// The mosaic at vrt_path warped onto the square's vertices into field;
// false with error naming the base and GDAL's reason.
bool warp_mosaic(const std::string& vrt_path, const place::Square& sq, const std::string& resampling,
                 const Report& report, const std::string& base, Grid& field, std::string& error)
{
    double gt[6];
    cut_geotransform(sq, gt);
    double half = -gt[0];
    std::string te[4] = {fmt("%.10f", -half), fmt("%.10f", -half), fmt("%.10f", half), fmt("%.10f", half)};
    std::string side = std::to_string(GRID_SIDE);
    std::string srs = centre_projection(sq.centre);
    const char* argv[] = {"-of", "MEM", "-t_srs", srs.c_str(), "-te", te[0].c_str(), te[1].c_str(), te[2].c_str(),
                          te[3].c_str(), "-ts", side.c_str(), side.c_str(), "-r", resampling.c_str(), "-ot",
                          "Float32", "-et", "0", nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(argv), nullptr);
    GDALWarpAppOptionsSetProgress(opts, warp_progress, const_cast<Report*>(&report));
    CPLErrorReset();
    GDALDatasetH src = GDALOpenEx(vrt_path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    GDALDatasetH out = src ? GDALWarp("", nullptr, 1, &src, opts, nullptr) : nullptr;
    GDALWarpAppOptionsFree(opts);
    bool ok = out && CPLGetLastErrorType() != CE_Failure;
    if (ok) {
        field.width = field.height = GRID_SIDE;
        field.cells.assign((size_t)GRID_SIDE * GRID_SIDE, 0.0f);
        ok = GDALRasterIO(GDALGetRasterBand(out, 1), GF_Read, 0, 0, GRID_SIDE, GRID_SIDE, field.cells.data(),
                          GRID_SIDE, GRID_SIDE, GDT_Float32, 0, 0) == CE_None;
    }
    if (!ok)
        error = "the tiles under the square cannot be read from " + base + gdal_last_reason();
    if (out)
        GDALClose(out);
    if (src)
        GDALClose(src);
    return ok;
}

// the metres of one source cell under the square, to choose between averaging and interpolating
double cell_metres(const place::ElevationSource& s, const std::vector<OpenedTile>& tiles, const place::Square& sq,
                   int zoom)
{
    if (s.layout == place::Layout::PYRAMID)
        return place::pyramid_pixel_metres(sq.centre.lat, zoom);
    return tiles.empty() ? s.cell_metres : -tiles[0].gt[5] * DEGREE_METRES;
}

// the tiles under the square found and mosaicked, and the mosaic warped into field; false with error
bool fetch_cut(const place::ElevationSource& s, const std::string& base, const place::Square& sq,
               const Report& report, Grid& field, PlaceCut& cut, std::string& error)
{
    std::vector<TileRef> all = tiles_under(s, base, sq, cut.zoom);
    std::vector<const TileRef*> present;
    for (size_t i = 0; i < all.size(); i++) {
        bool here = false;
        if (!look_up(all[i], here, error))
            return false;
        if (here)
            present.push_back(&all[i]);
        report_progress(report, (double)(i + 1) / all.size(), "finding tiles");
    }
    cut.tiles = (int)all.size();
    cut.missing = (int)(all.size() - present.size());
    std::vector<OpenedTile> opened;
    if (s.layout == place::Layout::DEGREE && !open_tiles(present, place::spacing(sq), report, opened, error))
        return false;
    cut.resampling = place::resampling_for(sq, cell_metres(s, opened, sq, cut.zoom));
    cut.reduction = opened.empty() ? 1 : opened[0].reduction;
    if (present.empty()) {
        // open sea everywhere: nothing to read
        field.width = field.height = GRID_SIDE;
        field.cells.assign((size_t)GRID_SIDE * GRID_SIDE, 0.0f);
        return true;
    }
    double gt[6];
    std::string stem = fmt("/vsimem/orvanel-place-%ld", (long)getpid());
    std::vector<std::string> files;
    bool ok = s.layout == place::Layout::DEGREE ? degree_mosaic(all, opened, stem, gt, files)
                                                : write_vsimem(stem + ".vrt", pyramid_mosaic(all, present, gt), files);
    if (!ok)
        error = "cannot make the mosaic of the tiles from " + base + gdal_last_reason();
    ok = ok && warp_mosaic(files.back(), sq, cut.resampling, report, base, field, error);
    for (const std::string& f : files)
        VSIUnlink(f.c_str());
    return ok;
}

// what the cut is, as the summary and the mapping see an input
void describe_field(const Grid& field, const place::Square& sq, const std::string& source, Source& info)
{
    info = cut_source(field, source + " cut round " + place::describe(sq.centre), place::spacing(sq) * GRID_SIDE);
}

// keep a fresh cut in the cache; a failure to is news, not an error
void keep(const std::string& path, const std::string& key, const Grid& field, const place::Square& sq,
          PlaceCut& cut, const Report& report)
{
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, centre_projection(sq.centre).c_str());
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    double gt[6];
    cut_geotransform(sq, gt);
    std::string error;
    cut.kept = keep_cut(path, key, field, cut, wkt ? wkt : "", gt, error);
    if (!cut.kept) {
        cut.not_kept = error;
        report_notice(report, "the cut is not kept for next time: " + error);
    }
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
}

}  // namespace

bool take_base_url(const std::string& url, std::string& base, std::string& problem)
{
    bool web = STARTS_WITH_CI(url.c_str(), "http://") || STARTS_WITH_CI(url.c_str(), "https://");
    struct stat st;
    if (!web && url.find("://") != std::string::npos) {
        problem = "--source takes an http:// or https:// URL or a folder, not '" + url + "'";
        return false;
    }
    if (!web && (stat(url.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        problem = "--source: '" + url + "' is neither an http:// or https:// URL nor a folder";
        return false;
    }
    base = url.empty() || url.back() == '/' ? url : url + "/";
    return true;
}

bool cut_place(const PlaceRequest& ask, const Report& report, Grid& field, Source& info, PlaceCut& cut,
               std::string& error)
{
    std::string name = ask.source.empty() ? place::default_source() : ask.source;
    const place::ElevationSource* s = place::find_source(name);
    if (!s) {
        error = "no elevation source '" + name + "'; there are " + place::source_names();
        return false;
    }
    place::Square sq;
    sq.centre = {ask.lat, ask.lon};
    sq.size = ask.size;
    error = place::square_problem(*s, sq);
    if (!error.empty())
        return false;
    cut = PlaceCut();
    cut.done = true;
    cut.place = place::describe(sq.centre);
    cut.source = s->name;
    cut.title = s->title;
    cut.base_url = ask.base_url.empty() ? s->base_url : ask.base_url;
    cut.credit = s->credit;
    cut.size = sq.size;
    cut.spacing = place::spacing(sq);
    cut.zoom = s->layout == place::Layout::PYRAMID ? place::pyramid_zoom(sq.centre.lat, sq.size) : -1;
    std::string key;
    if (take_kept_cut(ask.use_cache, sq.centre.lat, sq.centre.lon, sq.size, field, cut, key)) {
        describe_field(field, sq, cut.source, info);
        return true;
    }
    GdalMessages quiet;  // collected, never printed: failures become our one-liners
    bool ok;
    {
        NetworkSettings network(s->layout);
        ok = fetch_cut(*s, cut.base_url, sq, report, field, cut, error);
        network_counts(cut.requests, cut.bytes);
    }
    if (!ok)
        return false;
    cut.first_requests = cut.requests;
    cut.first_bytes = cut.bytes;
    describe_field(field, sq, cut.source, info);
    if (!cut.cache_path.empty())
        keep(cut.cache_path, key, field, sq, cut, report);
    return true;
}

std::vector<uint8_t> credit_file(const PlaceCut& cut)
{
    std::string text = fmt("The heights of heightmap.bmp were cut from %s: %s,\nround %s, a %s square.\n\n",
                           cut.source.c_str(), cut.title.c_str(), cut.place.c_str(),
                           place::describe_length(cut.size).c_str());
    text += "Credit: " + cut.credit + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace importer
