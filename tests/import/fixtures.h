// SPDX-License-Identifier: MIT
// fixtures.h -- rasters made with GDAL, temporary folders and folder snapshots for the importer tests.
#pragma once

#include "importer/gdal/import.h"
#include "importer/core/records.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fixture {

// A raster to write: cells row by row, row 0 north; bands > 1 repeat
// value() per band through band_value.
struct Raster {
    int width = 0;
    int height = 0;
    GDALDataType type = GDT_Int16;
    std::function<double(int row, int col)> value;
    int bands = 1;
    std::function<double(int band, int row, int col)> band_value;  // when bands > 1 (band from 1)
    bool rgb = true;  // with three bands or more, the first three are marked red, green and blue
    bool has_nodata = false;
    double nodata = 0;
    const char* crs = nullptr;  // e.g. "EPSG:4326"
    double geotransform[6] = {0, 0, 0, 0, 0, 0};  // used when crs is set or any term is not 0
    const char* unit = nullptr;  // band 1's unit, e.g. "ft"
    bool has_scale = false;      // band 1's scale and offset
    double scale = 1;
    double offset = 0;
    std::vector<const char*> creation_options;    // e.g. "PHOTOMETRIC=RGB"
    std::vector<GDALColorEntry> palette;           // a paletted one-band raster when set
    // cells without data marked apart from their values: by an alpha band after the others, or
    // by a GeoTIFF's mask inside the file or beside it (.msk)
    enum { NO_MASK, ALPHA_BAND, INTERNAL_MASK, EXTERNAL_MASK } mask = NO_MASK;
    std::function<bool(int row, int col)> masked;  // true: the cell has no data
};

// write r to path with GDAL driver (GTiff, PNG, AAIGrid, BMP, JPEG, SRTMHGT...); fails the test if it cannot
void write_raster(const std::string& path, const Raster& r, const char* driver = "GTiff");

// a fresh empty folder, removed by remove_tree
std::string temp_dir();
void remove_tree(const std::string& path);

// the bytes of a file (empty when unreadable)
std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// every entry below dir (relative name to bytes; folders map to "<dir>")
std::map<std::string, std::string> snapshot(const std::string& dir);

// band 1 of an image file as GDAL reads it, row 0 at the top; empty when it cannot
std::vector<double> read_image(const std::string& path, int band, int& width, int& height);

// byte b (0 blue, 1 green, 2 red) of pixel x in stored row y of a 24-bit file of width w
inline uint8_t bmp_byte(const std::vector<uint8_t>& file, int w, int x, int y, int b)
{
    return file[54 + (size_t)y * ((w * 3 + 3) & ~3) + (size_t)x * 3 + b];
}

// a folder per test, with the import's target below it
struct ImportFolderTest : ::testing::Test {
    std::string root = temp_dir();
    std::string out = root + "/out";
    void TearDown() override { remove_tree(root); }

    // write r as root/name with driver; its path
    std::string write(const std::string& name, const Raster& r, const char* driver = "GTiff")
    {
        std::string path = root + "/" + name;
        write_raster(path, r, driver);
        return path;
    }

    // import input into out; the test fails if it does not succeed
    importer::ImportResult import(const std::string& input, importer::ImportOptions o = importer::ImportOptions())
    {
        o.input = input;
        o.dir = out;
        importer::ImportResult r;
        std::string error;
        EXPECT_TRUE(importer::import_terrain(o, r, error)) << error;
        return r;
    }
};

}  // namespace fixture
