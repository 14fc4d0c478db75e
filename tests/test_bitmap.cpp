// SPDX-License-Identifier: MIT
// test_bitmap.cpp -- the texture and height readers, the texture upload and load_terrain's pass order.
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int TEXELS = FILE_TEXTURE_SIZE * FILE_TEXTURE_SIZE;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// File bytes of texture pixel k in file order (blue, green, red).  Pixel 0
// is 10, 20, 30; the rest are distinct per channel and never 0 or 255, so a
// swapped channel or a 255 from end of file cannot pass unnoticed.
uint8_t pix_byte0(int k) { return k == 0 ? 10 : (uint8_t)(1 + k % 251); }
uint8_t pix_byte1(int k) { return k == 0 ? 20 : (uint8_t)(2 + (k * 3) % 247); }
uint8_t pix_byte2(int k) { return k == 0 ? 30 : (uint8_t)(3 + (k * 7) % 241); }

Bytes texture_file(size_t length = TEXTURE_FILE_BYTES)
{
    Bytes b = support::texture_bmp([](int k) {
        return ((uint32_t)pix_byte0(k) << 16) | ((uint32_t)pix_byte1(k) << 8) | pix_byte2(k);
    });
    b.resize(length, 0xEE);  // cut, or pad with bytes that must never be read
    return b;
}

// the texel that file pixel k must become: byte order reversed
Rgb texel_of_pixel(int k) { return {pix_byte2(k), pix_byte1(k), pix_byte0(k)}; }

// Heights of the fixture files: 6..254, asymmetric in (n, i), so that
// conditioning leaves them alone and a missing transposition shows.
uint8_t grey(int n, int i) { return (uint8_t)(6 + (n * 3 + i * 7) % 249); }

Bytes height_file(size_t length = HEIGHT_FILE_BYTES)
{
    Bytes b = support::grey_height_bmp(grey);
    b.resize(length, 0xEE);
    return b;
}

// height_map at vertex (n, i) is height(n, i) everywhere; reports the first five that are not
void expect_heights(const std::function<int(int n, int i)>& height)
{
    int bad = 0;
    for (int i = 0; i < GRID_VERTS && bad < 5; i++)
        for (int n = 0; n < GRID_VERTS && bad < 5; n++)
            if (height_map[n * GRID_VERTS + i] != height(n, i)) {
                ADD_FAILURE() << "vertex (" << n << ", " << i << ") is " << (int)height_map[n * GRID_VERTS + i]
                              << ", expected " << height(n, i);
                bad++;
            }
}

class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        dir = support::make_temp_dir();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string file(const char* name, const Bytes& bytes) { return support::write_file(dir + "/" + name, bytes); }
    std::string missing(const char* name) const { return dir + "/" + name; }

    std::string dir;
};

// ---------------------------------------------------------------------------
// Texture files
// ---------------------------------------------------------------------------

TEST_F(BitmapTest, TextureUploadGoesToTheSlotsNameWithTheExactSequence)
{
    const unsigned names[TEX_COUNT] = {11, 12, 13};
    Bytes expected;
    for (int k = 0; k < TEXELS; k++) {
        Rgb t = texel_of_pixel(k);
        expected.insert(expected.end(), {(uint8_t)t.r, (uint8_t)t.g, (uint8_t)t.b});
    }
    std::string path = file("waves.bmp", texture_file());
    for (int slot = 0; slot < TEX_COUNT; slot++) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        standin::reset();
        for (int s = 0; s < TEX_COUNT; s++)
            textures[s] = names[s];
        load_texture_bmp(path.c_str(), slot);
        EXPECT_EQ(support::texture_upload_faults(names[slot], GL_REPEAT, FILE_TEXTURE_SIZE, &expected), "");
    }
}

