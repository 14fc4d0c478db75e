// SPDX-License-Identifier: MIT
// gif_file.cpp -- the GIF's palette, nearest-colour mapping, changed boxes and giflib's encoder.
#include "film/gif_file.h"

#include <gif_lib.h>

#include <cstring>

namespace {

constexpr int LOOKUP_BITS = 6;  // the nearest colour is kept per 6-bit cube of RGB
constexpr int LOOKUP_SIZE = 1 << (3 * LOOKUP_BITS);
constexpr uint8_t LOOKUP_EMPTY = 0xFF;  // the transparent entry: never a nearest colour

// the film being written: one at a time
struct GifState {
    GifFileType* file = nullptr;
    int width = 0, height = 0, frames = 0;
    GifPalette palette = {};
    std::vector<uint8_t> lookup;     // LOOKUP_SIZE nearest entries
    std::vector<uint8_t> previous;   // the last frame's entries, as shown
    std::vector<uint8_t> current;
    std::vector<uint8_t> line;
};

GifState gif;

// the palette entry nearest to (r, g, b), by squared distance; the first of equals
uint8_t nearest_entry(int r, int g, int b)
{
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < gif.palette.count; i++) {
        const int dr = r - gif.palette.rgb[i][0], dg = g - gif.palette.rgb[i][1], db = b - gif.palette.rgb[i][2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return (uint8_t)best;
}

// the entry of one pixel, through the lookup of its cube (made the first time it is asked)
uint8_t entry_of(const uint8_t* p)
{
    constexpr int shift = 8 - LOOKUP_BITS;
    const int key = ((p[0] >> shift) << (2 * LOOKUP_BITS)) | ((p[1] >> shift) << LOOKUP_BITS) | (p[2] >> shift);
    uint8_t& e = gif.lookup[key];
    if (e == LOOKUP_EMPTY) {  // the cube's middle stands for all of it
        constexpr int half = 1 << (shift - 1);
        e = nearest_entry(((p[0] >> shift) << shift) + half, ((p[1] >> shift) << shift) + half,
                          ((p[2] >> shift) << shift) + half);
    }
    return e;
}

// the loop forever: the application extension every viewer reads
bool put_loop()
{
    static const char app[] = "NETSCAPE2.0";
    const unsigned char forever[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif.file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif.file, 11, app) == GIF_OK && EGifPutExtensionBlock(gif.file, 3, forever) == GIF_OK &&
           EGifPutExtensionTrailer(gif.file) == GIF_OK;
}

// the changed box of the current frame against the previous one: false when nothing changed
bool changed_box(int* left, int* top, int* right, int* bottom)
{
    *left = gif.width, *top = gif.height, *right = -1, *bottom = -1;
    for (int y = 0; y < gif.height; y++) {
        const uint8_t* now = &gif.current[(size_t)y * gif.width];
        const uint8_t* was = &gif.previous[(size_t)y * gif.width];
        if (memcmp(now, was, gif.width) == 0)
            continue;
        int x0 = 0, x1 = gif.width - 1;
        while (now[x0] == was[x0])
            x0++;
        while (now[x1] == was[x1])
            x1--;
        *left = x0 < *left ? x0 : *left;
        *right = x1 > *right ? x1 : *right;
        *top = y < *top ? y : *top;
        *bottom = y;
    }
    return *right >= 0;
}

// the image of box (left, top) .. (right, bottom), unchanged pixels transparent unless `whole`
bool put_box(int left, int top, int right, int bottom, bool whole)
{
    const int w = right - left + 1;
    if (EGifPutImageDesc(gif.file, left, top, w, bottom - top + 1, false, nullptr) != GIF_OK)
        return false;
    for (int y = top; y <= bottom; y++) {
        const size_t row = (size_t)y * gif.width + left;
        for (int x = 0; x < w; x++)
            gif.line[x] = whole || gif.current[row + x] != gif.previous[row + x] ? gif.current[row + x] : GIF_TRANSPARENT;
        if (EGifPutLine(gif.file, gif.line.data(), w) != GIF_OK)
            return false;
    }
    return true;
}

// the frame's control block: its delay, the transparent entry, frames kept under the next
bool put_control(int delay, bool transparent)
{
    GraphicsControlBlock gcb = {};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent ? GIF_TRANSPARENT : NO_TRANSPARENT_COLOR;
    GifByteType bytes[4];
    const size_t n = EGifGCBToExtension(&gcb, bytes);
    return EGifPutExtension(gif.file, GRAPHICS_EXT_FUNC_CODE, (int)n, bytes) == GIF_OK;
}

}  // namespace

GifPalette make_gif_palette(const std::vector<uint8_t>& rgb)
{
    GifPalette palette = {};
    const unsigned n = (unsigned)(rgb.size() / 3);
    if (n == 0) {
        palette.count = 1;
        return palette;
    }
    std::vector<GifByteType> r(n), g(n), b(n), out(n);
    for (unsigned i = 0; i < n; i++) {
        r[i] = rgb[3 * i];
        g[i] = rgb[3 * i + 1];
        b[i] = rgb[3 * i + 2];
    }
    GifColorType map[256] = {};
    int size = 256;  // the quantizer wants a power of two; the last entry is then given up
    GifQuantizeBuffer(n, 1, &size, r.data(), g.data(), b.data(), out.data(), map);
    palette.count = size < GIF_COLORS ? size : GIF_COLORS;
    for (int i = 0; i < palette.count; i++) {
        palette.rgb[i][0] = map[i].Red;
        palette.rgb[i][1] = map[i].Green;
        palette.rgb[i][2] = map[i].Blue;
    }
    return palette;
}

bool gif_begin(const std::string& path, int width, int height, const GifPalette& palette)
{
    int error = 0;
    gif = GifState();
    gif.file = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif.file)
        return false;
    gif.width = width, gif.height = height, gif.palette = palette;
    gif.lookup.assign(LOOKUP_SIZE, LOOKUP_EMPTY);
    gif.previous.assign((size_t)width * height, 0);
    gif.current.assign((size_t)width * height, 0);
    gif.line.assign(width, 0);
    GifColorType colors[256] = {};
    for (int i = 0; i < palette.count; i++)
        colors[i] = {palette.rgb[i][0], palette.rgb[i][1], palette.rgb[i][2]};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifSetGifVersion(gif.file, true);
    const bool ok = map && EGifPutScreenDesc(gif.file, width, height, 8, 0, map) == GIF_OK && put_loop();
    GifFreeMapObject(map);
    if (!ok)
        gif_end();
    return ok;
}

bool gif_frame(const uint8_t* rgb, int delay)
{
    const size_t n = (size_t)gif.width * gif.height;
    const bool first = gif.frames++ == 0;
    for (size_t i = 0; i < n; i++)
        gif.current[i] = entry_of(rgb + 3 * i);
    int left = 0, top = 0, right = gif.width - 1, bottom = gif.height - 1;
    if (!first && !changed_box(&left, &top, &right, &bottom))
        left = top = right = bottom = 0;  // nothing changed: one transparent pixel holds the delay
    const bool ok = put_control(delay, !first) && put_box(left, top, right, bottom, first);
    gif.previous.swap(gif.current);
    return ok;
}

bool gif_end()
{
    int error = 0;
    const bool ok = gif.file && EGifCloseFile(gif.file, &error) == GIF_OK;
    gif.file = nullptr;
    return ok;
}

int gif_delay(int frame, int fps)
{
    // rounded ends of the frame's time span, so the delays add up to the film's length
    const long start = ((long)frame * 100 + fps / 2) / fps, end = ((long)(frame + 1) * 100 + fps / 2) / fps;
    return (int)(end - start);
}
