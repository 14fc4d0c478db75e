// SPDX-License-Identifier: MIT
// bench_import.cpp -- the importer on an SRTM-sized tile: a 1201 x 1201 signed 16-bit .hgt to the three files.
#include "importer/import.h"

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// a folder for the tile and the output, removed at exit
struct Scratch {
    std::string dir;
    Scratch()
    {
        char tmpl[] = "/tmp/orvanel-bench-import.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

// a one-degree tile of the given side with hills and a sea below 0 in the south, named as the SRTM driver wants
std::string make_tile(const std::string& dir, int side)
{
    GDALAllRegister();
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", side, side, 1, GDT_Int16, nullptr);
    std::vector<int16_t> cells((size_t)side * side);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            cells[(size_t)y * side + x] =
                (int16_t)((0.6 - (double)y / side) * 3000 + 400 * std::sin(x / 37.0) * std::sin(y / 23.0));
    (void)!GDALRasterIO(GDALGetRasterBand(mem, 1), GF_Write, 0, 0, side, side, cells.data(), side, side, GDT_Int16,
                        0, 0);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, "EPSG:4326");
    GDALSetSpatialRef(mem, srs);
    OSRDestroySpatialReference(srs);
    double half = 0.5 / (side - 1);
    double gt[6] = {8 - half, 1.0 / (side - 1), 0, 47 + half, 0, -1.0 / (side - 1)};
    GDALSetGeoTransform(mem, gt);
    std::string path = dir + "/N46E008.hgt";
    GDALClose(GDALCreateCopy(GDALGetDriverByName("SRTMHGT"), path.c_str(), mem, FALSE, nullptr, nullptr, nullptr));
    GDALClose(mem);
    return path;
}

// peak resident memory of this process so far, in MiB
double peak_mib()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// the whole import of one tile, textures included (the folder has them after the first run)
void import_tile(benchmark::State& state)
{
    Scratch s;
    int side = (int)state.range(0);
    importer::ImportOptions o;
    o.input = make_tile(s.dir, side);
    o.dir = s.dir + "/out";
    for (auto _ : state) {
        importer::ImportResult r;
        std::string error;
        if (!importer::import_terrain(o, r, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.heights.data());
    }
    // the input as 16-bit cells, and the process's peak so far (making the tile included; run one size
    // alone with --benchmark_filter to see its own)
    state.counters["input_MiB"] = (double)side * side * 2 / (1024 * 1024);
    state.counters["peak_MiB"] = peak_mib();
}

}  // namespace

BENCHMARK(import_tile)->Arg(1201)->Arg(3601)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
