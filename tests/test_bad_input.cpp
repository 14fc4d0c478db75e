// SPDX-License-Identifier: MIT
// test_bad_input.cpp -- the bitmap readers on missing, short, long, foreign and unreadable files.
//
// Neither reader validates anything, so every malformed file still has an
// exact outcome: these tests pin it down byte by byte.
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "image_files/bmp_file.h"

#include "common/opengl.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int TEXELS = FILE_TEXTURE_SIZE * FILE_TEXTURE_SIZE;  // 16384
constexpr int VERTS = GRID_VERTS * GRID_VERTS;
constexpr unsigned TEXTURE_NAME = 7;                                                    // any non-zero name

// How the file under test comes to be.
enum class Source {
    BYTES,       // a regular file holding the case's bytes
    MISSING,     // no file at all
    DIRECTORY,   // a directory of that name: opens, every read fails
    READ_FAILS,  // a link to /proc/self/mem: opens, every read fails with EIO at offset 0
};

// ---- texture fixture: three distinct bytes per pixel, never 0 or 255 ----

uint8_t tex_blue(int k) { return (uint8_t)(1 + k % 251); }
uint8_t tex_green(int k) { return (uint8_t)(1 + (k / 3) % 253); }
uint8_t tex_red(int k) { return (uint8_t)(1 + (k * 7) % 241); }

Bytes texture_file() { return support::texture_bmp([](int k) {
    return ((uint32_t)tex_blue(k) << 16) | ((uint32_t)tex_green(k) << 8) | tex_red(k);
}); }

// texture_file cut (or padded with 0xEE) to exactly n bytes
Bytes texture_file_of_length(size_t n)
{
    Bytes b = texture_file();
    b.resize(n, 0xEE);
    return b;
}

// ---- height fixture: grey levels 6..254, so conditioning leaves the file's part as it is ----

uint8_t grey(int n, int i) { return (uint8_t)(6 + (n * 7 + i * 13) % 249); }

Bytes height_file() { return support::grey_height_bmp(grey); }

Bytes height_file_of_length(size_t n)
{
    Bytes b = height_file();
    b.resize(n, 0xEE);
    return b;
}

// little-endian store into a header
void put_le(Bytes& b, size_t at, uint32_t v, int count)
{
    for (int k = 0; k < count; k++)
        b[at + k] = (uint8_t)(v >> (8 * k));
}

// a 124-byte information header (pixel data at 138) in front of the pixels of a 54-byte-header file
Bytes with_v5_header(const Bytes& plain, int width, int height)
{
    // the plain header's fields, then those that differ; bytes 54..137 start as zero
    Bytes b = bmp::header(width, height);
    b.resize(138 + plain.size() - 54, 0);
    put_le(b, 2, (uint32_t)(138 + plain.size() - 54), 4);
    put_le(b, 10, 138, 4);
    put_le(b, 14, 124, 4);
    put_le(b, 34, (uint32_t)(plain.size() - 54), 4);
    put_le(b, 38, 2835, 4);  // 72 dpi
    put_le(b, 42, 2835, 4);
    put_le(b, 70, 0x73524742, 4);  // colour space "sRGB"
    put_le(b, 122, 4, 4);          // rendering intent
    std::copy(plain.begin() + 54, plain.end(), b.begin() + 138);
    return b;
}

// a 32-bit bitmap (blue, green, red, alpha; rows of width * 4 bytes)
Bytes bmp32(int width, int height, uint32_t seed)
{
    Bytes b = bmp::header(width, height);
    size_t image = (size_t)width * height * 4;
    put_le(b, 2, (uint32_t)(54 + image), 4);
    put_le(b, 28, 32, 2);
    put_le(b, 34, (uint32_t)image, 4);
    std::mt19937 rng(seed);
    for (size_t k = 0; k < image; k++)
        b.push_back((k & 3) == 3 ? 0xFF : (uint8_t)(rng() % 250 + 3));
    return b;
}

Bytes random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = (uint8_t)rng();
    return b;
}

// index of the first difference, -1 if equal
long first_mismatch(const uint8_t* a, const uint8_t* b, size_t n)
{
    for (size_t k = 0; k < n; k++)
        if (a[k] != b[k])
            return (long)k;
    return -1;
}

struct Rgb {
    int r, g, b;
};

