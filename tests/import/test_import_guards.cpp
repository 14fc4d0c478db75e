// SPDX-License-Identifier: MIT
// test_import_guards.cpp -- inputs refused in one line: a geotransform that is not finite, a VRT's raw band outside its folder, rows too long for bounded memory, a path with control characters; a read in a child process.
#include "importer/cli/cli.h"
#include "importer/cli/summary.h"
#include "importer/gdal/import.h"
#include "importer/gdal/isolated_read.h"
#include "importer/gdal/raster.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

using importer::ImportOptions;
using importer::ImportResult;

namespace {

struct GuardTest : fixture::ImportFolderTest {
    // the import of input into out through the command line's run; its status, err in err
    int import_via_run(const std::string& input, std::string& err)
    {
        importer::Command c;
        c.what = importer::Command::IMPORT;
        c.import.input = input;
        c.import.dir = out;
        c.import.isolated = true;
        std::string said;
        return importer::run(c, said, err);
    }
};

// is path there?
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// each term of a geotransform that is not finite is named for what it is, in one line, nothing written
TEST_F(GuardTest, AGeotransformThatIsNotFiniteIsNamedInOneLine)
{
    struct Case {
        int term;
        double value;
        const char* says;
    };
    const Case cases[] = {
        {2, NAN, "its row rotation is NaN"},
        {4, NAN, "its column rotation is NaN"},
        {1, INFINITY, "its cell width is infinite"},
        {5, -INFINITY, "its cell height is infinite"},
        {0, NAN, "its west edge is NaN"},
    };
    for (const Case& c : cases) {
        fixture::Raster r;
        r.width = r.height = 20;
        r.value = [](int y, int x) { return x + y; };
        r.crs = "EPSG:32632";
        double gt[6] = {500000, 30, 0, 5000000, 0, -30};
        gt[c.term] = c.value;
        std::copy(gt, gt + 6, r.geotransform);
        std::string input = write("bad.tif", r);
        std::string err;
        EXPECT_EQ(import_via_run(input, err), 1) << c.says;
        EXPECT_EQ(err, "orvanel-import: " + input + ": its geotransform places nothing: " + c.says + "\n");
        EXPECT_FALSE(exists(out)) << c.says;
    }
}

// a VRT whose raw band reads a file outside its folder is refused, one beside it read; GDAL's option allows any
TEST_F(GuardTest, AVrtsRawBandOutsideItsFolderIsRefusedUnlessAllowed)
{
    std::vector<uint8_t> cells(16 * 16);
    for (size_t i = 0; i < cells.size(); i++)
        cells[i] = (uint8_t)(i % 200);
    fixture::write_bytes(root + "/cells.raw", cells);
    mkdir((root + "/vrt").c_str(), 0777);
    fixture::write_bytes(root + "/vrt/cells.raw", cells);
    auto vrt = [&](const std::string& source, const char* relative) {
        std::string text = "<VRTDataset rasterXSize=\"16\" rasterYSize=\"16\">\n"
                           " <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                           "  <SourceFilename relativeToVRT=\"" + std::string(relative) + "\">" + source +
                           "</SourceFilename>\n"
                           "  <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>16</LineOffset>\n"
                           " </VRTRasterBand>\n</VRTDataset>\n";
        fixture::write_bytes(root + "/vrt/in.vrt", std::vector<uint8_t>(text.begin(), text.end()));
        return root + "/vrt/in.vrt";
    };
    struct Case {
        std::string source;
        const char* relative;
        bool refused;
    };
    const Case cases[] = {
        {"/etc/passwd", "0", true},
        {"../cells.raw", "1", true},
        {root + "/cells.raw", "0", true},
        {"cells.raw", "1", false},
        {root + "/vrt/cells.raw", "0", false},
    };
    for (const Case& c : cases) {
        std::string err;
        int status = import_via_run(vrt(c.source, c.relative), err);
        EXPECT_EQ(status, c.refused ? 1 : 0) << c.source << ": " << err;
        if (c.refused) {
            EXPECT_NE(err.find("outside the VRT's folder"), std::string::npos) << err;
        }
        fixture::remove_tree(out);
    }
    CPLSetConfigOption("GDAL_VRT_RAWRASTERBAND_ALLOWED_SOURCE", "ALL");
    std::string err;
    EXPECT_EQ(import_via_run(vrt(root + "/cells.raw", "0"), err), 0) << err;
    CPLSetConfigOption("GDAL_VRT_RAWRASTERBAND_ALLOWED_SOURCE", nullptr);
}

// a raster 2^31 - 1 cells wide is refused in one line before a row of it is read
TEST_F(GuardTest, ARowTooLongForBoundedMemoryIsRefused)
{
    std::string text = "<VRTDataset rasterXSize=\"2147483647\" rasterYSize=\"2\">\n"
                       " <VRTRasterBand dataType=\"Byte\" band=\"1\"></VRTRasterBand>\n</VRTDataset>\n";
    fixture::write_bytes(root + "/wide.vrt", std::vector<uint8_t>(text.begin(), text.end()));
    std::string err;
    EXPECT_EQ(import_via_run(root + "/wide.vrt", err), 1);
    EXPECT_NE(err.find("its rows of 2147483647 cells are too long"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// a path's control characters are escaped: the error stays one line
TEST_F(GuardTest, APathWithControlCharactersStaysOnOneLine)
{
    std::string err;
    EXPECT_EQ(import_via_run(root + "/no\nsuch\t\x1b.tif", err), 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no\\nsuch\\t\\x1b.tif"), std::string::npos) << err;
    // and a summary's lines stay whole: as many as for a plain name
    fixture::Raster r;
    r.width = r.height = 20;
    r.value = [](int y, int x) { return x + y; };
    std::string input = write("in.tif", r);
    std::vector<std::string> summaries;
    for (const char* dir : {"/plain", "/new\nline"}) {
        ImportOptions o;
        o.input = input;
        o.dir = root + dir;
        ImportResult result;
        std::string error;
        ASSERT_TRUE(importer::import_terrain(o, result, error)) << error;
        summaries.push_back(importer::summary(result));
    }
    EXPECT_EQ(std::count(summaries[0].begin(), summaries[0].end(), '\n'),
              std::count(summaries[1].begin(), summaries[1].end(), '\n'))
        << summaries[1];
    EXPECT_NE(summaries[1].find("/new\\nline/heightmap.bmp"), std::string::npos) << summaries[1];
}

// the child's answer is the read itself: the same grids and description as a read here, its errors the same
TEST_F(GuardTest, AReadInAChildProcessAnswersAsTheReadItself)
{
    fixture::Raster r;
    r.width = 300;
    r.height = 200;
    r.value = [](int y, int x) { return std::sin(x * 0.1) * 100 + y; };
    r.crs = "EPSG:32632";
    double gt[6] = {500000, 30, 0, 5000000, 0, -30};
    std::copy(gt, gt + 6, r.geotransform);
    r.has_nodata = true;
    r.nodata = 7;
    std::string input = write("in.tif", r);
    for (int channels : {1, 3}) {
        std::vector<importer::Grid> here, there;
        importer::Source a, b;
        std::string e1, e2;
        ASSERT_TRUE(importer::read_raster(input, channels, 257, importer::ReadOptions(), here, a, e1)) << e1;
        ASSERT_TRUE(importer::isolated_read(input, channels, 257, importer::ReadOptions(), there, b, e2)) << e2;
        ASSERT_EQ(here.size(), there.size());
        for (size_t i = 0; i < here.size(); i++) {
            EXPECT_EQ(here[i].width, there[i].width);
            EXPECT_EQ(memcmp(here[i].cells.data(), there[i].cells.data(), here[i].cells.size() * 4), 0);
        }
        EXPECT_EQ(a.driver, b.driver);
        EXPECT_EQ(a.valid_cells, b.valid_cells);
        EXPECT_EQ(a.nodata_cells, b.nodata_cells);
        EXPECT_EQ(a.ground_width, b.ground_width);
        EXPECT_EQ(a.unit, b.unit);
    }
    std::vector<importer::Grid> none;
    importer::Source s;
    std::string e1, e2;
    EXPECT_FALSE(importer::read_raster(root + "/missing.tif", 1, 257, importer::ReadOptions(), none, s, e1));
    EXPECT_FALSE(importer::isolated_read(root + "/missing.tif", 1, 257, importer::ReadOptions(), none, s, e2));
    EXPECT_EQ(e1, e2);
}

}  // namespace
