// SPDX-License-Identifier: MIT
// fixtures.cpp -- GDAL-made rasters, temporary folders and snapshots for the importer tests.
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fixture {

// Builds the raster in a MEM dataset, copies that to path through the named driver, and adds any
// separate mask to the copy. The ASSERT_ checks return from this function alone, so a caller
// carries on after a failure unless it tests for one.
void write_raster(const std::string& path, const Raster& r, const char* driver)
{
    GDALAllRegister();
    // every raster is made in memory first; drivers without Create take a copy of it
    int alpha = r.mask == Raster::ALPHA_BAND ? r.bands + 1 : 0;
    // GDAL bands count from 1, so alpha is both the index of the extra last band and, at 0, the
    // sign that there is none: 3 colour bands give alpha 4 and a 4-band dataset.
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", r.width, r.height, r.bands + (alpha ? 1 : 0), r.type,
                                  nullptr);
    ASSERT_NE(mem, nullptr);
    std::vector<double> row((size_t)r.width);
    for (int b = 1; b <= r.bands; b++) {
        GDALRasterBandH band = GDALGetRasterBand(mem, b);
        for (int y = 0; y < r.height; y++) {
            for (int x = 0; x < r.width; x++)
                row[(size_t)x] = r.bands > 1 ? r.band_value(b, y, x) : r.value(y, x);
            // Rows are handed over as doubles whatever r.type is; GDAL converts them to the band's
            // type.
            ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, y, r.width, 1, row.data(), r.width, 1, GDT_Float64, 0, 0),
                      CE_None);
        }
        if (r.has_nodata)
            GDALSetRasterNoDataValue(band, r.nodata);
        // The colour interpretations are consecutive enum values, so bands 1, 2 and 3 become red,
        // green and blue.
        if (r.rgb && r.bands >= 3 && b <= 3)
            GDALSetRasterColorInterpretation(band, (GDALColorInterp)(GCI_RedBand + b - 1));
    }
    if (alpha) {
        GDALRasterBandH band = GDALGetRasterBand(mem, alpha);
        for (int y = 0; y < r.height; y++) {
            for (int x = 0; x < r.width; x++)
                row[(size_t)x] = r.masked(y, x) ? 0 : 255;
            ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, y, r.width, 1, row.data(), r.width, 1, GDT_Float64, 0, 0),
                      CE_None);
        }
        GDALSetRasterColorInterpretation(band, GCI_AlphaBand);
    }
    if (!r.palette.empty()) {
        GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
        for (size_t i = 0; i < r.palette.size(); i++)
            GDALSetColorEntry(ct, (int)i, &r.palette[i]);
        GDALSetRasterColorTable(GDALGetRasterBand(mem, 1), ct);
        GDALSetRasterColorInterpretation(GDALGetRasterBand(mem, 1), GCI_PaletteIndex);
        // The band keeps its own copy of the table, so this one is released here.
        GDALDestroyColorTable(ct);
    }
    if (r.crs) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRSetFromUserInput(srs, r.crs);
        // Keeps x as longitude or easting even for a CRS whose authority puts latitude first,
        // matching the x, y order of the geotransform.
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        GDALSetSpatialRef(mem, srs);
        OSRDestroySpatialReference(srs);
    }
    // Six zeros stand for no geotransform, but with a CRS set the array is written as it is.
    if (r.crs || std::any_of(r.geotransform, r.geotransform + 6, [](double t) { return t != 0; }))
        GDALSetGeoTransform(mem, const_cast<double*>(r.geotransform));
    if (r.unit)
        GDALSetRasterUnitType(GDALGetRasterBand(mem, 1), r.unit);
    if (r.has_scale) {
        GDALSetRasterScale(GDALGetRasterBand(mem, 1), r.scale);
        GDALSetRasterOffset(GDALGetRasterBand(mem, 1), r.offset);
    }
    std::vector<char*> opts;
    for (const char* o : r.creation_options)
        opts.push_back(const_cast<char*>(o));
    // GDAL reads the options as a null-terminated list; the strings still belong to r.
    opts.push_back(nullptr);
    CPLPushErrorHandler(CPLQuietErrorHandler);  // e.g. the PNG driver warning about a CRS it cannot keep
    // FALSE asks for a non-strict copy, so a driver may drop what its format cannot hold instead
    // of failing.
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), mem, FALSE, opts.data(), nullptr,
                                      nullptr);
    // The quiet handler prints nothing but the message is still stored; it is copied before later
    // GDAL calls can replace it.
    std::string why = CPLGetLastErrorMsg();
    CPLPopErrorHandler();
    ASSERT_NE(out, nullptr) << "cannot write " << path << " with " << driver << ": " << why;
    if (r.mask == Raster::INTERNAL_MASK || r.mask == Raster::EXTERNAL_MASK) {
        // YES puts the mask inside the TIFF, NO in a .msk file beside it. The option is cleared
        // right after the mask is created so that later rasters are not affected.
        CPLSetThreadLocalConfigOption("GDAL_TIFF_INTERNAL_MASK", r.mask == Raster::INTERNAL_MASK ? "YES" : "NO");
        ASSERT_EQ(GDALCreateDatasetMaskBand(out, GMF_PER_DATASET), CE_None);
        CPLSetThreadLocalConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
        // A per-dataset mask is shared by all bands, so writing it through band 1 covers them all.
        GDALRasterBandH m = GDALGetMaskBand(GDALGetRasterBand(out, 1));
        std::vector<uint8_t> bits((size_t)r.width);
        for (int y = 0; y < r.height; y++) {
            for (int x = 0; x < r.width; x++)
                bits[(size_t)x] = r.masked(y, x) ? 0 : 255;
            ASSERT_EQ(GDALRasterIO(m, GF_Write, 0, y, r.width, 1, bits.data(), r.width, 1, GDT_Byte, 0, 0), CE_None);
        }
    }
    // Closing flushes the file and may write the side file, so the unlink has to come after it.
    GDALClose(out);
    GDALClose(mem);
    // a .aux.xml beside the file would carry what the format cannot: keep only what the file holds
    unlink((path + ".aux.xml").c_str());
}

