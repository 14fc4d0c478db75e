// SPDX-License-Identifier: MIT
// place_cut.cpp -- PNG tiles to metres, the mosaic, and the warp onto the vertices, step for step as the importer's GDAL does them.
#include "platform/web/place_cut.h"

#include "importer/core/mapping.h"
#include "importer/core/place_file.h"
#include "importer/core/sources.h"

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

constexpr int REACH = 2;  // pixels of the window beyond the farthest corner: the bilinear's neighbours and more

// Where the cells' corners (k = 0: (i, j) for i, j in 0 .. GRID_SIDE) or
// centres (k = 1: (i + 0.5, j + 0.5)) fall among the world's pixels at
// zoom z, row by row: the cut's grid has its cells centred on the
// vertices, one spacing wide, row 0 north.
struct Positions {
    int side = 0;
    std::vector<double> x, y;
};

// the positions of the square's cell corners, or of its cell centres, at zoom z
Positions positions(const place::Square& sq, int z, bool centres)
{
    Positions p;
    p.side = importer::GRID_SIDE + (centres ? 0 : 1);
    p.x.resize((size_t)p.side * p.side);
    p.y.resize(p.x.size());
    double s = place::spacing(sq), half = s * importer::GRID_SIDE / 2, shift = centres ? 0.5 : 0;
    for (int j = 0; j < p.side; j++)
        for (int i = 0; i < p.side; i++) {
            size_t k = (size_t)j * p.side + i;
            place::LatLon e = place::plane_to_earth(sq.centre, -half + (i + shift) * s, half - (j + shift) * s);
            place::pyramid_pixel(e, z, p.x[k], p.y[k]);
        }
    return p;
}

// The cell (i, j) averaged as GDAL's warp averages: the source pixels
// between the pixel positions of its top-left and bottom-right corners,
// each weighted by the share of it inside, partial ones at the edges.
float average_cell(const Mosaic& m, const Positions& corners, int i, int j)
{
    size_t tl = (size_t)j * corners.side + i, br = tl + corners.side + 1;
    double x_min = corners.x[tl] - m.left, y_min = corners.y[tl] - m.top;
    double x_max = corners.x[br] - m.left, y_max = corners.y[br] - m.top;
    if (x_min > x_max)
        std::swap(x_min, x_max);
    if (y_min > y_max)
        std::swap(y_min, y_max);
    int x0 = (int)std::max(std::floor(x_min + EDGE), 0.0), x1 = std::min((int)std::ceil(x_max - EDGE), m.width);
    int y0 = (int)std::max(std::floor(y_min + EDGE), 0.0), y1 = std::min((int)std::ceil(y_max - EDGE), m.height);
    if (x0 == x1 && x1 < m.width)
        x1++;
    if (y0 == y1 && y1 < m.height)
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
                sum += w * m.metres[(size_t)y * m.width + x];
                weight += w;
            }
        }
    }
    return weight > 0 ? (float)(sum / weight) : 0.0f;
}

// The cell (i, j) interpolated as GDAL's warp does where it enlarges:
// bilinear between the four source pixels round the cell's centre.
float bilinear_cell(const Mosaic& m, const Positions& centres, int i, int j)
{
    size_t k = (size_t)j * centres.side + i;
    double x = centres.x[k] - m.left, y = centres.y[k] - m.top;
    int x0 = (int)std::floor(x - 0.5), y0 = (int)std::floor(y - 0.5);
    double rx = 1.5 - (x - x0), ry = 1.5 - (y - y0);  // the weights of column x0 and row y0
    double sum = 0, weight = 0;
    for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
            int px = x0 + dx, py = y0 + dy;
            if (px < 0 || py < 0 || px >= m.width || py >= m.height)
                continue;
            double w = (dx ? 1 - rx : rx) * (dy ? 1 - ry : ry);
            sum += w * m.metres[(size_t)py * m.width + px];
            weight += w;
        }
    return weight > 0 ? (float)(sum / weight) : 0.0f;
}

}  // namespace

