// sample_terrain.cpp -- generator of the sample bitmaps (placeholder until the island lands).
#include "tools/sample_terrain.h"

#include <cstdio>

namespace sample {

// 54-byte header of a bottom-up 24-bit bitmap
static std::vector<uint8_t> header(int width, int height)
{
    // Rows are padded to a multiple of four bytes: a width of 257 needs 771, rounded up to 772.
    int row_bytes = (width * 3 + 3) & ~3;
    uint32_t image = (uint32_t)(row_bytes * height), file = 54 + image;
    std::vector<uint8_t> h(54, 0);
    // Stores the low n bytes of v, lowest first, whatever the host byte order: 54 over four bytes
    // becomes 54, 0, 0, 0.
    auto put = [&](int at, uint32_t v, int n) {
        for (int k = 0; k < n; k++)
            h[at + k] = (uint8_t)(v >> (8 * k));
    };
    h[0] = 'B';
    h[1] = 'M';
    put(2, file, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, (uint32_t)width, 4);
    put(22, (uint32_t)height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, image, 4);
    return h;
}

std::vector<uint8_t> island_heights()
{
    std::vector<uint8_t> g(HEIGHT_SIZE * HEIGHT_SIZE);
    for (int i = 0; i < HEIGHT_SIZE; i++)
        for (int n = 0; n < HEIGHT_SIZE; n++) {
            int dx = n - 128, dy = i - 128;
            int d2 = dx * dx + dy * dy;
            // Falls from 200 at the centre to 1 at the rim (d2 = 9999 gives 200 - 199), so the
            // byte can't wrap.
            g[i * HEIGHT_SIZE + n] = (uint8_t)(d2 < 100 * 100 ? 200 - d2 / 50 : 0);
        }
    return g;
}

std::vector<uint8_t> heightmap_bmp()
{
    std::vector<uint8_t> out = header(HEIGHT_SIZE, HEIGHT_SIZE);
    std::vector<uint8_t> g = island_heights();
    for (int i = 0; i < HEIGHT_SIZE; i++) {
        for (int n = 0; n < HEIGHT_SIZE; n++)
            for (int k = 0; k < 3; k++)
                out.push_back(g[i * HEIGHT_SIZE + n]);
        // One pad byte completes the row only while HEIGHT_SIZE % 4 is 1; otherwise the data no
        // longer matches header().
        out.push_back(0);
    }
    return out;
}

// a flat texture of one colour
static std::vector<uint8_t> flat_texture(uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> out = header(TEXTURE_SIZE, TEXTURE_SIZE);
    // No padding is added, so TEXTURE_SIZE must be a multiple of four.
    for (int k = 0; k < TEXTURE_SIZE * TEXTURE_SIZE; k++) {
        out.push_back(b);
        out.push_back(g);
        out.push_back(r);
    }
    return out;
}

std::vector<uint8_t> waves_bmp() { return flat_texture(160, 90, 30); }

std::vector<uint8_t> ground_bmp() { return flat_texture(40, 90, 120); }

// one file; false on failure
static bool write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write; its result also catches
    // errors when buffered data is flushed.
    return fclose(f) == 0 && ok;
}

bool write_sample_files(const std::string& dir)
{
    // Stops at the first failure, leaving files already written in place.
    return write(dir + "/heightmap.bmp", heightmap_bmp()) && write(dir + "/waves.bmp", waves_bmp()) &&
           write(dir + "/ground.bmp", ground_bmp());
}

}  // namespace sample
