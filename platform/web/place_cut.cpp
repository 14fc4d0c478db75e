// SPDX-License-Identifier: MIT
// place_cut.cpp -- PNG tiles to metres, the mosaic, and the warp onto the vertices, step for step as the importer's GDAL does them.
#include "platform/web/place_cut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace web {

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int TILE = place::PYRAMID_TILE;
constexpr double EDGE = 1e-10;  // GDAL's tolerance on a cell's edges before it takes a source pixel in

// big-endian 32-bit value at p
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// the CRC-32 of PNG chunks (type and data)
uint32_t crc32(const uint8_t* p, size_t n)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t k = 0; k < 256; k++) {
            uint32_t c = k;
            for (int b = 0; b < 8; b++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[k] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// the Paeth predictor of the PNG row filter 4
int paeth(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// where a vertex cell's corner (dst pixel corner i, j) falls in the mosaic's pixels
void mosaic_pixel(const Mosaic& m, const place::Square& sq, double i, double j, double& x, double& y)
{
    // the cut's grid: cell centres on the vertices, row 0 north (GRID_SIDE cells of one spacing)
    double s = place::spacing(sq), half = s * importer::GRID_SIDE / 2;
    place::LatLon p = place::plane_to_earth(sq.centre, -half + i * s, half - j * s);
    double gx, gy;
    place::pyramid_pixel(p, m.zoom, gx, gy);
    x = gx - (double)m.x0 * TILE;
    y = gy - (double)m.y0 * TILE;
}

// The cell (i, j) averaged as GDAL's warp averages: the source pixels
// between the pixel positions of its top-left and bottom-right corners,
// each weighted by the share of it inside, partial ones at the edges.
float average_cell(const Mosaic& m, const place::Square& sq, int i, int j)
{
    const int width = m.columns * TILE, height = m.rows * TILE;
    double x_min, y_min, x_max, y_max;
    mosaic_pixel(m, sq, i, j, x_min, y_min);
    mosaic_pixel(m, sq, i + 1, j + 1, x_max, y_max);
    if (x_min > x_max)
        std::swap(x_min, x_max);
    if (y_min > y_max)
        std::swap(y_min, y_max);
    int x0 = (int)std::max(std::floor(x_min + EDGE), 0.0), x1 = std::min((int)std::ceil(x_max - EDGE), width);
    int y0 = (int)std::max(std::floor(y_min + EDGE), 0.0), y1 = std::min((int)std::ceil(y_max - EDGE), height);
    if (x0 == x1 && x1 < width)
        x1++;
    if (y0 == y1 && y1 < height)
        y1++;
    // a pixel's share of the cell along one axis, as GDAL weighs the first and last
    auto share = [](int k, int first, int last, double lo, double hi) {
        if (k == first)
            return first + 1 == last ? 1.0 : 1 - (lo - first);
        return k + 1 == last ? 1 - (last - hi) : 1.0;
    };
    double sum = 0, weight = 0;
    for (int y = y0; y < y1; y++) {
        double wy = share(y, y0, y1, y_min, y_max);
        for (int x = x0; x < x1; x++) {
            double w = wy * share(x, x0, x1, x_min, x_max);
            if (w > 0) {
                sum += w * m.metres[(size_t)y * width + x];
                weight += w;
            }
        }
    }
    return weight > 0 ? (float)(sum / weight) : 0.0f;
}

// The cell (i, j) interpolated as GDAL's warp does where it enlarges:
// bilinear between the four source pixels round the cell's centre.
float bilinear_cell(const Mosaic& m, const place::Square& sq, int i, int j)
{
    const int width = m.columns * TILE, height = m.rows * TILE;
    double x, y;
    mosaic_pixel(m, sq, i + 0.5, j + 0.5, x, y);
    int x0 = (int)std::floor(x - 0.5), y0 = (int)std::floor(y - 0.5);
    double rx = 1.5 - (x - x0), ry = 1.5 - (y - y0);  // the weights of column x0 and row y0
    double sum = 0, weight = 0;
    for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
            int px = x0 + dx, py = y0 + dy;
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            double w = (dx ? 1 - rx : rx) * (dy ? 1 - ry : ry);
            sum += w * m.metres[(size_t)py * width + px];
            weight += w;
        }
    return weight > 0 ? (float)(sum / weight) : 0.0f;
}

}  // namespace

bool png_stream(const uint8_t* png, size_t size, PngHeader& header, std::vector<uint8_t>& stream,
                std::string& problem)
{
    stream.clear();
    if (size < 8 || !std::equal(PNG_SIGNATURE, PNG_SIGNATURE + 8, png)) {
        problem = "is not a PNG image";
        return false;
    }
    bool seen_header = false;
    for (size_t at = 8;;) {
        if (size - at < 12) {
            problem = "is a PNG image cut short";
            return false;
        }
        uint32_t length = be32(png + at);
        const uint8_t* type = png + at + 4;
        if (length > size - at - 12) {
            problem = "is a PNG image cut short";
            return false;
        }
        const uint8_t* data = type + 4;
        if (crc32(type, length + 4) != be32(data + length)) {
            problem = "is a damaged PNG image (a chunk's checksum is wrong)";
            return false;
        }
        std::string name(type, type + 4);
        if (name == "IHDR" && length == 13) {
            header.width = (int)be32(data);
            header.height = (int)be32(data + 4);
            header.bit_depth = data[8];
            header.colour_type = data[9];
            header.interlace = data[12];
            seen_header = true;
        } else if (name == "IDAT") {
            stream.insert(stream.end(), data, data + length);
        } else if (name == "IEND") {
            break;
        }
        at += 12 + (size_t)length;
    }
    if (!seen_header || stream.empty()) {
        problem = "is a PNG image without its header or its pixels";
        return false;
    }
    bool rgb = header.colour_type == 2 || header.colour_type == 6;
    if (!rgb || header.bit_depth != 8 || header.interlace != 0) {
        char text[160];
        snprintf(text, sizeof text,
                 "is a PNG image of another kind (colour type %d, %d bits%s), not the 8-bit RGB of terrain tiles",
                 header.colour_type, header.bit_depth, header.interlace ? ", interlaced" : "");
        problem = text;
        return false;
    }
    return true;
}

bool png_pixels(const PngHeader& header, const uint8_t* inflated, size_t size, std::vector<uint8_t>& rgb,
                std::string& problem)
{
    const int bpp = header.colour_type == 6 ? 4 : 3;  // bytes per pixel
    const size_t stride = (size_t)header.width * bpp;
    if (size < (stride + 1) * header.height) {
        problem = "is a PNG image whose pixels are cut short";
        return false;
    }
    std::vector<uint8_t> row(stride), above(stride, 0);
    rgb.assign((size_t)header.width * header.height * 3, 0);
    for (int y = 0; y < header.height; y++) {
        const uint8_t* in = inflated + (stride + 1) * y;
        int filter = in[0];
        if (filter > 4) {
            problem = "is a damaged PNG image (an unknown row filter)";
            return false;
        }
        for (size_t k = 0; k < stride; k++) {
            int a = k >= (size_t)bpp ? row[k - bpp] : 0, b = above[k], c = k >= (size_t)bpp ? above[k - bpp] : 0;
            int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
            row[k] = (uint8_t)(in[1 + k] + predicted);
        }
        for (int x = 0; x < header.width; x++)
            std::copy(&row[(size_t)x * bpp], &row[(size_t)x * bpp] + 3, &rgb[((size_t)y * header.width + x) * 3]);
        std::swap(row, above);
    }
    return true;
}

Mosaic mosaic_of(const std::vector<place::PyramidTile>& tiles)
{
    Mosaic m;
    if (tiles.empty())
        return m;
    int x1 = tiles[0].x, y1 = tiles[0].y;
    m.zoom = tiles[0].z;
    m.x0 = tiles[0].x;
    m.y0 = tiles[0].y;
    for (const place::PyramidTile& t : tiles) {
        m.x0 = std::min(m.x0, t.x);
        m.y0 = std::min(m.y0, t.y);
        x1 = std::max(x1, t.x);
        y1 = std::max(y1, t.y);
    }
    m.columns = x1 - m.x0 + 1;
    m.rows = y1 - m.y0 + 1;
    m.metres.assign((size_t)m.columns * TILE * m.rows * TILE, 0.0f);
    return m;
}

void put_tile(Mosaic& m, int x, int y, const std::vector<uint8_t>& rgb)
{
    const int width = m.columns * TILE;
    const int left = (x - m.x0) * TILE, top = (y - m.y0) * TILE;
    for (int row = 0; row < TILE; row++)
        for (int col = 0; col < TILE; col++) {
            const uint8_t* p = &rgb[((size_t)row * TILE + col) * 3];
            m.metres[(size_t)(top + row) * width + left + col] = (float)place::pyramid_metres(p[0], p[1], p[2]);
        }
}

importer::Grid warp_to_vertices(const Mosaic& m, const place::Square& sq, const std::string& resampling)
{
    importer::Grid g;
    g.width = g.height = importer::GRID_SIDE;
    g.cells.resize((size_t)g.width * g.height);
    const bool average = resampling == "average";
    for (int j = 0; j < g.height; j++)
        for (int i = 0; i < g.width; i++)
            g.cells[(size_t)j * g.width + i] = average ? average_cell(m, sq, i, j) : bilinear_cell(m, sq, i, j);
    return g;
}

}  // namespace web