namespace {

// The next chunk of png from byte at: its name and data; false with the
// problem when it is cut short or its checksum is wrong.
bool next_chunk(const uint8_t* png, size_t size, size_t at, std::string& name, const uint8_t*& data,
                uint32_t& length, std::string& problem)
{
    if (size - at < 12 || (length = be32(png + at)) > size - at - 12) {
        problem = "is a PNG image cut short";
        return false;
    }
    const uint8_t* type = png + at + 4;
    data = type + 4;
    if (crc32(type, length + 4) != be32(data + length)) {
        problem = "is a damaged PNG image (a chunk's checksum is wrong)";
        return false;
    }
    name.assign(type, type + 4);
    return true;
}

// is the header that of the 8-bit RGB (or RGBA), not interlaced, of terrain tiles? else the problem
bool tile_kind(const PngHeader& header, std::string& problem)
{
    bool rgb = header.colour_type == 2 || header.colour_type == 6;
    if (rgb && header.bit_depth == 8 && header.interlace == 0)
        return true;
    char text[160];
    snprintf(text, sizeof text,
             "is a PNG image of another kind (colour type %d, %d bits%s), not the 8-bit RGB of terrain tiles",
             header.colour_type, header.bit_depth, header.interlace ? ", interlaced" : "");
    problem = text;
    return false;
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
    std::string name;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    for (size_t at = 8; name != "IEND"; at += 12 + (size_t)length) {
        if (!next_chunk(png, size, at, name, data, length, problem))
            return false;
        if (name == "IHDR" && length == 13) {
            header.width = (int)be32(data);
            header.height = (int)be32(data + 4);
            header.bit_depth = data[8];
            header.colour_type = data[9];
            header.interlace = data[12];
            seen_header = true;
        } else if (name == "IDAT") {
            stream.insert(stream.end(), data, data + length);
        }
    }
    if (!seen_header || stream.empty()) {
        problem = "is a PNG image without its header or its pixels";
        return false;
    }
    return tile_kind(header, problem);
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

Mosaic mosaic_for(const place::Square& sq, int zoom)
{
    Mosaic m;
    m.zoom = zoom;
    Positions p = positions(sq, zoom, false);
    auto [x_lo, x_hi] = std::minmax_element(p.x.begin(), p.x.end());
    auto [y_lo, y_hi] = std::minmax_element(p.y.begin(), p.y.end());
    m.left = (long)std::floor(*x_lo) - REACH;
    m.top = (long)std::floor(*y_lo) - REACH;
    m.width = (int)((long)std::ceil(*x_hi) + REACH - m.left);
    m.height = (int)((long)std::ceil(*y_hi) + REACH - m.top);
    m.metres.assign((size_t)m.width * m.height, 0.0f);
    return m;
}

void put_tile(Mosaic& m, int x, int y, const std::vector<uint8_t>& rgb)
{
    // the tile's pixels that fall in the window
    long tile_left = (long)x * TILE, tile_top = (long)y * TILE;
    long c0 = std::max(0L, m.left - tile_left), c1 = std::min((long)TILE, m.left + m.width - tile_left);
    long r0 = std::max(0L, m.top - tile_top), r1 = std::min((long)TILE, m.top + m.height - tile_top);
    for (long row = r0; row < r1; row++)
        for (long col = c0; col < c1; col++) {
            const uint8_t* p = &rgb[((size_t)row * TILE + col) * 3];
            m.metres[(size_t)(tile_top + row - m.top) * m.width + (tile_left + col - m.left)] =
                (float)place::pyramid_metres(p[0], p[1], p[2]);
        }
}

importer::Grid warp_to_vertices(const Mosaic& m, const place::Square& sq, const std::string& resampling)
{
    importer::Grid g;
    g.width = g.height = importer::GRID_SIDE;
    g.cells.resize((size_t)g.width * g.height);
    const bool average = resampling == "average";
    const Positions p = positions(sq, m.zoom, !average);
    for (int j = 0; j < g.height; j++)
        for (int i = 0; i < g.width; i++)
            g.cells[(size_t)j * g.width + i] = average ? average_cell(m, p, i, j) : bilinear_cell(m, p, i, j);
    return g;
}

importer::ImportResult cut_files(const importer::Grid& field, const place::Square& square, const std::string& source,
                                 importer::FileList& files)
{
    const place::ElevationSource* s = place::find_source(source);
    importer::ImportResult r;
    r.input = importer::cut_source(field, source + " cut round " + place::describe(square.centre),
                                   place::spacing(square) * importer::GRID_SIDE);
    importer::map_field(field, importer::ImportOptions(), r);
    r.cut.done = true;
    r.cut.source = source;
    r.cut.title = s ? s->title : source;
    r.cut.credit = s ? s->credit : "";
    files.emplace_back(HEIGHT_FILE_NAME, importer::heightmap_bmp(r.heights));
    importer::add_tinted_place_files(field, square, r, files);
    return r;
}

}  // namespace web
