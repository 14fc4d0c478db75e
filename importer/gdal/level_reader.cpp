// SPDX-License-Identifier: MIT
// level_reader.cpp -- windows of whole rows of blocks, a bounded block cache, the read-ahead thread and the memory probes.
#include "importer/gdal/level_reader.h"

#include "importer/core/memory_probe.h"

#include <cpl_conv.h>

#include <algorithm>
#include <future>
#include <system_error>

namespace importer {

namespace {

constexpr long MAX_WINDOW_CELLS = 1L << 24;  // a row of blocks up to this is read in one window
constexpr size_t CACHE_SLACK = 4 * MiB;      // the block cache beyond one row of blocks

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

// GDAL's block cache held to one row of lv's blocks and a little more while this lives, unless the user set
// GDAL_CACHEMAX; the old bound after
struct CacheBound {
    GIntBig before = -1;
    explicit CacheBound(const Level& lv)
    {
        if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr))
            return;
        size_t row = (size_t)lv.width * std::max(1, lv.block_rows) * GDALGetDataTypeSizeBytes(lv.type);
        before = GDALGetCacheMax64();
        GDALSetCacheMax64((GIntBig)(row * (lv.bands.size() + (lv.mask ? 1 : 0)) + CACHE_SLACK));
    }
    ~CacheBound()
    {
        if (before >= 0)
            GDALSetCacheMax64(before);
    }
    CacheBound(const CacheBound&) = delete;
    CacheBound& operator=(const CacheBound&) = delete;
};

// read window w of lv on another thread when one can be had, else when asked
std::future<bool> read_ahead(const Level& lv, Window& w, const GdalMessages& said, std::string& error, bool thread)
{
    auto read = [&lv, &w, &said, &error]() { return read_window(lv.bands, lv.mask, w, said, error); };
    if (thread) {
        try {
            return std::async(std::launch::async, read);
        } catch (const std::system_error&) {
            // no thread to be had: read when asked
        }
    }
    return std::async(std::launch::deferred, read);
}

// The address space a read of lv by windows of `rows` rows needs, with a
// read-ahead thread or without: the windows, the block cache and GDAL's margin.
size_t read_need(const Level& lv, int rows, bool ahead)
{
    size_t cell = exact_in_float(lv.type) ? sizeof(float) : sizeof(double);
    size_t window = (size_t)lv.width * rows * (cell * lv.bands.size() + (lv.mask ? 1 : 0));
    size_t cache = (size_t)lv.width * std::max(1, lv.block_rows) * GDALGetDataTypeSizeBytes(lv.type) *
                       (lv.bands.size() + (lv.mask ? 1 : 0)) +
                   CACHE_SLACK;
    return (ahead ? 2 * window + THREAD_COST : window) + cache + GDAL_MARGIN;
}

}  // namespace

bool read_level(const Level& lv, const Decoder& d, const ReadOptions& how, const GdalMessages& said,
                RangeCount& range, const RowSink& sink, std::string& error)
{
    CacheBound bound(lv);
    int rows = window_rows(lv.block_rows, lv.width, lv.height, how.window_cells);
    if (!address_space_free(read_need(lv, rows, false))) {
        error = OUT_OF_MEMORY;
        return false;
    }
    bool thread = address_space_free(read_need(lv, rows, true));
    bool progress = (long)lv.width * lv.height > PROGRESS_PIXELS;
    Window now, next;
    now.width = next.width = lv.width;
    now.single = next.single = exact_in_float(lv.type);
    now.rows = std::min(rows, lv.height);
    if (!read_window(lv.bands, lv.mask, now, said, error))
        return false;
    for (;;) {
        next.top = now.top + now.rows;
        next.rows = std::min(rows, lv.height - next.top);
        std::future<bool> ahead =
            next.rows > 0 ? read_ahead(lv, next, said, error, thread) : std::future<bool>();
        decode_window(now, d, range, sink);
        if (progress)
            report_progress(how.report, (double)(now.top + now.rows) / lv.height, "reading");
        if (!ahead.valid())
            return true;
        if (!ahead.get())
            return false;
        std::swap(now, next);
    }
}

}  // namespace importer