class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        dir = support::make_temp_dir();
    }

    void TearDown() override
    {
        for (const std::string& p : made) {
            struct stat st;
            if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                chmod(p.c_str(), 0600);
            if (unlink(p.c_str()) != 0)
                rmdir(p.c_str());
        }
        rmdir(dir.c_str());
    }

    // put the case's file in place under name; returns its path
    std::string place(const char* name, Source source, const Bytes& bytes)
    {
        std::string path = dir + "/" + name;
        switch (source) {
        case Source::BYTES:
            support::write_file(path, bytes);
            break;
        case Source::MISSING:
            return path;
        case Source::DIRECTORY:
            EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
        case Source::READ_FAILS:
            EXPECT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
            break;
        }
        made.push_back(path);
        return path;
    }

    std::string dir;
    std::vector<std::string> made;
};

// ---------------------------------------------------------------------------
// Texture files
// ---------------------------------------------------------------------------

struct TextureCase {
    const char* name;
    Source source;
    Bytes file;
    int exact;  // texels 0 .. exact-1 hold the file's bytes at 54 + 3k, reversed
    Rgb tail;   // every texel from exact on
};

// Texel k that reads the three file bytes at 54 + 3k.
Rgb file_texel(const Bytes& file, int k)
{
    size_t at = BMP_HEADER_BYTES + 3 * (size_t)k;
    return {file[at + 2], file[at + 1], file[at]};
}

std::vector<TextureCase> texture_cases()
{
    std::vector<TextureCase> cases;
    const Rgb none = {-1, -1, -1};
    // the header skip meets end of file: no pixel byte is ever read, the holder keeps its zeros
    cases.push_back({"empty", Source::BYTES, {}, 0, {0, 0, 0}});
    cases.push_back({"cut inside the header", Source::BYTES, texture_file_of_length(20), 0, {0, 0, 0}});
    // the first pixel read meets end of file: 255 lands in holder byte 0 (blue)
    cases.push_back({"header only", Source::BYTES, texture_file_of_length(54), 0, {0, 0, 255}});
    // 2020 pixel bytes: 673 whole pixels, then blue of pixel 673 and end of file on its green
    cases.push_back({"cut in the middle of a row", Source::BYTES, texture_file_of_length(54 + 2020), 673,
                     {tex_red(672), 255, tex_blue(673)}});
    // end of file on the blue read of pixel 1000: green and red stay from pixel 999
    cases.push_back({"cut after a whole pixel", Source::BYTES, texture_file_of_length(54 + 3000), 1000,
                     {tex_red(999), tex_green(999), 255}});
    cases.push_back({"one byte short", Source::BYTES, texture_file_of_length(TEXTURE_FILE_BYTES - 1),
                     TEXELS - 1, {255, tex_green(TEXELS - 1), tex_blue(TEXELS - 1)}});
    cases.push_back({"exact length", Source::BYTES, texture_file(), TEXELS, none});
    cases.push_back({"longer than expected", Source::BYTES, texture_file_of_length(TEXTURE_FILE_BYTES + 5000),
                     TEXELS, none});
    // 29,946 pixel bytes = 9982 whole pixels
    Bytes noise = random_bytes(30000, 20240611);
    Rgb last = file_texel(noise, 9981);
    cases.push_back({"random bytes", Source::BYTES, noise, 9982, {last.r, last.g, 255}});
    cases.push_back({"random bytes, full length", Source::BYTES, random_bytes(TEXTURE_FILE_BYTES, 77), TEXELS,
                     none});
    // still read from offset 54: the header's tail becomes the first 28 texels, the last 28 pixels go unread
    cases.push_back({"124-byte information header", Source::BYTES, with_v5_header(texture_file(), 128, 128),
                     TEXELS, none});
    cases.push_back({"32-bit pixels", Source::BYTES, bmp32(128, 128, 5), TEXELS, none});
    // every read fails without setting end of file: 255 in every holder byte, every texel
    cases.push_back({"directory", Source::DIRECTORY, {}, 0, {255, 255, 255}});
    cases.push_back({"every read fails", Source::READ_FAILS, {}, 0, {255, 255, 255}});
    return cases;
}

// the exact upload sequence of one texture into name
void expect_texture_upload(unsigned name)
{
    std::vector<std::string> expected = {"glBindTexture",   "glTexParameteri", "glTexParameteri",
                                         "glTexParameteri", "glTexParameteri", "glTexImage2D"};
    ASSERT_EQ(standin::names(), expected);
    EXPECT_EQ(standin::calls[0].arg[1], name);
    const GlCall& image = standin::calls[5];
    EXPECT_EQ(image.arg[3], 128);
    EXPECT_EQ(image.arg[4], 128);
    EXPECT_EQ(image.data.size(), (size_t)TEXELS * 3);
}

