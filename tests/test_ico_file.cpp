// SPDX-License-Identifier: MIT
// test_ico_file.cpp -- the ICO writer's files, read back by ImageMagick, hold exactly the pictures given, at every size.
#include "image_files/ico_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// side x side pixels no two neighbours of which agree, different for each side
Bytes noise_picture(int side)
{
    Bytes rgb((size_t)side * side * 3);
    for (size_t k = 0; k < rgb.size(); k++) {
        uint32_t x = (uint32_t)k * 2654435761u + (uint32_t)side * 40503u;
        x ^= x >> 13;
        rgb[k] = (uint8_t)((x * 0x5bd1e995u) >> 24);
    }
    return rgb;
}

// what ImageMagick reads from the ICO file `bytes`: each image's width and
// RGB bytes, in the file's order; *error says why when it cannot
std::vector<std::pair<int, Bytes>> read_back(const Bytes& bytes, size_t count, std::string* error)
{
    const std::string dir = support::make_temp_dir();
    const std::string path = dir + "/icon.ico";
    support::write_file(path, bytes);
    std::vector<std::pair<int, Bytes>> out;
    for (size_t k = 0; k < count && error->empty(); k++) {
        const std::string image = "'ico:" + path + "[" + std::to_string(k) + "]'";
        FILE* p = popen(("identify -format %w " + image + " && convert " + image + " -depth 8 rgb:- 2>&1").c_str(), "r");
        Bytes text;
        char buf[65536];
        for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;)
            text.insert(text.end(), buf, buf + n);
        if (!p || pclose(p) != 0) {
            *error = "cannot read image " + std::to_string(k) + ": " + std::string(text.begin(), text.end());
            break;
        }
        // identify prints the width with no line end, then come the pixels
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            digits++;
        out.push_back({std::stoi(std::string(text.begin(), text.begin() + (long)digits)),
                       Bytes(text.begin() + (long)digits, text.end())});
    }
    std::filesystem::remove_all(dir);
    return out;
}

TEST(IcoFile, ImageMagickReadsBackEveryPictureAtItsSize)
{
    // one pixel; widths whose mask rows need padding (3, 33) or not (32); 256, which the directory writes as 0
    const std::vector<int> sides = {1, 3, 32, 33, 256};
    std::vector<ico::Picture> pictures;
    for (int side : sides)
        pictures.push_back({side, noise_picture(side)});
    const Bytes file = ico::file(pictures);
    ASSERT_FALSE(file.empty());
    std::string error;
    const auto back = read_back(file, sides.size(), &error);
    ASSERT_EQ(back.size(), sides.size()) << error;
    for (size_t k = 0; k < sides.size(); k++) {
        SCOPED_TRACE(::testing::Message() << sides[k] << " x " << sides[k]);
        EXPECT_EQ(back[k].first, sides[k]);
        EXPECT_TRUE(back[k].second == pictures[k].rgb) << "the pixels read back differ (" << back[k].second.size()
                                                       << " bytes)";
    }
}

TEST(IcoFile, RefusesPicturesThatDoNotFit)
{
    EXPECT_TRUE(ico::file({{0, {}}}).empty());
    EXPECT_TRUE(ico::file({{257, Bytes(257 * 257 * 3)}}).empty());
    EXPECT_TRUE(ico::file({{2, Bytes(12)}, {2, Bytes(11)}}).empty());
    EXPECT_FALSE(ico::file({{2, Bytes(12)}}).empty());
}

}  // namespace
