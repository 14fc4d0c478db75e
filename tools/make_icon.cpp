// SPDX-License-Identifier: MIT
// make_icon.cpp -- the launcher icon: the sample island seen from straight above, as a 128 x 128 PNG or a Windows ICO.
//
// Usage: make_icon OUT.png | OUT.ico
// The island is prepared by the program's own passes (shore, height colours,
// baked lighting); ground under the water plane gets the sample waves
// texture added the way the program blends it.  The PNG is written here,
// uncompressed (stored deflate blocks), so nothing but this code makes it;
// so is the ICO, which holds the island at the sizes Windows shows.
#include "assets/sample_terrain.h"
#include "common/bmp_layout.h"
#include "common/shared.h"
#include "math/vecmath.h"
#include "terrain/lighting.h"
#include "terrain/shore.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ICON_SIZE = 128;  // the PNG's: each pixel averages 2 x 2 vertices
// the ICO's, for Explorer's and the taskbar's views from small icons to extra large
constexpr int ICO_SIZES[] = {16, 24, 32, 48, 64, 256};

// CRC-32 (ISO 3309, as PNG chunks use it) of bytes, continuing from crc
uint32_t crc32(const uint8_t* bytes, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// append v as four big-endian bytes
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

// append one PNG chunk: length, type, data, CRC of type and data
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}

// raw as a zlib stream of stored (uncompressed) deflate blocks
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;  // Adler-32
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);  // last block?
        uint16_t len = (uint16_t)n, nlen = (uint16_t)~len;
        z.insert(z.end(), {(uint8_t)len, (uint8_t)(len >> 8), (uint8_t)nlen, (uint8_t)(nlen >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        if (n == 0)
            break;
    }
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

// a whole PNG file of an 8-bit RGB image, rows of side * 3 bytes, top row first
std::vector<uint8_t> png_file(int side, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < side; y++) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgb.begin() + y * side * 3, rgb.begin() + (y + 1) * side * 3);
    }
    std::vector<uint8_t> ihdr;
    put32(ihdr, (uint32_t)side);
    put32(ihdr, (uint32_t)side);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

// lit colour of vertex (row, col), with the water added where it covers the ground
Vector3 seen_from_above(int row, int col, const std::vector<uint8_t>& waves)
{
    Vector3 c = vertex_colors[row * GRID_VERTS + col];
    if (height_map[row * GRID_VERTS + col] * HEIGHT_SCALE >= WATER_LEVEL)
        return c;
    // the texture tiles every 10 units; the program blends with ONE, ONE_MINUS_SRC_COLOR
    const int t = sample::TEXTURE_SIZE;
    const uint8_t* bgr = &waves[BMP_HEADER_BYTES + ((col * t / 10) % t * t + (row * t / 10) % t) * BMP_BYTES_PER_PIXEL];
    float w[3] = {bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f};
    return {w[0] + c.x * (1 - w[0]), w[1] + c.y * (1 - w[1]), w[2] + c.z * (1 - w[2])};
}

// first grid step of pixel p of side pixels, each covering GRID_CELLS / side steps
int first_step(int p, int side) { return p * GRID_CELLS / side; }

// the icon's pixels, side x side, top row first: north (the far side of the
// start view) at the top, east to the right; each pixel averages the vertices it covers
std::vector<uint8_t> island_picture(int side)
{
    const std::vector<uint8_t> waves = sample::waves_bmp();
    std::vector<uint8_t> rgb;
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            Vector3 sum = {0, 0, 0};
            int n = 0;
            for (int down = first_step(y, side); down < first_step(y + 1, side); down++)
                for (int row = first_step(x, side); row < first_step(x + 1, side); row++, n++)
                    sum = vec_add(sum, seen_from_above(row, GRID_CELLS - down, waves));
            for (float v : {sum.x, sum.y, sum.z})
                rgb.push_back((uint8_t)std::min(255.0f, v * 255.0f / n + 0.5f));
        }
    }
    return rgb;
}

// append v as n little-endian bytes
void put_le(std::vector<uint8_t>& out, uint32_t v, int n)
{
    for (int k = 0; k < n; k++)
        out.push_back((uint8_t)(v >> (8 * k)));
}

// one image of an ICO: a 32-bit device-independent bitmap of side x side,
// bottom row first, opaque, then the all-clear mask Windows still expects
std::vector<uint8_t> ico_image(int side, const std::vector<uint8_t>& rgb)
{
    const int mask_row = (side + 31) / 32 * 4;  // one bit a pixel, rows of whole 32-bit words
    std::vector<uint8_t> out;
    put_le(out, BMP_INFO_HEADER_BYTES, 4);
    put_le(out, (uint32_t)side, 4);
    put_le(out, (uint32_t)side * 2, 4);  // the picture and its mask, one above the other
    put_le(out, 1, 2);                   // planes
    put_le(out, 32, 2);                  // bits per pixel: blue, green, red, alpha
    put_le(out, 0, 4);                   // no compression
    put_le(out, (uint32_t)(side * side * 4 + mask_row * side), 4);
    put_le(out, 0, 16);                  // resolution and colour table: none
    for (int y = side - 1; y >= 0; y--)
        for (int x = 0; x < side; x++) {
            const uint8_t* p = &rgb[(y * side + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0], 255});
        }
    out.resize(out.size() + (size_t)mask_row * side, 0);
    return out;
}

// a whole ICO file of the island at each of ICO_SIZES
std::vector<uint8_t> ico_file()
{
    constexpr int count = sizeof ICO_SIZES / sizeof ICO_SIZES[0];
    std::vector<uint8_t> out, images;
    put_le(out, 0, 2);  // reserved
    put_le(out, 1, 2);  // an icon, not a cursor
    put_le(out, count, 2);
    const uint32_t directory_end = 6 + 16 * count;
    for (int side : ICO_SIZES) {
        std::vector<uint8_t> image = ico_image(side, island_picture(side));
        out.push_back((uint8_t)(side % 256));  // 0 stands for 256
        out.push_back((uint8_t)(side % 256));
        put_le(out, 0, 2);  // no palette, reserved
        put_le(out, 1, 2);  // planes
        put_le(out, 32, 2);
        put_le(out, (uint32_t)image.size(), 4);
        put_le(out, directory_end + (uint32_t)images.size(), 4);
        images.insert(images.end(), image.begin(), image.end());
    }
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

// does name end in suffix?
bool ends_with(const std::string& name, const std::string& suffix)
{
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// prepare the sample island, then write the icon in the format its name asks for
int main(int argc, char** argv)
{
    if (argc != 2 || !(ends_with(argv[1], ".png") || ends_with(argv[1], ".ico"))) {
        fprintf(stderr, "usage: make_icon OUT.png | OUT.ico\n");
        return 2;
    }
    for (int row = 0; row < GRID_VERTS; row++)
        for (int col = 0; col < GRID_VERTS; col++)
            height_map[row * GRID_VERTS + col] = sample::island_height(row, col);
    condition_shore();
    color_vertices();
    compute_lighting();

    const std::vector<uint8_t> icon =
        ends_with(argv[1], ".ico") ? ico_file() : png_file(ICON_SIZE, island_picture(ICON_SIZE));
    FILE* f = fopen(argv[1], "wb");
    bool ok = f && fwrite(icon.data(), 1, icon.size(), f) == icon.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok) {
        fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