// the uploaded block against a case's expectation
void expect_texels(const TextureCase& c)
{
    const Bytes block = standin::named("glTexImage2D").at(0).data;
    ASSERT_EQ(block.size(), (size_t)TEXELS * 3);
    for (int k = 0; k < TEXELS; k++) {
        Rgb want = k < c.exact ? file_texel(c.file, k) : c.tail;
        Rgb got = {block[3 * k], block[3 * k + 1], block[3 * k + 2]};
        if (got.r != want.r || got.g != want.g || got.b != want.b) {
            ADD_FAILURE() << "texel " << k << " is (" << got.r << ", " << got.g << ", " << got.b
                          << "), expected (" << want.r << ", " << want.g << ", " << want.b << ")";
            return;
        }
    }
}

TEST_F(BadInput, TextureFilesGiveTheirExactTexelBlock)
{
    for (const TextureCase& c : texture_cases()) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        textures[TEX_WAVES] = TEXTURE_NAME;
        std::string path = place(c.name, c.source, c.file);

        load_texture_bmp(path.c_str(), TEX_WAVES);

        expect_texture_upload(TEXTURE_NAME);
        expect_texels(c);
    }
}

TEST_F(BadInput, LargerHeaderShiftsThePixelsBy28Texels)
{
    Bytes file = with_v5_header(texture_file(), 128, 128);
    textures[TEX_GROUND] = TEXTURE_NAME;
    load_texture_bmp(place("v5.bmp", Source::BYTES, file).c_str(), TEX_GROUND);

    const Bytes block = standin::named("glTexImage2D").at(0).data;
    ASSERT_EQ(block.size(), (size_t)TEXELS * 3);
    // texel 28 is the file's first real pixel; texels 0..27 are the header's tail
    EXPECT_EQ(block[28 * 3], tex_red(0));
    EXPECT_EQ(block[28 * 3 + 1], tex_green(0));
    EXPECT_EQ(block[28 * 3 + 2], tex_blue(0));
    EXPECT_EQ(block[TEXELS * 3 - 1], tex_blue(TEXELS - 29));
}

TEST_F(BadInput, MissingTextureFileMakesNoGlCall)
{
    textures[TEX_WAVES] = TEXTURE_NAME;
    load_texture_bmp(place("waves.bmp", Source::MISSING, {}).c_str(), TEX_WAVES);
    EXPECT_TRUE(standin::calls.empty());
}

// ---------------------------------------------------------------------------
// Height files
// ---------------------------------------------------------------------------

struct HeightCase {
    const char* name;
    Source source;
    Bytes file;
};

// What the reader takes before conditioning: byte 0 of pixel n in file row i,
// at 54 + 772 i + 3 n, becomes vertex (n, i); every read past the end gives 255.
std::vector<uint8_t> raw_heights(const HeightCase& c)
{
    std::vector<uint8_t> raw(VERTS, 255);
    if (c.source != Source::BYTES)
        return raw;  // nothing readable: every read gives end of file
    for (int i = 0; i < GRID_VERTS; i++)
        for (int n = 0; n < GRID_VERTS; n++) {
            size_t at = BMP_HEADER_BYTES + HEIGHT_ROW_BYTES * i + 3 * n;
            if (at < c.file.size())
                raw[n * GRID_VERTS + i] = c.file[at];
        }
    return raw;
}

// raw heights after the shore pass, as load_terrain must leave them
std::vector<uint8_t> conditioned(const std::vector<uint8_t>& raw)
{
    std::memcpy(height_map, raw.data(), VERTS);
    condition_shore();
    std::vector<uint8_t> out(height_map, height_map + VERTS);
    std::memset(height_map, 0, VERTS);
    return out;
}

