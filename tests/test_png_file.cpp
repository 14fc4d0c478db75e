// SPDX-License-Identifier: MIT
// test_png_file.cpp -- the PNG writer's files, read back by ImageMagick, hold exactly the pixels given.
//
// ImageMagick's decoder checks the chunks' CRCs and the zlib stream's
// Adler-32, so a wrong checksum, a bad Huffman code, a copy from the wrong
// distance or a wrong filter each show as a failed read or a changed byte.
#include "image_files/png_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// the pixels of a width x height image, byte k of it pixel(k)
Bytes image(int width, int height, const std::function<uint8_t(size_t k)>& byte)
{
    Bytes rgb((size_t)width * height * 3);
    for (size_t k = 0; k < rgb.size(); k++)
        rgb[k] = byte(k);
    return rgb;
}

// bytes no copy can shorten: a linear congruential sequence, seeded by seed
uint8_t noise(size_t k, uint32_t seed = 1)
{
    uint32_t x = (uint32_t)k * 2654435761u + seed * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return (uint8_t)(x >> 24);
}

// the RGB bytes ImageMagick reads from the PNG file `bytes`; *error says why when it cannot
Bytes read_back(const Bytes& bytes, std::string* error)
{
    const std::string dir = support::make_temp_dir();
    const std::string path = dir + "/image.png";
    support::write_file(path, bytes);
    FILE* p = popen(("convert 'png:" + path + "' -depth 8 rgb:- 2>&1").c_str(), "r");
    Bytes out;
    if (p) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.insert(out.end(), buf, buf + n);
        if (pclose(p) != 0) {
            *error = std::string(out.begin(), out.end());
            out.clear();
        }
    } else {
        *error = "cannot run convert";
    }
    std::filesystem::remove_all(dir);
    return out;
}

TEST(PngFile, ImageMagickReadsBackEveryKindOfImage)
{
    struct Case {
        const char* name;
        int width, height;
        std::function<uint8_t(size_t)> byte;
    };
    const int wide = 400 * 3;  // bytes of a row of the 400-pixel cases
    const std::vector<Case> cases = {
        {"one pixel", 1, 1, [](size_t k) { return (uint8_t)(200 + k); }},
        {"noise, an odd width: literals only", 7, 5, [](size_t k) { return noise(k); }},
        {"noise, many rows: tens of thousands of literals", 300, 100, [](size_t k) { return noise(k, 7); }},
        // the longest copies (258 bytes) and the shortest distances
        {"one colour", 300, 200, [](size_t k) { return (uint8_t)(k % 3 == 0 ? 40 : k % 3 == 1 ? 160 : 250); }},
        // the filters: each row's bytes differ from the row above and the pixel before
        {"smooth gradients", 256, 64,
         [](size_t k) { return (uint8_t)(k % 3 == 0 ? (k / 3) % 256 : k % 3 == 1 ? k / 768 * 4 : (k / 3 + k / 768) % 256); }},
        // rows of noise repeating 20 rows on: copies from about 24,000 bytes back
        {"noise repeating within the window", 400, 120, [&](size_t k) { return noise(k % (20 * wide)); }},
        // two-pixel rows (7 bytes with the filter's) repeating 4,682 rows on: 6 bytes beyond the 32 KiB a copy may reach
        {"noise repeating just beyond the window", 2, 10000, [](size_t k) { return noise(k % (4682 * 6), 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rgb = image(c.width, c.height, c.byte);
        const Bytes file = png::file(c.width, c.height, rgb);
        ASSERT_FALSE(file.empty());
        std::string error;
        const Bytes back = read_back(file, &error);
        ASSERT_EQ(back.size(), rgb.size()) << error;
        EXPECT_TRUE(back == rgb) << "the pixels read back differ";
    }
}

TEST(PngFile, CompressesAndCarriesNoMetadata)
{
    // the three pictures of docs/ are mostly sky, sea and fog: one colour is the extreme of that
    const Bytes flat = image(640, 480, [](size_t k) { return (uint8_t)(k % 3 == 2 ? 230 : 120); });
    const Bytes file = png::file(640, 480, flat);
    EXPECT_LT(file.size(), flat.size() / 100) << "a flat 640 x 480 image takes " << file.size() << " bytes";
    // signature, IHDR, IDAT, IEND: nothing that changes between runs (no time, no text)
    const std::string chunks(file.begin(), file.end());
    EXPECT_EQ(chunks.find("IHDR"), 12u);
    EXPECT_EQ(chunks.find("IDAT"), 37u);
    EXPECT_EQ(chunks.rfind("IEND"), file.size() - 8);
    for (const char* other : {"tIME", "tEXt", "zTXt", "iTXt", "gAMA", "sRGB"})
        EXPECT_EQ(chunks.find(other), std::string::npos) << other;
}

TEST(PngFile, RefusesSizesThatDoNotFit)
{
    EXPECT_TRUE(png::file(0, 4, {}).empty());
    EXPECT_TRUE(png::file(4, 0, {}).empty());
    EXPECT_TRUE(png::file(2, 2, Bytes(11)).empty());
    EXPECT_TRUE(png::file(2, 2, Bytes(13)).empty());
    EXPECT_FALSE(png::file(2, 2, Bytes(12)).empty());
}

}  // namespace
