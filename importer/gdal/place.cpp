// SPDX-License-Identifier: MIT
// place.cpp -- cutting a place from a public elevation source: the tiles under the square looked up, one warp, the cache.
//
// A place is a square round a point, in the point's own azimuthal
// equidistant projection (placement.h says which point of the Earth each
// vertex samples).  The tiles under the square are first looked up: a
// tile the server does not have is open sea, while a tile it refuses, or
// a server that does not answer, ends the import with that URL and GDAL's
// reason, before anything is written.  The tiles that exist go into one
// mosaic (mosaic.h), which is warped once onto the 257 x 257 vertices.
// Where a source cell is smaller than the vertices' spacing the warp
// averages, else it interpolates bilinearly.
//
// The pyramid's zoom is chosen from the size and the latitude, and the
// one-degree tiles' overview here, since a mosaic of tiles has no
// overviews for the warper to choose from.
#include "importer/gdal/place.h"

#include "importer/core/mapping.h"
#include "importer/core/place_plan.h"
#include "importer/core/text.h"
#include "importer/gdal/cache.h"
#include "importer/gdal/gdal_messages.h"
#include "importer/gdal/mosaic.h"
#include "importer/gdal/network.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace importer {

namespace {

constexpr int LOOKUP_THREADS = 4;  // look-ups at once: a few, as a browser fetches from one host

// where a step began in what GDAL said, to tell its failure from what it said since
struct Mark {
    size_t said = 0;   // messages
    size_t notes = 0;  // notes on HTTP requests
};

// where GDAL's messages and notes stand now
Mark mark(const GdalMessages& m) { return {gdal_said(m), gdal_notes(m).size()}; }

// why reading url failed: the network's trouble with it, else ": cannot be read" and GDAL's reason (with a
// hint of what the file should have been)
std::string read_failure(const GdalMessages& m, const Mark& since, const std::string& url, const char* format)
{
    std::string trouble = fetch_trouble(m, since.notes, url);
    if (!trouble.empty())
        return trouble;
    std::string reason = reason_without(m, since.said, url);
    bool unknown = reason.find("not recognized as a supported file format") != std::string::npos;
    return url + (unknown ? std::string(": is not a ") + format : std::string(": cannot be read")) + reason;
}

// Is the tile there?  A tile the server does not have is absent with no
// GDAL error; a refused one or no answer leaves GDAL's reason.  False with
// error naming the URL and why on such a failure.
bool look_up(const GdalMessages& m, const TileRef& t, bool& present, std::string& error)
{
    CPLErrorReset();
    VSIStatBufL st;
    present = VSIStatExL(t.path.c_str(), &st, VSI_STAT_EXISTS_FLAG | VSI_STAT_SIZE_FLAG) == 0;
    if (present || CPLGetLastErrorType() == CE_None)
        return true;
    error = fetch_trouble(m, 0, t.url);
    if (error.empty())
        error = t.url + ": cannot be fetched: " + CPLGetLastErrorMsg();
    return false;
}

// the tiles of source s under the square, with their URLs below base
std::vector<TileRef> tiles_under(const place::ElevationSource& s, const std::string& base, const place::Square& sq,
                                 int zoom)
{
    double cell = s.layout == place::Layout::PYRAMID ? place::pyramid_pixel_metres(sq.centre.lat, zoom) : s.cell_metres;
    place::Extent e = place::tiles_extent(sq, cell);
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

// Read the coarsest overview of ds whose cells are still no larger than
// the vertices' spacing, as the pyramid's zoom is chosen: a large square
// then reads a fraction of the bytes.  The warp cannot choose for us: the
// mosaic of the tiles has no overviews of its own.
void choose_overview(GDALDatasetH ds, double spacing, OpenedTile& o)
{
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    double cell = -o.gt[5] * place::DEGREE_METRES;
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
        cell = -o.gt[5] * place::DEGREE_METRES;
    }
}

// open each present one-degree tile for its grid; false with error naming the URL
bool open_tiles(const GdalMessages& m, const std::vector<const TileRef*>& present, double spacing,
                const Report& report, std::vector<OpenedTile>& out, std::string& error)
{
    for (size_t i = 0; i < present.size(); i++) {
        const TileRef& t = *present[i];
        Mark since = mark(m);
        GDALDatasetH ds = GDALOpenEx(t.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                     nullptr, nullptr, nullptr);
        OpenedTile o;
        o.ref = &t;
        // a request that failed ends the import, even where GDAL went on with the bytes it had
        std::string trouble = fetch_trouble(m, since.notes);
        bool ok = ds && trouble.empty() && GDALGetGeoTransform(ds, o.gt) == CE_None && o.gt[2] == 0 &&
                  o.gt[4] == 0 && o.gt[5] < 0;
        if (ok) {
            o.width = GDALGetRasterXSize(ds);
            o.height = GDALGetRasterYSize(ds);
            o.gt[0] += t.shift;
            o.wkt = GDALGetProjectionRef(ds);
            choose_overview(ds, spacing, o);
        }
        if (ds)
            GDALClose(ds);
        if (!ok) {
            error = !trouble.empty() ? trouble
                    : ds             ? t.url + ": is not a north-up georeferenced tile"
                                     : read_failure(m, since, t.url, "GeoTIFF");
            return false;
        }
        out.push_back(o);
        report_progress(report, (double)(i + 1) / present.size(), "opening tiles");
    }
    return true;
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

// what the warp's progress needs: where it goes, and the requests to watch
struct WarpWatch {
    const Report* report;
    const GdalMessages* m;
    size_t notes;  // the notes before the warp
};

// warp progress to the caller's report; the warp is stopped at the first request that failed for good
int CPL_STDCALL warp_progress(double done, const char*, void* data)
{
    const WarpWatch& w = *static_cast<const WarpWatch*>(data);
    report_progress(*w.report, done, "cutting");
    return fetch_trouble(*w.m, w.notes).empty();
}

// The mosaic at vrt_path warped onto the square's vertices into field;
// false, with GDAL's reason.
bool warp_mosaic(const std::string& vrt_path, const place::Square& sq, const std::string& resampling,
                 const WarpWatch& watch, Grid& field)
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
    GDALWarpAppOptionsSetProgress(opts, warp_progress, const_cast<WarpWatch*>(&watch));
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
    return tiles.empty() ? s.cell_metres : -tiles[0].gt[5] * place::DEGREE_METRES;
}


// Threads running one job, as many as can be had (the caller's alone when
// none can); a shortage of memory in one calls give_up, so that the
// caller's waiting ends, and is thrown by join once all are done.
struct Workers {
    std::vector<std::thread> threads;
    std::atomic<bool> short_of_memory{false};