std::vector<HeightCase> height_cases()
{
    return {
        {"empty", Source::BYTES, {}},
        {"cut inside the header", Source::BYTES, height_file_of_length(20)},
        {"header only", Source::BYTES, height_file_of_length(54)},
        // rows 0..99 whole; row 100 up to pixel 133 (its blue byte is the file's last)
        {"cut in the middle of a row", Source::BYTES, height_file_of_length(54 + HEIGHT_ROW_BYTES * 100 + 400)},
        // only the last fill byte is missing: nothing changes
        {"one byte short", Source::BYTES, height_file_of_length(HEIGHT_FILE_BYTES - 1)},
        // the last pixel's blue byte is missing: vertex (256, 256) becomes 255
        {"last pixel missing", Source::BYTES, height_file_of_length(HEIGHT_FILE_BYTES - 4)},
        {"exact length", Source::BYTES, height_file()},
        {"longer than expected", Source::BYTES, height_file_of_length(HEIGHT_FILE_BYTES + 9000)},
        {"random bytes", Source::BYTES, random_bytes(120000, 20240611)},
        {"random bytes, full length", Source::BYTES, random_bytes(HEIGHT_FILE_BYTES, 99)},
        {"124-byte information header", Source::BYTES, with_v5_header(height_file(), 257, 257)},
        {"32-bit pixels", Source::BYTES, bmp32(257, 257, 11)},
        {"directory", Source::DIRECTORY, {}},
        {"every read fails", Source::READ_FAILS, {}},
    };
}

// every step of the preparation after reading has run
void expect_preparation_ran()
{
    EXPECT_EQ(tex_scale, 1.0f / 256.0f);
    EXPECT_EQ(lod_divisor, 20.0f);
    const LodNode& root = lod_node(LOD_ROOT_LEVEL, 7, 7);
    EXPECT_EQ(root.level, LOD_ROOT_LEVEL);
    EXPECT_EQ(root.size, 32);
    EXPECT_EQ(root.row, 224);
    EXPECT_EQ(lod_node(1, 127, 127).size, 2);
    // flat or not, no cell is vertical: every normal has a y component
    EXPECT_NE(cell_normals[0].y, 0.0f);
    EXPECT_NE(cell_normals[GRID_CELLS * GRID_CELLS - 1].y, 0.0f);
    // colours come from the ramp and the shade: never black
    EXPECT_GT(vertex_colors[0].y, 0.0f);
    // the baked terrain texture went to TEX_TERRAIN
    std::vector<GlCall> images = standin::named("glTexImage2D");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].arg[3], 256);
    EXPECT_EQ(standin::bound_texture(), TEXTURE_NAME);
}

TEST_F(BadInput, HeightFilesGiveTheLayoutsBytesAnd255PastTheEnd)
{
    for (const HeightCase& c : height_cases()) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        std::vector<uint8_t> want = conditioned(raw_heights(c));
        textures[TEX_TERRAIN] = TEXTURE_NAME;
        std::string path = place(c.name, c.source, c.file);

        load_terrain(path.c_str());

        long k = first_mismatch(height_map, want.data(), VERTS);
        EXPECT_EQ(k, -1) << "vertex (" << k / GRID_VERTS << ", " << k % GRID_VERTS << ") is "
                         << (k >= 0 ? (int)height_map[k] : 0) << ", expected " << (k >= 0 ? (int)want[k] : 0);
        expect_preparation_ran();
    }
}

TEST_F(BadInput, HeightCutsLandWhereTheLayoutSays)
{
    struct Spot {
        const char* name;
        size_t length;
        int row, col;  // a vertex
        int before;    // its height before conditioning: the file's grey or 255
    };
    // grey levels are 6..254, so conditioning leaves every vertex as read
    std::vector<Spot> spots = {
        {"header only: the first vertex", 54, 0, 0, 255},
        {"header only: the last vertex", 54, 256, 256, 255},
        {"row 100 cut: last whole row", 54 + HEIGHT_ROW_BYTES * 100 + 400, 256, 99, grey(256, 99)},
        {"row 100 cut: last blue byte in the file", 54 + HEIGHT_ROW_BYTES * 100 + 400, 133, 100, grey(133, 100)},
        {"row 100 cut: first pixel past the end", 54 + HEIGHT_ROW_BYTES * 100 + 400, 134, 100, 255},
        {"row 100 cut: next row", 54 + HEIGHT_ROW_BYTES * 100 + 400, 0, 101, 255},
        {"one byte short: last vertex", HEIGHT_FILE_BYTES - 1, 256, 256, grey(256, 256)},
        {"four bytes short: last vertex", HEIGHT_FILE_BYTES - 4, 256, 256, 255},
        {"four bytes short: the one before", HEIGHT_FILE_BYTES - 4, 255, 256, grey(255, 256)},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.name);
        support::reset_program_state();
        load_terrain(place(s.name, Source::BYTES, height_file_of_length(s.length)).c_str());
        EXPECT_EQ(height_map[s.row * GRID_VERTS + s.col], s.before);
    }
}

