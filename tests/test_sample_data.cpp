// SPDX-License-Identifier: MIT
// test_sample_data.cpp -- the generated sample bitmaps: layout, island content, textures, determinism.
#include "common/shared.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le(const Bytes& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; k--)
        v = v << 8 | b[at + k];
    return v;
}

Bytes read_file(const std::string& path)
{
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    int ch;
    while ((ch = std::fgetc(f)) != EOF)
        out.push_back((uint8_t)ch);
    std::fclose(f);
    return out;
}

// FNV-1a: a fixed fingerprint of a file's bytes
uint64_t fingerprint(const Bytes& b)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t x : b) {
        h ^= x;
        h *= 1099511628211ull;
    }
    return h;
}

struct SampleFile {
    const char* name;
    Bytes (*make)();
    int side;
    uint32_t file_size;
};

const SampleFile FILES[] = {
    {"heightmap.bmp", sample::heightmap_bmp, 257, 198458},
    {"waves.bmp", sample::waves_bmp, 128, 49206},
    {"ground.bmp", sample::ground_bmp, 128, 49206},
};

// each file generated once for the whole suite
const Bytes& generated(int which)
{
    static Bytes files[3];
    if (files[which].empty())
        files[which] = FILES[which].make();
    return files[which];
}

class SampleData : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }
};

// the conditioned height field as the program loads it from the generated file
class LoadedIsland : public SampleData {
protected:
    void SetUp() override
    {
        SampleData::SetUp();
        std::string dir = support::make_temp_dir();
        std::string path = support::write_file(dir + "/heightmap.bmp", generated(0));
        load_terrain(path.c_str());
        std::remove(path.c_str());
        std::remove(dir.c_str());
    }
    static int h(int row, int col) { return height_map[row * GRID_VERTS + col]; }
};

}  // namespace

TEST_F(SampleData, HeadersDescribeBottomUp24BitBitmapsWithNoColourTable)
{
    for (int k = 0; k < 3; k++) {
        const SampleFile& f = FILES[k];
        SCOPED_TRACE(f.name);
        const Bytes& b = generated(k);
        ASSERT_EQ(b.size(), f.file_size);
        uint32_t row_bytes = ((uint32_t)f.side * 3 + 3) & ~3u;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le(b, 2, 4), f.file_size);
        EXPECT_EQ(le(b, 6, 4), 0u);   // reserved
        EXPECT_EQ(le(b, 10, 4), 54u);  // pixels right after the two headers
        EXPECT_EQ(le(b, 14, 4), 40u);  // plain information header
        EXPECT_EQ((int32_t)le(b, 18, 4), f.side);
        EXPECT_EQ((int32_t)le(b, 22, 4), f.side);  // positive: bottom-up
        EXPECT_EQ(le(b, 26, 2), 1u);
        EXPECT_EQ(le(b, 28, 2), 24u);
        EXPECT_EQ(le(b, 30, 4), 0u);  // uncompressed
        EXPECT_EQ(le(b, 34, 4), row_bytes * (uint32_t)f.side);
        EXPECT_EQ(le(b, 46, 4), 0u);  // no colour table
        EXPECT_EQ(le(b, 50, 4), 0u);
        EXPECT_EQ(54 + row_bytes * f.side, f.file_size);
    }
}

TEST_F(SampleData, HeightFileRowsAreGreyPixelsOfTheHeightsWithOneFillByte)
{
    const Bytes& b = generated(0);
    Bytes g = sample::island_heights();
    ASSERT_EQ(g.size(), 257u * 257u);
    for (int i = 0; i < 257; i++) {
        size_t row = 54 + 772 * (size_t)i;
        for (int n = 0; n < 257; n++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(b[row + 3 * n + k], g[i * 257 + n]) << "file row " << i << " pixel " << n;
        ASSERT_EQ(b[row + 771], 0) << "fill byte of file row " << i;
    }
}

TEST_F(SampleData, WritesTheThreeFilesIntoTheFolder)
{
    std::string dir = support::make_temp_dir();
    ASSERT_TRUE(sample::write_sample_files(dir));
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(FILES[k].name);
        std::string path = dir + "/" + FILES[k].name;
        EXPECT_EQ(read_file(path), generated(k));
        std::remove(path.c_str());
    }
    std::remove(dir.c_str());
    EXPECT_FALSE(sample::write_sample_files(dir + "/no-such-folder"));
}

TEST_F(SampleData, OutputIsTheSameOnEveryRunAndMachine)
{
    // Only integer arithmetic decides the bytes, so these fingerprints hold
    // everywhere; a deliberate change of the sample data updates them.
    const uint64_t expected[] = {0xee468f43b845013bull, 0x35c6a24957aaadd3ull, 0x1d2e098b11ce13b3ull};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(FILES[k].name);
        EXPECT_EQ(FILES[k].make(), generated(k));
        EXPECT_EQ(fingerprint(generated(k)), expected[k]) << std::hex << fingerprint(generated(k));
    }
}

TEST_F(LoadedIsland, ProgramFindsEveryLandHeightAtItsGridVertex)
{
    // conditioning touches only heights up to 5, so land must arrive as
    // generated; a transposed file would put the island's heights elsewhere
    int land = 0;
    for (int r = 0; r < GRID_VERTS; r++)
        for (int c = 0; c < GRID_VERTS; c++) {
            int want = sample::island_height(r, c);
            if (want > 5) {
                land++;
                ASSERT_EQ(h(r, c), want) << "vertex (" << r << ", " << c << ")";
            } else {
                ASSERT_LE(h(r, c), 5) << "vertex (" << r << ", " << c << ")";
            }
        }
    EXPECT_GT(land, GRID_VERTS * GRID_VERTS / 3);
}

