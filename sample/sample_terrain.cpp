// SPDX-License-Identifier: MIT
// sample_terrain.cpp -- generator of the sample bitmaps: an island height field, waves and ground.
//
// Only integer arithmetic decides a byte, so the files come out the same
// on every machine and compiler: an integer hash feeds value noise, the
// island outline uses an integer square root and the waves an integer
// sine approximation.
#include "sample/sample_terrain.h"

#include "common/bmp_layout.h"
#include "image_files/bmp_file.h"
#include "image_files/file_bytes.h"

namespace sample {

namespace {

constexpr int64_t ONE = 1 << 16;  // fixed-point 1.0 of every computation here

// lattice value 0..ONE-1 of point (x, y) in noise layer seed
int64_t lattice(int x, int y, uint32_t seed)
{
    return mix((uint32_t)x * 0x9e3779b1u ^ mix((uint32_t)y * 0x85ebca77u + seed)) >> 16;
}

// smoothstep of t in 0..ONE
int64_t fade(int64_t t) { return t * t / ONE * (3 * ONE - 2 * t) / ONE; }

int64_t lerp(int64_t a, int64_t b, int64_t t) { return a + (b - a) * t / ONE; }

// Value noise 0..ONE-1 at integer point (x, y) with lattice spacing cell;
// wrap > 0 repeats the lattice every wrap cells, so the noise tiles.
int64_t value_noise(int x, int y, int cell, int wrap, uint32_t seed)
{
    int gx = x / cell, gy = y / cell;
    int64_t tx = fade((int64_t)(x % cell) * ONE / cell), ty = fade((int64_t)(y % cell) * ONE / cell);
    auto at = [&](int i, int j) {
        return wrap > 0 ? lattice(i % wrap, j % wrap, seed) : lattice(i, j, seed);
    };
    int64_t top = lerp(at(gx, gy), at(gx + 1, gy), tx);
    int64_t bottom = lerp(at(gx, gy + 1), at(gx + 1, gy + 1), tx);
    return lerp(top, bottom, ty);
}

// Fractal sum of value noise 0..ONE-1, octaves from cell `largest` halving
// down to 4 px, each half as strong as the one before; `size` > 0 makes
// every octave tile over size pixels.
int64_t fractal_noise(int x, int y, int largest, int size, uint32_t seed)
{
    int64_t sum = 0, weight = 0, amplitude = 16;
    for (int cell = largest; cell >= 4; cell /= 2, amplitude = amplitude > 1 ? amplitude / 2 : 1) {
        sum += amplitude * value_noise(x, y, cell, size > 0 ? size / cell : 0, seed + (uint32_t)cell);
        weight += amplitude;
    }
    return sum / weight;
}

// floor of the square root of v >= 0
int64_t isqrt(int64_t v)
{
    int64_t r = 0, bit = (int64_t)1 << 62;
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// sine of 2 pi p / 1024 as a fraction of ONE (Bhaskara's approximation,
// within 0.2 % of the true sine)
int64_t isin(int64_t p)
{
    p = ((p % 1024) + 1024) % 1024;
    int64_t sign = p < 512 ? 1 : -1;
    int64_t u = p % 512, t = u * (512 - u);
    return sign * 16 * t * ONE / (5 * 262144 - 4 * t);
}

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// a pointed summit of height 1 (ONE) with hollow flanks, 0 from radius on
int64_t summit(int r, int c, int centre_r, int centre_c, int radius)
{
    int64_t d2 = (int64_t)(r - centre_r) * (r - centre_r) + (int64_t)(c - centre_c) * (c - centre_c);
    int64_t k = ONE - isqrt(d2 * ONE * ONE) / radius;
    return k > 0 ? k * k / ONE : 0;
}

// A 128 x 128 texture file; texel(x, y) gives 0xRRGGBB of pixel x of image row y.
template <typename Texel>
std::vector<uint8_t> texture_file(Texel texel)
{
    return bmp::file(TEXTURE_SIZE, TEXTURE_SIZE, texel);
}

uint32_t rgb(int64_t r, int64_t g, int64_t b)
{
    return (uint32_t)(clamp(r, 0, 255) << 16 | clamp(g, 0, 255) << 8 | clamp(b, 0, 255));
}

// Wave crests: sines whose periods divide 128 in both directions, so the
// pattern repeats seamlessly; result in -ONE..ONE.
int64_t waves(int x, int y)
{
    // phase in 1024ths of a turn: integer wave numbers keep every term periodic over 128 px
    auto wave = [&](int kx, int ky, int64_t shift) { return isin((kx * x + ky * y) * 8 + shift); };
    int64_t w = 4 * wave(3, 1, 0) + 3 * wave(-2, 3, 300) + 2 * wave(5, -4, 700) + wave(9, 7, 150);
    // a slight tiling ripple of noise breaks the regularity
    w += 3 * (fractal_noise(x, y, 32, TEXTURE_SIZE, 41) - ONE / 2);
    return w / 11;
}

}  // namespace

// Sea around an island: the near shore lies just ahead of the start pose
// (row 128.5, column 1, looking toward larger columns), lowlands and hills
// rise behind it and snowy summits stand in the middle.
uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

uint8_t island_height(int r, int c)
{
    // distance from the island's centre, 1.0 on an ellipse, with a frayed outline
    int64_t dr = (int64_t)(r - 128) * ONE / 108, dc = (int64_t)(c - 136) * ONE / 104;
    int64_t d = isqrt(dr * dr + dc * dc);
    d += (fractal_noise(r, c, 64, 0, 11) - ONE / 2) * 45 / 100;
    int64_t land = ONE - d;  // > 0 on the island
    if (land <= 0)
        return (uint8_t)clamp(5 + land * 40 / ONE, 0, 5);

    // rolling lowlands and hills that grow inland
    int64_t relief = fractal_noise(r, c, 32, 0, 23) - ONE / 2;  // about -ONE/4..ONE/4
    int64_t h = 6 * ONE + land * 60 + land * relief * 200 / ONE;
    // summits ahead of the start and to both sides of the view, with rugged flanks
    struct Summit {
        int r, c, radius, height;
    };
    static const Summit summits[] = {
        {126, 122, 40, 185}, {92, 150, 36, 210}, {168, 146, 36, 195},
        {136, 188, 40, 215}, {60, 110, 26, 110}, {190, 92, 24, 100},
    };
    int64_t rugged = ONE + relief * 3;  // 0.25..1.75
    for (const Summit& s : summits)
        h += summit(r, c, s.r, s.c, s.radius) * s.height * rugged / ONE;
    return (uint8_t)clamp(h / ONE, 6, 255);
}

std::vector<uint8_t> island_heights()
{
    std::vector<uint8_t> g(HEIGHT_SIZE * HEIGHT_SIZE);
    // file row i is grid column i, pixel n of it grid row n
    for (int i = 0; i < HEIGHT_SIZE; i++)
        for (int n = 0; n < HEIGHT_SIZE; n++)
            g[i * HEIGHT_SIZE + n] = island_height(n, i);
    return g;
}

std::vector<uint8_t> heightmap_bmp()
{
    std::vector<uint8_t> g = island_heights();
    return bmp::grey_file(HEIGHT_SIZE, HEIGHT_SIZE, [&](int n, int i) { return g[i * HEIGHT_SIZE + n]; });
}

std::vector<uint8_t> waves_bmp()
{
    return texture_file([](int x, int y) {
        int64_t w = waves(x, y);                // -ONE..ONE
        int64_t crest = w > 0 ? w * w / ONE : 0;  // bright foam only on the crests
        return rgb(20 + w * 18 / ONE + crest * 60 / ONE, 70 + w * 30 / ONE + crest * 70 / ONE,
                   140 + w * 40 / ONE + crest * 60 / ONE);
    });
}

std::vector<uint8_t> ground_bmp()
{
    return texture_file([](int x, int y) {
        int64_t soil = fractal_noise(x, y, 32, TEXTURE_SIZE, 57);     // clods
        int64_t grit = lattice(x, y, 91) - ONE / 2;                    // per-pixel speckle
        int64_t shade = (soil - ONE / 2) * 90 / ONE + grit * 24 / ONE;  // -51..51
        return rgb(112 + shade, 84 + shade * 8 / 10, 52 + shade * 6 / 10);
    });
}

bool write_sample_files(const std::string& dir)
{
    return image_files::write_bytes(dir + "/" + HEIGHT_FILE_NAME, heightmap_bmp()) &&
           image_files::write_bytes(dir + "/" + WAVES_FILE_NAME, waves_bmp()) &&
           image_files::write_bytes(dir + "/" + GROUND_FILE_NAME, ground_bmp());
}

}  // namespace sample
