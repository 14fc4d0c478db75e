// SPDX-License-Identifier: MIT
// level_reader.h -- one level of a raster read a window of rows at a time, the next on a second thread, within probed memory.
//
// The block cache is held to what a row of blocks needs (unless the user
// set GDAL_CACHEMAX); before the windows are made the address space they,
// the cache and a margin for GDAL need is probed, and the read-ahead
// thread is started only where it fits too.  Under a memory limit the
// read then either runs to the end, with the same cells whatever it got,
// or stops at the probe with our one out-of-memory line.
#pragma once

#include "importer/core/mapping.h"
#include "importer/core/records.h"
#include "importer/gdal/cells.h"
#include "importer/gdal/gdal_messages.h"

#include <gdal.h>

#include <cstddef>
#include <string>
#include <vector>

namespace importer {

constexpr size_t MiB = 1 << 20;                  // bytes
constexpr size_t GDAL_MARGIN = 48 * MiB;     // address space left to GDAL's own allocations during a read
constexpr size_t THREAD_COST = 72 * MiB;     // a thread's stack and its malloc arena, as address space

// One level of a raster to read: its bands (the decoder's), their mask, size and blocks.
struct Level {
    std::vector<GDALRasterBandH> bands;
    GDALRasterBandH mask = nullptr;
    int width = 0;
    int height = 0;
    int block_rows = 1;
    GDALDataType type = GDT_Byte;
};

// Read every window of lv, decoding each row into sink and counting the
// range: the next window is read while this one is averaged in.  Progress
// to how.report for a large input.  False with error.
bool read_level(const Level& lv, const Decoder& d, const ReadOptions& how, const GdalMessages& said,
                RangeCount& range, const RowSink& sink, std::string& error);

}  // namespace importer