TEST_F(LoadedIsland, EveryBandOfTheColourRampIsWellRepresented)
{
    struct Band {
        int lo, hi;
        int at_least;  // vertices
    };
    const Band bands[] = {{0, 5, 10000}, {6, 11, 500}, {12, 119, 10000}, {120, 149, 500}, {150, 255, 500}};
    for (const Band& band : bands) {
        SCOPED_TRACE(testing::Message() << "heights " << band.lo << ".." << band.hi);
        int n = 0;
        for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
            n += height_map[k] >= band.lo && height_map[k] <= band.hi;
        EXPECT_GE(n, band.at_least);
    }
}

TEST_F(LoadedIsland, SeaSurroundsTheIslandAndTheShoreIsConditioned)
{
    int sea_cells = 0, lifted_shore = 0;
    for (int r = 0; r < GRID_CELLS; r++)
        for (int c = 0; c < GRID_CELLS; c++) {
            // pushed to the bottom: below the water plane
            sea_cells += h(r, c) <= 1 && h(r + 1, c) <= 1 && h(r, c + 1) <= 1 && h(r + 1, c + 1) <= 1;
            lifted_shore += h(r, c) == 5;
        }
    EXPECT_GE(sea_cells, GRID_CELLS * GRID_CELLS / 5);
    EXPECT_GE(lifted_shore, 300);
    for (int k = 0; k < GRID_VERTS; k++) {
        SCOPED_TRACE(k);
        EXPECT_LE(h(k, 0), 5);
        EXPECT_LE(h(k, 256), 5);
        EXPECT_LE(h(0, k), 5);
        EXPECT_LE(h(256, k), 5);
    }
}

TEST_F(LoadedIsland, StartPoseLooksOverWaterAtLandAndPeaksAhead)
{
    // camera at row 128.5, column 1 looking toward larger columns; the
    // frame's half-width is about 0.55 of the distance ahead
    EXPECT_LE(h(128, 1), 1);
    EXPECT_LE(h(129, 1), 1);
    // open water just in front (the lower part of the first frame)...
    for (int c = 1; c <= 20; c++)
        EXPECT_LE(h(128, c), 1) << "column " << c;
    // ...a shore within the next 30 columns...
    int shore = -1;
    for (int c = 21; c <= 50 && shore < 0; c++)
        if (h(128, c) >= 12)
            shore = c;
    EXPECT_GE(shore, 0);
    // ...and snowy peaks in the middle half of the frame (|row - 128.5| < col / 4)
    int peaks = 0;
    for (int c = 60; c <= 220; c++)
        for (int r = 0; r < GRID_VERTS; r++)
            peaks += 2 * std::abs(2 * r - 257) < c && h(r, c) >= 150;
    EXPECT_GE(peaks, 500);
}

// sum of absolute channel differences of texel (x0, y0) and (x1, y1)
static int texel_distance(const Bytes& b, int x0, int y0, int x1, int y1)
{
    int d = 0;
    for (int k = 0; k < 3; k++)
        d += std::abs((int)b[54 + (y0 * 128 + x0) * 3 + k] - (int)b[54 + (y1 * 128 + x1) * 3 + k]);
    return d;
}

TEST_F(SampleData, TexturesTileWithoutSeams)
{
    for (int which = 1; which <= 2; which++) {
        SCOPED_TRACE(FILES[which].name);
        const Bytes& b = generated(which);
        // across the wrap (x 127 to 0, and y 127 to 0) the texture must be as
        // continuous as between any two neighbours inside it
        long inner = 0, across = 0;
        int inner_max = 0, across_max = 0;
        for (int a = 0; a < 128; a++) {
            for (int k = 0; k < 127; k++) {
                int d = std::max(texel_distance(b, k, a, k + 1, a), texel_distance(b, a, k, a, k + 1));
                inner += texel_distance(b, k, a, k + 1, a) + texel_distance(b, a, k, a, k + 1);
                inner_max = std::max(inner_max, d);
            }
            int d = std::max(texel_distance(b, 127, a, 0, a), texel_distance(b, a, 127, a, 0));
            across += texel_distance(b, 127, a, 0, a) + texel_distance(b, a, 127, a, 0);
            across_max = std::max(across_max, d);
        }
        EXPECT_GT(inner_max, 0);  // not a flat colour
        EXPECT_LE(across_max, inner_max);
        EXPECT_LE(across * 127, 2 * inner);  // mean step across the wrap at most twice the mean inside
    }
}

TEST_F(SampleData, WavesAreBlueAndGroundIsEarthy)
{
    struct Expect {
        int which;
        bool (*looks_right)(long r, long g, long b);
    };
    const Expect cases[] = {
        {1, [](long r, long g, long b) { return b > g + 30 && g > r; }},
        {2, [](long r, long g, long b) { return r > g && g > b && r < 180; }},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(FILES[e.which].name);
        const Bytes& t = generated(e.which);
        long sum[3] = {0, 0, 0};
        int lo = 255, hi = 0;
        for (int k = 0; k < 128 * 128; k++) {
            for (int c = 0; c < 3; c++)
                sum[c] += t[54 + 3 * k + c];
            lo = std::min(lo, (int)t[54 + 3 * k]);
            hi = std::max(hi, (int)t[54 + 3 * k]);
        }
        // file order blue, green, red; means in 0..255
        long n = 128 * 128;
        EXPECT_TRUE(e.looks_right(sum[2] / n, sum[1] / n, sum[0] / n))
            << "mean rgb " << sum[2] / n << " " << sum[1] / n << " " << sum[0] / n;
        EXPECT_GE(hi - lo, 40) << "the blue channel should vary visibly";
    }
}