TEST_F(BadInput, SeaCutShortIsConditionedAfterReading)
{
    // a sea floor that ends in file row 100: behind the cut everything is 255
    Bytes sea = support::grey_height_bmp([](int, int) { return (uint8_t)0; });
    sea.resize(54 + HEIGHT_ROW_BYTES * 100 + 400);
    load_terrain(place("heightmap.bmp", Source::BYTES, sea).c_str());

    EXPECT_EQ(height_map[10 * GRID_VERTS + 99], 0);     // open sea stays 0
    EXPECT_EQ(height_map[10 * GRID_VERTS + 100], 5);    // a sea corner of a shore cell is lifted
    EXPECT_EQ(height_map[10 * GRID_VERTS + 101], 255);  // past the cut
    EXPECT_EQ(height_map[133 * GRID_VERTS + 100], 5);   // the file's last height, lifted
    EXPECT_EQ(height_map[134 * GRID_VERTS + 100], 255);
}

TEST_F(BadInput, LargerHeaderHeightFieldStartsAt28)
{
    load_terrain(place("v5.bmp", Source::BYTES, with_v5_header(height_file(), 257, 257)).c_str());
    // pixel n of the first row lands at vertex (n + 28, 0): 84 header bytes are 28 pixels
    EXPECT_EQ(height_map[28 * GRID_VERTS + 0], grey(0, 0));
    EXPECT_EQ(height_map[100 * GRID_VERTS + 0], grey(72, 0));
    // rows stay 772 bytes apart, so every file row moves the same way
    EXPECT_EQ(height_map[200 * GRID_VERTS + 50], grey(172, 50));
}

TEST_F(BadInput, MissingHeightFileLeavesEverythingZero)
{
    load_terrain(place("heightmap.bmp", Source::MISSING, {}).c_str());

    EXPECT_TRUE(standin::calls.empty());
    uint8_t zeros[VERTS] = {};
    EXPECT_EQ(first_mismatch(height_map, zeros, VERTS), -1);
    EXPECT_EQ(tex_scale, 0.0f);
    EXPECT_EQ(lod_divisor, 0.0f);
    EXPECT_EQ(vertex_colors[128 * GRID_VERTS + 128].y, 0.0f);
    EXPECT_EQ(cell_normals[0].y, 0.0f);
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        SCOPED_TRACE(level);
        int n = lod_nodes_per_side(level);
        for (int k = 0; k < n * n; k++) {
            const LodNode& node = lod_levels[level][k];
            ASSERT_EQ(node.level | node.size | node.row | node.col | node.flags, 0) << "node " << k;
            ASSERT_EQ(node.edge_error[0] | node.edge_error[1] | node.edge_error[2] | node.edge_error[3], 0);
        }
    }
}

// ---------------------------------------------------------------------------
// A file without read permission
// ---------------------------------------------------------------------------

// Root (or a process with the override capability) opens a mode-000 file
// regardless; anyone else cannot open it.  Ask the system which applies.
bool opens_despite_mode_000(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

TEST_F(BadInput, FileWithoutReadPermissionIsReadOrMissing)
{
    Bytes texture = texture_file();
    std::string tex_path = place("waves.bmp", Source::BYTES, texture);
    std::string height_path = place("heightmap.bmp", Source::BYTES, height_file());
    ASSERT_EQ(chmod(tex_path.c_str(), 0), 0);
    ASSERT_EQ(chmod(height_path.c_str(), 0), 0);
    bool readable = opens_despite_mode_000(tex_path);
    RecordProperty("mode_000_opens", readable ? "yes" : "no");

    textures[TEX_WAVES] = TEXTURE_NAME;
    load_texture_bmp(tex_path.c_str(), TEX_WAVES);
    if (readable) {
        expect_texture_upload(TEXTURE_NAME);
        expect_texels({"mode 000", Source::BYTES, texture, TEXELS, {-1, -1, -1}});
    } else {
        EXPECT_TRUE(standin::calls.empty());
    }

    standin::reset();
    textures[TEX_TERRAIN] = TEXTURE_NAME;
    load_terrain(height_path.c_str());
    if (readable) {
        EXPECT_EQ(height_map[0], grey(0, 0));
        EXPECT_EQ(height_map[256 * GRID_VERTS + 256], grey(256, 256));
        EXPECT_EQ(lod_divisor, 20.0f);
    } else {
        EXPECT_TRUE(standin::calls.empty());
        EXPECT_EQ(height_map[0], 0);
        EXPECT_EQ(lod_divisor, 0.0f);
    }
}

}  // namespace
