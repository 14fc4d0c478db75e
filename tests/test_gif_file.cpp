// SPDX-License-Identifier: MIT
// test_gif_file.cpp -- the film's GIF read back by giflib: frames as drawn, one palette, a loop, delays, same bytes.
#include "film/gif_file.h"
#include "tests/test_support.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int W = 40, H = 30;

// a sky gradient over a moving square of four colours: frame k
std::vector<uint8_t> frame_pixels(int k)
{
    std::vector<uint8_t> rgb(W * H * 3);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t* p = &rgb[(y * W + x) * 3];
            p[0] = (uint8_t)(150 + y), p[1] = (uint8_t)(150 + y), p[2] = 240;
            if (x >= 5 + k && x < 15 + k && y >= 10 && y < 20) {
                const int c = (x + y) % 4;
                p[0] = (uint8_t)(40 * c), p[1] = (uint8_t)(200 - 30 * c), p[2] = (uint8_t)(20 * c);
            }
        }
    return rgb;
}

// the film of frames 0 .. count-1 written to path; its bytes
std::vector<uint8_t> write_film(const std::string& path, int count, int fps)
{
    std::vector<uint8_t> sample;
    for (int k = 0; k < count; k++) {
        const std::vector<uint8_t> f = frame_pixels(k);
        sample.insert(sample.end(), f.begin(), f.end());
    }
    EXPECT_TRUE(gif_begin(path, W, H, make_gif_palette(sample)));
    for (int k = 0; k < count; k++)
        EXPECT_TRUE(gif_frame(frame_pixels(k).data(), gif_delay(k, fps)));
    EXPECT_TRUE(gif_end());
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GifFile, FramesReadBackAsDrawnThroughOnePalette)
{
    const std::string dir = support::make_temp_dir();
    const int count = 6;
    write_film(dir + "/f.gif", count, 20);
    int error = 0;
    GifFileType* gif = DGifOpenFileName((dir + "/f.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, W);
    EXPECT_EQ(gif->SHeight, H);
    ASSERT_EQ(gif->ImageCount, count);
    ASSERT_NE(gif->SColorMap, nullptr);
    // the loop: the application block before the first image, then its sub-block 1, 0, 0 (forever)
    const SavedImage& first = gif->SavedImages[0];
    bool loops = false;
    for (int i = 0; i + 1 < first.ExtensionBlockCount; i++) {
        const ExtensionBlock &app = first.ExtensionBlocks[i], &sub = first.ExtensionBlocks[i + 1];
        loops |= app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                 std::string((const char*)app.Bytes, 11) == "NETSCAPE2.0" && sub.ByteCount == 3 && sub.Bytes[0] == 1 &&
                 sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
    }
    EXPECT_TRUE(loops) << "no loop extension";
    std::vector<int> shown(W * H, -1);  // palette entries as a viewer composes them
    for (int k = 0; k < count; k++) {
        const SavedImage& image = gif->SavedImages[k];
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << "frame " << k << " has a palette of its own";
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, 5) << "20 frames a second";
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                const int e = image.RasterBits[y * d.Width + x];
                if (e != gcb.TransparentColor)
                    shown[(d.Top + y) * W + d.Left + x] = e;
            }
        const std::vector<uint8_t> want = frame_pixels(k);
        int worst = 0;
        for (int i = 0; i < W * H; i++) {
            ASSERT_GE(shown[i], 0) << "frame " << k << " leaves pixel " << i << " unset";
            const GifColorType c = gif->SColorMap->Colors[shown[i]];
            const int d2 = (c.Red - want[3 * i]) * (c.Red - want[3 * i]) + (c.Green - want[3 * i + 1]) * (c.Green - want[3 * i + 1]) +
                           (c.Blue - want[3 * i + 2]) * (c.Blue - want[3 * i + 2]);
            worst = d2 > worst ? d2 : worst;
        }
        // few colours in all: the palette holds them within its 5-bit steps
        EXPECT_LE(worst, 3 * 8 * 8) << "frame " << k;
    }
    // after the first frame only the moving square's box is stored
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width, W);
    EXPECT_LE(gif->SavedImages[1].ImageDesc.Width, 11);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Height, 10);
    DGifCloseFile(gif, &error);
}

TEST(GifFile, TheSameFramesGiveTheSameBytes)
{
    const std::string dir = support::make_temp_dir();
    const std::vector<uint8_t> a = write_film(dir + "/a.gif", 4, 30), b = write_film(dir + "/b.gif", 4, 30);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(GifFile, DelaysAddUpToTheFilmsLength)
{
    // hundredths of a second: at 30 frames a second 3, 3, 4 ... so that 30 frames last one second
    for (int fps : {1, 7, 20, 24, 25, 30, 60, 100}) {
        int total = 0;
        for (int k = 0; k < fps * 3; k++) {
            const int d = gif_delay(k, fps);
            EXPECT_GE(d, 100 / fps) << fps;
            EXPECT_LE(d, 100 / fps + 1) << fps;
            total += d;
        }
        EXPECT_EQ(total, 300) << fps;
    }
}

}  // namespace