    // start up to n threads running work
    void start(size_t n, const std::function<void()>& work, const std::function<void()>& give_up)
    {
        auto guarded = [this, work, give_up] {
            try {
                work();
            } catch (const std::bad_alloc&) {
                short_of_memory = true;
                give_up();
            }
        };
        try {
            for (size_t k = 0; k < n; k++)
                threads.emplace_back(guarded);
        } catch (const std::system_error&) {
            // no more threads to be had: those started do the work
        }
        if (threads.empty())
            guarded();
    }

    // wait for every thread; a shortage of memory in any is thrown here
    void join()
    {
        for (std::thread& t : threads)
            t.join();
        if (short_of_memory)
            throw std::bad_alloc();
    }
};

// Look up every tile of all, a few at a time, each once: present[i] whether
// all[i] is there.  False with error for the first in all's order that
// could not be looked up (every look-up has ended by then).
bool look_up_all(const GdalMessages& m, const std::vector<TileRef>& all, const Report& report,
                 std::vector<char>& present, std::string& error)
{
    present.assign(all.size(), 0);
    std::vector<std::string> errors(all.size());
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i; (i = next++) < all.size(); done++) {
            bool here = false;
            if (!look_up(m, all[i], here, errors[i])) {
                failed = true;
                if (errors[i].empty())
                    errors[i] = all[i].url + ": cannot be fetched";
            }
            present[i] = here;
        }
    };
    Workers workers;
    workers.start(std::min<size_t>(LOOKUP_THREADS, all.size()), work, [&] { done = all.size(); });
    // the progress from this thread, the one that may report, and none once a look-up failed: its line comes
    for (size_t seen = 0; seen < all.size();) {
        std::this_thread::sleep_for(std::chrono::milliseconds(seen == done ? 20 : 0));
        seen = done;
        if (!failed)
            report_progress(report, (double)seen / all.size(), "finding tiles");
    }
    workers.join();
    auto first = std::find_if(errors.begin(), errors.end(), [](const std::string& e) { return !e.empty(); });
    if (first != errors.end())
        error = *first;
    return first == errors.end();
}

// Is the source at base at all?  A look-up of the one tile it is known to
// hold, for a square whose every tile is missing: a wrong base would
// otherwise be taken for the open sea.  A folder (a local copy, perhaps of
// a few tiles) is there when it holds anything.  False with error when not.
bool source_is_there(const GdalMessages& m, const place::ElevationSource& s, const std::string& base,
                     std::string& error)
{
    if (!is_web_url(base)) {
        char** entries = VSIReadDir(base.c_str());
        bool any = false;
        for (char** e = entries; e && *e; e++)
            any |= strcmp(*e, ".") != 0 && strcmp(*e, "..") != 0;
        CSLDestroy(entries);
        if (any)
            return true;
    }
    TileRef known;
    known.url = base + place::known_tile_path(s);
    known.path = gdal_path(known.url);
    bool here = false;
    if (!look_up(m, known, here, error))
        return false;
    if (here)
        return true;
    bool tmpl = base.find('{') != std::string::npos;
    error = fmt("none of the tiles under the square is at %s, nor its tile %s that %s is known to hold: the "
                "address is wrong (%s)",
                base.c_str(), place::known_tile_path(s).c_str(), s.name,
                tmpl ? "a template where the base of the tiles is wanted" : "a typo, or not a copy of this source");
    return false;
}

