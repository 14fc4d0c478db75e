// SPDX-License-Identifier: MIT
// ico_file.cpp -- the ICO container: a directory of the pictures, each a 32-bit bitmap and its mask.
#include "image_files/ico_file.h"

#include <cstddef>

namespace ico {

namespace {

constexpr int DIRECTORY_BYTES = 6;  // reserved, type, count
constexpr int ENTRY_BYTES = 16;     // one per picture
constexpr int INFO_HEADER_BYTES = 40;
constexpr int MAX_SIDE = 256;

// append v as n (at most 4) little-endian bytes
void put_le(std::vector<uint8_t>& out, uint32_t v, int n)
{
    for (int k = 0; k < n; k++)
        out.push_back((uint8_t)(v >> (8 * k)));
}

// one picture as an ICO image: the bitmap's header (of twice the height:
// picture and mask one above the other), its pixels bottom row first as
// blue, green, red and opaque alpha, then the mask, one bit a pixel in rows
// of whole 32-bit words, all clear
std::vector<uint8_t> image(const Picture& p)
{
    const int mask_row = (p.side + 31) / 32 * 4;
    std::vector<uint8_t> out;
    put_le(out, INFO_HEADER_BYTES, 4);
    put_le(out, (uint32_t)p.side, 4);
    put_le(out, (uint32_t)p.side * 2, 4);
    put_le(out, 1, 2);   // planes
    put_le(out, 32, 2);  // bits per pixel
    put_le(out, 0, 4);   // no compression
    put_le(out, (uint32_t)(p.side * p.side * 4 + mask_row * p.side), 4);
    out.resize(out.size() + 16, 0);  // resolution and colour table: none
    for (int y = p.side - 1; y >= 0; y--)
        for (int x = 0; x < p.side; x++) {
            const uint8_t* px = &p.rgb[((size_t)y * p.side + x) * 3];
            out.insert(out.end(), {px[2], px[1], px[0], 255});
        }
    out.resize(out.size() + (size_t)mask_row * p.side, 0);
    return out;
}

}  // namespace

std::vector<uint8_t> file(const std::vector<Picture>& pictures)
{
    for (const Picture& p : pictures)
        if (p.side < 1 || p.side > MAX_SIDE || p.rgb.size() != (size_t)p.side * p.side * 3)
            return {};
    std::vector<uint8_t> out, images;
    put_le(out, 0, 2);  // reserved
    put_le(out, 1, 2);  // an icon, not a cursor
    put_le(out, (uint32_t)pictures.size(), 2);
    const uint32_t images_start = DIRECTORY_BYTES + ENTRY_BYTES * (uint32_t)pictures.size();
    for (const Picture& p : pictures) {
        std::vector<uint8_t> bytes = image(p);
        out.push_back((uint8_t)(p.side % MAX_SIDE));  // width; 0 stands for 256
        out.push_back((uint8_t)(p.side % MAX_SIDE));  // height
        put_le(out, 0, 2);                             // no palette; reserved
        put_le(out, 1, 2);                             // planes
        put_le(out, 32, 2);                            // bits per pixel
        put_le(out, (uint32_t)bytes.size(), 4);
        put_le(out, images_start + (uint32_t)images.size(), 4);
        images.insert(images.end(), bytes.begin(), bytes.end());
    }
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

}  // namespace ico
