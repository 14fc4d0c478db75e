// SPDX-License-Identifier: MIT
// bmp_file.cpp -- the 24-bit bitmap writer.
#include "image_files/bmp_file.h"

#include "common/bmp_layout.h"

namespace bmp {

std::vector<uint8_t> header(int width, int height)
{
    // Row padding counts towards the size: 257 x 257 gives 772 * 257 = 198404 bytes, and 198458
    // with the header.
    uint32_t image = (uint32_t)bmp_row_bytes(width) * (uint32_t)height;
    std::vector<uint8_t> h(BMP_HEADER_BYTES, 0);
    // Overwrites bytes already in h, so at + n must stay within the 54; fields never put, such as
    // the reserved ones, stay zero.
    auto put = [&](int at, uint32_t v, int n) {  // little-endian
        for (int k = 0; k < n; k++)
            h[at + k] = (uint8_t)(v >> (8 * k));
    };
    h[0] = 'B';
    h[1] = 'M';
    put(2, BMP_HEADER_BYTES + image, 4);  // file size
    put(10, BMP_HEADER_BYTES, 4);         // offset of the pixels
    put(14, BMP_INFO_HEADER_BYTES, 4);
    put(18, (uint32_t)width, 4);
    put(22, (uint32_t)height, 4);  // positive: bottom-up
    put(26, 1, 2);                 // planes
    put(28, 24, 2);                // bits per pixel; compression (30) stays 0
    put(34, image, 4);
    // The field counts pixels per metre: 72 / 0.0254 is about 2835.
    put(38, 2835, 4);  // 72 dots per inch, both ways
    put(42, 2835, 4);
    return h;
}

std::vector<uint8_t> file(int width, int height, const std::function<uint32_t(int x, int y)>& rgb)
{
    std::vector<uint8_t> out = header(width, height);
    // From 0 to 3 bytes: 257 pixels take 771 of 772, leaving 1, while 128 pixels fill their 384
    // exactly.
    int fill = bmp_row_bytes(width) - width * BMP_BYTES_PER_PIXEL;
    out.reserve((size_t)bmp_file_bytes(width, height));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The casts below drop bits 24 to 31.
            uint32_t p = rgb(x, y);
            out.push_back((uint8_t)p);          // blue
            out.push_back((uint8_t)(p >> 8));   // green
            out.push_back((uint8_t)(p >> 16));  // red
        }
        out.insert(out.end(), (size_t)fill, 0);
    }
    return out;
}

std::vector<uint8_t> grey_file(int width, int height, const std::function<uint8_t(int x, int y)>& grey)
{
    // Capturing grey by reference is enough, as file makes its last call before returning; 0x80
    // becomes 0x808080.
    return file(width, height, [&](int x, int y) {
        uint32_t g = grey(x, y);
        return g << 16 | g << 8 | g;
    });
}

}  // namespace bmp