std::string temp_dir()
{
    // mkdtemp replaces the X's in place, hence a writable array; the result is copied into the
    // returned string before the array goes away. On failure the string is empty.
    char tmpl[] = "/tmp/orvanel-import-test.XXXXXX";
    const char* dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "";
}

// Deletes depth first, since rmdir takes only empty directories. A path that does not exist is
// ignored, and lstat makes a symbolic link go itself while its target stays.
void remove_tree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // A directory left without permissions could not be listed or emptied, so the owner's are
        // restored first.
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..")
                    remove_tree(path + "/" + n);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    ASSERT_TRUE(f.good()) << path;
}

// Maps each path relative to dir to its content, so two snapshots can be compared with ==. A file
// b in folder a gives the keys "a", holding "<dir>", and "a/b", holding its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> all;
    // A std::function because the lambda calls itself by name; rel is empty only for dir itself.
    std::function<void(const std::string&)> walk = [&](const std::string& rel) {
        std::string path = rel.empty() ? dir : dir + "/" + rel;
        DIR* d = opendir(path.c_str());
        if (!d)
            return;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            std::string child = rel.empty() ? n : rel + "/" + n;
            struct stat st;
            // lstat keeps the walk out of linked directories, so a link cycle cannot make it
            // endless.
            lstat((dir + "/" + child).c_str(), &st);
            if (S_ISDIR(st.st_mode)) {
                all[child] = "<dir>";
                walk(child);
            } else {
                std::vector<uint8_t> b = read_bytes(dir + "/" + child);
                all[child] = std::string(b.begin(), b.end());
            }
        }
        closedir(d);
    };
    walk("");
    return all;
}

// Returns one band, counted from 1, as doubles in row order: pixel (x, y) is element y * width +
// x. The result is empty if opening or reading fails; width and height are left untouched when the
// file does not open.
std::vector<double> read_image(const std::string& path, int band, int& width, int& height)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds)
        return {};
    width = GDALGetRasterXSize(ds);
    height = GDALGetRasterYSize(ds);
    std::vector<double> v((size_t)width * height);
    if (GDALRasterIO(GDALGetRasterBand(ds, band), GF_Read, 0, 0, width, height, v.data(), width, height,
                     GDT_Float64, 0, 0) != CE_None)
        v.clear();
    GDALClose(ds);
    return v;
}

}  // namespace fixture
