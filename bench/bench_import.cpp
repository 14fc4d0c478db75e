// SPDX-License-Identifier: MIT
// bench_import.cpp -- the importer on large DEMs it makes once: tiled, compressed signed 16-bit GeoTIFFs of 3601², 10801² and 40000².
//
// The inputs are cached in the build folder (bench-inputs/dem_SIDE.tif);
// the 40000² one takes minutes to make and 1 GB of disk.  Memory is
// measured on the real program with /usr/bin/time -v (see
// docs/performance.md); "bench_import --make-inputs [SIDE...]" only makes
// the inputs and prints their paths, for that.
#include "importer/import.h"
#include "importer/records.h"

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

const int SIDES[] = {3601, 10801, 40000};

// where the inputs are kept between runs
std::string input_dir() { return std::string(ORVANEL_BENCH_INPUTS); }

// the elevation of cell (x, y) of a side x side DEM: a coast in the south, ridges inland
int16_t elevation(int x, int y, int side)
{
    double north = 1 - (double)y / side, u = (double)x / side * 60, v = (double)y / side * 60;
    return (int16_t)((north - 0.3) * 3000 + 400 * std::sin(u) * std::sin(v * 1.3) + 90 * std::sin(u * 7.1 + v * 5.3));
}

// write rows top .. top + rows - 1 of the DEM to band b
bool write_strip(GDALRasterBandH b, int side, int top, int rows, std::vector<int16_t>& cells)
{
    cells.resize((size_t)side * rows);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < side; x++)
            cells[(size_t)y * side + x] = elevation(x, top + y, side);
    return GDALRasterIO(b, GF_Write, 0, top, side, rows, cells.data(), side, rows, GDT_Int16, 0, 0) == CE_None;
}

// the cached DEM of this side, made first if missing (under a temporary name, so a cut run leaves none)
std::string dem(int side)
{
    std::string path = input_dir() + "/dem_" + std::to_string(side) + ".tif";
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(input_dir());
    GDALAllRegister();
    const char* options[] = {"TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=2", "NUM_THREADS=4", "BIGTIFF=IF_SAFER",
                             nullptr};
    std::string temp = path + ".part";
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), temp.c_str(), side, side, 1, GDT_Int16,
                                 const_cast<char**>(options));
    if (!ds)
        return "";
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, "EPSG:4326");
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    double gt[6] = {8, 1.0 / (side - 1), 0, 47, 0, -1.0 / (side - 1)};
    GDALSetGeoTransform(ds, gt);
    std::vector<int16_t> cells;
    bool ok = true;
    for (int top = 0; top < side && ok; top += 256)
        ok = write_strip(GDALGetRasterBand(ds, 1), side, top, std::min(256, side - top), cells);
    GDALClose(ds);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
        return "";
    return path;
}

// peak resident memory of this process so far, in MiB
double peak_mib()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// the whole import of one DEM, textures included (the folder has them after the first run)
void import_dem(benchmark::State& state)
{
    int side = (int)state.range(0);
    importer::ImportOptions o;
    o.input = dem(side);
    if (o.input.empty()) {
        state.SkipWithError("cannot make the input");
        return;
    }
    o.dir = input_dir() + "/out";
    for (auto _ : state) {
        importer::ImportResult r;
        std::string error;
        if (!importer::import_terrain(o, r, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.heights.data());
    }
    state.counters["input_MiB"] = (double)side * side * 2 / (1024 * 1024);
    state.counters["peak_MiB"] = peak_mib();  // of the process so far: run one size alone to see its own
}

// --make-inputs [SIDE...]: make the inputs and print their paths
int make_inputs(int argc, char** argv)
{
    std::vector<int> sides(std::begin(SIDES), std::end(SIDES));
    if (argc > 2)
        sides.clear();
    for (int i = 2; i < argc; i++)
        sides.push_back(std::atoi(argv[i]));
    for (int side : sides) {
        std::string path = dem(side);
        if (path.empty()) {
            fprintf(stderr, "bench_import: cannot make the %d x %d input in %s\n", side, side, input_dir().c_str());
            return 1;
        }
        printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

BENCHMARK(import_dem)->Arg(SIDES[0])->Arg(SIDES[1])->Arg(SIDES[2])->Unit(benchmark::kMillisecond)->Iterations(1);

// the benchmarks, or only the inputs with --make-inputs
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--make-inputs") == 0)
        return make_inputs(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
