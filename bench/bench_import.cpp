// SPDX-License-Identifier: MIT
// bench_import.cpp -- the importer on large DEMs it makes once: tiled, compressed signed 16-bit GeoTIFFs of 3601², 10801² and 40000², and one of 20000² turned 30°.
//
// The inputs are cached in the build folder (bench-inputs/dem_SIDE.tif,
// turned_SIDE.tif); the 40000² one takes minutes to make and 1 GB of disk.
// The turned one is georeferenced by a geotransform rotated 30° in a UTM
// zone, as an airborne survey's grid may be; the importer warps it north up
// (compare gdalwarp -ts 257 257 -r average, docs/performance.md).  Memory is
// measured on the real program with /usr/bin/time -v (see
// docs/performance.md); "bench_import --make-inputs [SIDE...]" only makes
// the inputs and prints their paths, for that.
#include "importer/gdal/import.h"
#include "importer/core/records.h"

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
const int TURNED_SIDE = 20000;
constexpr double TURN = 30 * M_PI / 180;  // of the turned input's grid
constexpr double TURNED_CELL = 10;        // metres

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

// the cached DEM of this side (turned 30° in a UTM zone, or north up in degrees), made first if missing
// (under a temporary name, so a cut run leaves none)
std::string dem(int side, bool turned = false)
{
    std::string path = input_dir() + (turned ? "/turned_" : "/dem_") + std::to_string(side) + ".tif";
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
    OSRSetFromUserInput(srs, turned ? "EPSG:32632" : "EPSG:4326");
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    double c = TURNED_CELL * std::cos(TURN), s = TURNED_CELL * std::sin(TURN);
    double north_up[6] = {8, 1.0 / (side - 1), 0, 47, 0, -1.0 / (side - 1)}, rotated[6] = {400000, c, s, 5100000, s, -c};
    GDALSetGeoTransform(ds, turned ? rotated : north_up);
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

// the whole import of one DEM (turned when the second argument is 1), textures included (the folder has them
// after the first run); its rasters read in a child process, as the program does, when the third is 1
void import_dem(benchmark::State& state)
{
    int side = (int)state.range(0);
    importer::ImportOptions o;
    o.input = dem(side, state.range(1) != 0);
    if (o.input.empty()) {
        state.SkipWithError("cannot make the input");
        return;
    }
    o.dir = input_dir() + "/out";
    o.isolated = state.range(2) != 0;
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

// --make-inputs [SIDE... | turned]: make the inputs and print their paths
int make_inputs(int argc, char** argv)
{
    std::vector<std::pair<int, bool>> inputs;
    for (int side : SIDES)
        inputs.emplace_back(side, false);
    inputs.emplace_back(TURNED_SIDE, true);
    if (argc > 2)
        inputs.clear();
    for (int i = 2; i < argc; i++)
        inputs.emplace_back(std::strcmp(argv[i], "turned") == 0 ? TURNED_SIDE : std::atoi(argv[i]),
                            std::strcmp(argv[i], "turned") == 0);
    for (auto [side, turned] : inputs) {
        std::string path = dem(side, turned);
        if (path.empty()) {
            fprintf(stderr, "bench_import: cannot make the %d x %d input in %s\n", side, side, input_dir().c_str());
            return 1;
        }
        printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

BENCHMARK(import_dem)
    ->Args({SIDES[0], 0, 0})
    ->Args({SIDES[0], 0, 1})
    ->Args({SIDES[1], 0, 0})
    ->Args({SIDES[1], 0, 1})
    ->Args({SIDES[2], 0, 0})
    ->Args({TURNED_SIDE, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