TEST_F(BitmapTest, FirstPixelBytes10_20_30BecomeRed30Green20Blue10)
{
    textures[TEX_GROUND] = 5;
    load_texture_bmp(file("ground.bmp", texture_file()).c_str(), TEX_GROUND);
    const Bytes block = standin::named("glTexImage2D").at(0).data;
    ASSERT_EQ(block.size(), (size_t)TEXELS * 3);
    EXPECT_EQ(block[0], 30);
    EXPECT_EQ(block[1], 20);
    EXPECT_EQ(block[2], 10);
}

// The length of the file decides how much of it lands in the block.
TEST_F(BitmapTest, TextureFileLengthDecidesTheTexelBlock)
{
    struct Case {
        const char* name;
        size_t length;
        int exact;  // texels 0 .. exact-1 hold their file pixel
        Rgb tail;   // every texel from `exact` on
    };
    const Rgb none = {-1, -1, -1};
    const size_t pixels = BMP_HEADER_BYTES;  // offset of the first pixel byte
    const std::vector<Case> cases = {
        // the header skip meets end of file: the holder is never written
        {"empty file", 0, 0, {0, 0, 0}},
        {"ends inside the header", 30, 0, {0, 0, 0}},
        // the first pixel read meets end of file: 255 in holder byte 0 (blue)
        {"ends after the header", pixels, 0, {0, 0, 255}},
        // ends inside the first pixel: the unread holder byte stays 0
        {"ends after the first byte of pixel 0", pixels + 1, 0, {0, 255, 10}},
        {"ends after two bytes of pixel 0", pixels + 2, 0, {255, 20, 10}},
        // pixel 100's blue is the last byte: green 255, red still pixel 99's
        {"ends after the first byte of pixel 100", pixels + 301, 100, {pix_byte2(99), 255, pix_byte0(100)}},
        {"one byte short", TEXTURE_FILE_BYTES - 1, TEXELS - 1,
         {255, pix_byte1(TEXELS - 1), pix_byte0(TEXELS - 1)}},
        {"exact length", TEXTURE_FILE_BYTES, TEXELS, none},
        {"longer than the layout", TEXTURE_FILE_BYTES + 4000, TEXELS, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        textures[TEX_WAVES] = 3;
        load_texture_bmp(file("t.bmp", texture_file(c.length)).c_str(), TEX_WAVES);

        ASSERT_EQ(standin::count("glTexImage2D"), 1);
        const Bytes block = standin::named("glTexImage2D")[0].data;
        ASSERT_EQ(block.size(), (size_t)TEXELS * 3);
        for (int k = 0; k < TEXELS; k++) {
            Rgb want = k < c.exact ? texel_of_pixel(k) : c.tail;
            Rgb got = {block[3 * k], block[3 * k + 1], block[3 * k + 2]};
            if (!(got == want)) {
                ADD_FAILURE() << "texel " << k << " is " << got << ", expected " << want;
                break;
            }
        }
    }
}

TEST_F(BitmapTest, MissingTextureFileMakesNoGlCall)
{
    textures[TEX_WAVES] = 4;
    load_texture_bmp(missing("waves.bmp").c_str(), TEX_WAVES);
    EXPECT_TRUE(standin::calls.empty());
    EXPECT_EQ(textures[TEX_WAVES], 4u);
}

// ---------------------------------------------------------------------------
// Height files
// ---------------------------------------------------------------------------

// Pixel n of file row i is vertex (n, i), and only the pixel's first (blue) byte counts.
TEST_F(BitmapTest, HeightFileIsReadTransposedFromTheBlueByte)
{
    struct Case {
        const char* name;
        std::function<uint32_t(int n, int i)> pixel_bgr;  // 0xBBGGRR
        std::function<int(int n, int i)> height;
    };
    const std::vector<Case> cases = {
        {"grey pixels", [](int n, int i) { return 0x010101u * grey(n, i); }, grey},
        {"green and red differ from blue",
         [](int n, int i) {
             uint32_t g = grey(n, i);
             return (g << 16) | ((255 - g) << 8) | (uint32_t)((n + 2 * i) & 0xFF);
         },
         grey},
        // an all-zero field is left at zero by conditioning
        {"pure red everywhere", [](int, int) { return 0x0000FFu; }, [](int, int) { return 0; }},
        {"pure blue everywhere", [](int, int) { return 0xFF0000u; }, [](int, int) { return 255; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        load_terrain(file("heightmap.bmp", support::height_bmp(c.pixel_bgr)).c_str());
        expect_heights(c.height);
    }
}

// Reads past the end give 255; bytes beyond the layout are never used.
TEST_F(BitmapTest, HeightFileLengthDecidesWhatIsRead)
{
    // row 3 cut after the blue byte of pixel 10
    const size_t cut = BMP_HEADER_BYTES + 3 * HEIGHT_ROW_BYTES + 3 * 10 + 1;
    struct Case {
        const char* name;
        size_t length;
        std::function<int(int n, int i)> height;
    };
    const std::vector<Case> cases = {
        {"exact length", HEIGHT_FILE_BYTES, grey},
        {"longer than the layout", HEIGHT_FILE_BYTES + 5000, grey},
        {"only the last fill byte missing", HEIGHT_FILE_BYTES - 1, grey},
        {"ends after the header", BMP_HEADER_BYTES, [](int, int) { return 255; }},
        {"ends inside file row 3",
         cut,
         [](int n, int i) { return i < 3 || (i == 3 && n <= 10) ? grey(n, i) : 255; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        load_terrain(file("heightmap.bmp", height_file(c.length)).c_str());
        expect_heights(c.height);
        // the preparation runs on a short file as on a whole one
        EXPECT_EQ(lod_divisor, 20.0f);
        EXPECT_EQ(standin::count("glTexImage2D"), 1);
    }
}

TEST_F(BitmapTest, MissingHeightFileLeavesEveryTableZeroAndMakesNoGlCall)
{
    textures[TEX_TERRAIN] = 9;
    load_terrain(missing("heightmap.bmp").c_str());

    EXPECT_TRUE(standin::calls.empty());
    EXPECT_EQ(tex_scale, 0.0f);
    EXPECT_EQ(lod_divisor, 0.0f);
    int nonzero_heights = 0, nonzero_colors = 0, nonzero_normals = 0;
    for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++) {
        nonzero_heights += height_map[k] != 0;
        const Vector3& v = vertex_colors[k];
        nonzero_colors += v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
    }
    for (const Vector3& n : cell_normals)
        nonzero_normals += n.x != 0.0f || n.y != 0.0f || n.z != 0.0f;
    EXPECT_EQ(nonzero_heights, 0);
    EXPECT_EQ(nonzero_colors, 0);  // black, not the colour of height 0
    EXPECT_EQ(nonzero_normals, 0);
    int nonzero_nodes = 0;
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++) {
        int n = lod_nodes_per_side(level);
        for (int k = 0; k < n * n; k++) {
            const LodNode& node = lod_levels[level][k];
            nonzero_nodes += (node.level | node.size | node.row | node.col | node.flags | node.edge_error[0] |
                              node.edge_error[1] | node.edge_error[2] | node.edge_error[3]) != 0;
        }
    }
    EXPECT_EQ(nonzero_nodes, 0);
}

// ---------------------------------------------------------------------------
// load_terrain's preparation order
// ---------------------------------------------------------------------------

// A field of 50 with one vertex of 0 at (11, 10): conditioning lifts it to 5,
// and the normals, colours, texture and pyramid must all see the 5.
TEST_F(BitmapTest, LoadTerrainPreparesFromTheConditionedHeights)
{
    textures[TEX_TERRAIN] = 21;
    Bytes bmp = support::grey_height_bmp([](int n, int i) { return (uint8_t)(n == 11 && i == 10 ? 0 : 50); });
    load_terrain(file("heightmap.bmp", bmp).c_str());

    EXPECT_EQ(height_map[11 * GRID_VERTS + 10], 5);

    // cell (11, 10) is the triangle (11, 10), (11, 11), (12, 11): d1 = 0.05 * 45, d2 = 0
    const double d1 = 0.05 * 45;
    const double len = std::sqrt(1 + d1 * d1);
    const Vector3 n = cell_normals[11 * GRID_CELLS + 10];
    EXPECT_NEAR(n.x, 0.0, 1e-6);
    EXPECT_NEAR(n.y, 1 / len, 1e-6);
    EXPECT_NEAR(n.z, -d1 / len, 1e-6);

    // colours are the ramp's, then shaded: flat 50 gives 0.6 * 0.74644
    const Vector3 far = vertex_colors[100 * GRID_VERTS + 200];
    EXPECT_EQ(far.x, 0.0f);
    EXPECT_NEAR(far.y, 0.447864, 1e-6);
    EXPECT_EQ(far.z, 0.0f);

    // the bake runs after the shading
    ASSERT_EQ(standin::count("glTexImage2D"), 1);
    const GlCall image = standin::named("glTexImage2D")[0];
    EXPECT_EQ(image.arg[3], 256);
    const Bytes& block = image.data;
    ASSERT_EQ(block.size(), 256u * 256u * 3u);
    const size_t at = ((size_t)200 * 256 + 100) * 3;
    EXPECT_EQ(Rgb({block[at], block[at + 1], block[at + 2]}), Rgb({0, 114, 0}));
    EXPECT_EQ(standin::bound_texture(), 21u);

    EXPECT_EQ(tex_scale, 1.0f / 256.0f);
    EXPECT_EQ(lod_divisor, 20.0f);

    // level-1 node (5, 5): edge 0 runs (10, 10) - (12, 10) with its midpoint at (11, 10)
    const LodNode& node = lod_node(1, 5, 5);
    EXPECT_EQ(node.row, 10);
    EXPECT_EQ(node.col, 10);
    EXPECT_EQ(node.edge_error[0], 45);
    EXPECT_EQ(node.flags, 0);
    EXPECT_EQ(lod_node(LOD_ROOT_LEVEL, 7, 7).row, 224);
}

// Sea at 4 with land of 100 from grid row 128 on.  One pass of the shore
// conditioning leaves sea vertex (0, 0) at 4 >> 2 = 1 and the sea behind
// it at 0; a second pass would find cell (0, 0) low again and push the 1
// to 0.  So the 1 shows that the preparation conditions exactly once.
TEST_F(BitmapTest, LoadTerrainConditionsTheShoreExactlyOnce)
{
    textures[TEX_TERRAIN] = 21;
    Bytes bmp = support::grey_height_bmp([](int n, int) { return (uint8_t)(n >= 128 ? 100 : 4); });
    load_terrain(file("heightmap.bmp", bmp).c_str());

    EXPECT_EQ(height_map[0], 1);
    EXPECT_EQ(height_map[1], 0);
    EXPECT_EQ(height_map[50 * GRID_VERTS + 50], 0);
    EXPECT_EQ(height_map[127 * GRID_VERTS + 50], 5);  // the shore row is lifted
    EXPECT_EQ(height_map[200 * GRID_VERTS + 50], 100);

    condition_shore();  // what a second pass would do
    EXPECT_EQ(height_map[0], 0);
}

TEST_F(BitmapTest, LodDivisorIsTwentyTimesTheDetailSetting)
{
    std::string path = file("heightmap.bmp", height_file());
    for (int detail : {1, 2, 3}) {
        SCOPED_TRACE(detail);
        support::reset_program_state();
        lod_detail = detail;
        load_terrain(path.c_str());
        EXPECT_EQ(lod_divisor, 20.0f * detail);
        EXPECT_EQ(lod_detail, detail);
    }
}

}  // namespace