// a field of open sea everywhere, 0 m
void open_sea(Grid& field)
{
    field.width = field.height = GRID_SIDE;
    field.cells.assign((size_t)GRID_SIDE * GRID_SIDE, 0.0f);
}

// why the warp of the present tiles failed: the network's trouble, else GDAL's reason and the tile it names
std::string cut_failure(const GdalMessages& m, const Mark& since, const std::vector<const TileRef*>& present,
                        const place::ElevationSource& s, const std::string& base)
{
    std::string trouble = fetch_trouble(m, since.notes);
    if (!trouble.empty())
        return trouble;
    std::string reason = gdal_reason(m, since.said);
    for (const TileRef* t : present)
        if (reason.find(t->path) != std::string::npos)
            return read_failure(m, since, t->url, s.layout == place::Layout::DEGREE ? "GeoTIFF" : "PNG");
    return "the tiles under the square cannot be read from " + base + reason;
}

// the present tiles mosaicked in /vsimem/ and the mosaic warped into field; false with error
bool mosaic_and_warp(const GdalMessages& m, const PlacePlan& plan, const PlaceCut& cut,
                     const std::vector<TileRef>& all, const std::vector<const TileRef*>& present,
                     const std::vector<OpenedTile>& opened, const Report& report, Grid& field, std::string& error)
{
    const std::string& base = cut.base_url;
    std::string stem = fmt("/vsimem/orvanel-place-%ld", (long)getpid());
    std::vector<std::string> files;
    Mark since = mark(m);
    bool ok = plan.source->layout == place::Layout::DEGREE ? degree_mosaic(all, opened, stem, files)
                                                          : pyramid_mosaic(all, present, stem, files);
    if (!ok)
        error = "cannot make the mosaic of the tiles from " + base + gdal_reason(m, since.said);
    else if (!(ok = warp_mosaic(files.back(), plan.square, cut.resampling, WarpWatch{&report, &m, since.notes}, field)))
        error = cut_failure(m, since, present, *plan.source, base);
    for (const std::string& f : files)
        VSIUnlink(f.c_str());
    return ok;
}

// The tiles under the square looked up, and the present ones, if any, cut
// into field through one mosaic; false with error.
bool fetch_cut(const GdalMessages& m, const PlacePlan& plan, const Report& report, Grid& field, PlaceCut& cut,
               std::string& error)
{
    const place::ElevationSource& s = *plan.source;
    const place::Square& sq = plan.square;
    std::vector<TileRef> all = tiles_under(s, cut.base_url, sq, cut.zoom);
    std::vector<char> here;
    if (!look_up_all(m, all, report, here, error))
        return false;
    std::vector<const TileRef*> present;
    for (size_t i = 0; i < all.size(); i++)
        if (here[i])
            present.push_back(&all[i]);
    cut.tiles = (int)all.size();
    cut.missing = (int)(all.size() - present.size());
    if (present.empty() && !source_is_there(m, s, cut.base_url, error))
        return false;
    bool degrees = s.layout == place::Layout::DEGREE;
    std::vector<OpenedTile> opened;
    if (degrees && !open_tiles(m, present, place::spacing(sq), report, opened, error))
        return false;
    cut.resampling = place::resampling_for(sq, cell_metres(s, opened, sq, cut.zoom));
    cut.reduction = opened.empty() ? 1 : opened[0].reduction;
    if (present.empty()) {
        open_sea(field);  // nothing to read
        return true;
    }
    return mosaic_and_warp(m, plan, cut, all, present, opened, report, field, error);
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

bool cut_place(const PlaceRequest& ask, const Report& report, Grid& field, Source& info, PlaceCut& cut,
               std::string& error)
{
    PlacePlan plan;
    if (!plan_place(ask, plan, error))
        return false;
    const place::Square& sq = plan.square;
    cut = plan.cut;
    std::string key;
    if (take_kept_cut(ask.use_cache, sq.centre.lat, sq.centre.lon, sq.size, field, cut, key)) {
        describe_field(field, sq, cut.source, info);
        return true;
    }
    GdalMessages quiet;  // collected, never printed: failures become our one-liners
    bool ok;
    {
        NetworkSettings network(plan.source->layout == place::Layout::PYRAMID);
        ok = fetch_cut(quiet, plan, report, field, cut, error);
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

}  // namespace importer
