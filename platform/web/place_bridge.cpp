// SPDX-License-Identifier: MIT
// place_bridge.cpp -- what the page's place form asks of the program: the tiles to fetch, their decoding, the heightmap made from them.
//
// The page (place.js) fetches and inflates; everything else is the
// product's own code: the vertices, zoom and tiles of placement.h, the
// source table of sources.h, the warp of place_cut.h and the importer's
// height mapping, so that a place flown in the browser has the heights
// orvanel-import --center ... --source terrarium writes.  One place is
// made at a time; its state lives here between the page's calls.
#include "importer/core/mapping.h"
#include "importer/core/placement.h"
#include "importer/core/position.h"
#include "importer/core/sources.h"
#include "platform/web/json_writer.h"
#include "platform/web/page_calls.h"
#include "platform/web/place_cut.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char SOURCE[] = "terrarium";  // the page's source: PNG tiles a page can decode and fetch across origins

struct Cut {
    place::Square square;
    std::string resampling;
    std::vector<place::PyramidTile> tiles;
    std::vector<web::PngHeader> headers;
    web::Mosaic mosaic;
};

Cut cut;
std::string answer;           // the last text answer; the page copies it at once
std::vector<uint8_t> buffer;  // the last bytes answer: a tile's zlib stream, or a file of the place
importer::FileList made;      // the finished place's files, heightmap.bmp first

// a problem of the form's words in the page's terms: the parsers name the importer's options
std::string for_page(std::string problem, const char* option, const char* field)
{
    if (problem.compare(0, std::string(option).size(), option) == 0)
        problem = field + problem.substr(std::string(option).size());
    return problem;
}

// a length in metres as the page says it: "78.1 m", "4158 m", "0 m"
std::string metres(double m)
{
    char text[32];
    snprintf(text, sizeof text, std::fabs(m) < 100 && m != std::round(m) ? "%.1f m" : "%.0f m", m);
    return text;
}

// the tiles of all whose pixels fall in the mosaic's window: the ones the warp reads, the others not fetched
std::vector<place::PyramidTile> tiles_read(const web::Mosaic& m, const std::vector<place::PyramidTile>& all)
{
    std::vector<place::PyramidTile> read;
    for (const place::PyramidTile& t : all) {
        long left = (long)t.x * place::PYRAMID_TILE, top = (long)t.y * place::PYRAMID_TILE;
        if (left < m.left + m.width && left + place::PYRAMID_TILE > m.left && top < m.top + m.height &&
            top + place::PYRAMID_TILE > m.top)
            read.push_back(t);
    }
    return read;
}

// a square's problem without the importer's advice of its other sources, which the page does not offer
std::string without_other_sources(std::string problem)
{
    size_t advice = problem.find("; use ");
    if (advice != std::string::npos)
        problem = problem.substr(0, advice) + "; the page's terrain tiles do not reach there";
    return problem;
}

// the plan's answer of a problem, in the form's words
const char* problem_answer(const std::string& problem)
{
    web::JsonObject o;
    web::json_field(o, "problem", problem);
    answer = web::json_text(o);
    return answer.c_str();
}

}  // namespace

extern "C" {

// the page's source: JSON of its public base URL and credit line
const char* web_place_source(void)
{
    const place::ElevationSource* source = place::find_source(SOURCE);
    web::JsonObject o;
    web::json_field(o, "base", source->base_url);
    web::json_field(o, "credit", source->credit);
    answer = web::json_text(o);
    return answer.c_str();
}

// The place the form names ("46.55, 7.98" and "20 km"): JSON of its
// description, zoom and tiles (paths below the source's base), or of the
// problem with the form's words.
const char* web_place_plan(const char* where, const char* size)
{
    const place::ElevationSource* source = place::find_source(SOURCE);
    std::string problem;
    place::Square sq;
    if (!place::parse_position(where, sq.centre, problem))
        return problem_answer(for_page(problem, "--center", "the place"));
    if (!place::parse_size(size, sq.size, problem))
        return problem_answer(for_page(problem, "--size", "the size"));
    problem = place::square_problem(*source, sq);
    if (!problem.empty())
        return problem_answer(without_other_sources(problem));
    int zoom = place::pyramid_zoom(sq.centre.lat, sq.size);
    cut = Cut();
    cut.square = sq;
    cut.resampling = place::resampling_for(sq, place::pyramid_pixel_metres(sq.centre.lat, zoom));
    cut.mosaic = web::mosaic_for(sq, zoom);
    cut.tiles = tiles_read(cut.mosaic, place::pyramid_tiles(place::tiles_extent(sq), zoom));
    cut.headers.resize(cut.tiles.size());
    std::vector<std::string> tiles;
    for (const place::PyramidTile& t : cut.tiles)
        tiles.push_back(place::pyramid_tile_path(t.z, t.name_x, t.y));
    web::JsonObject o;
    web::json_field(o, "place", place::describe(sq.centre));
    web::json_field(o, "size", place::describe_length(sq.size));
    web::json_field(o, "zoom", zoom);
    web::json_field(o, "spacing", metres(place::spacing(sq)));
    web::json_field(o, "resampling", cut.resampling);
    web::json_field(o, "base", source->base_url);
    web::json_field(o, "credit", source->credit);
    web::json_field(o, "tiles", tiles);
    answer = web::json_text(o);
    return answer.c_str();
}

// where the page puts bytes (size of them) for the next call, or reads (size -1) the ones an answer left
uint8_t* web_place_buffer(int size)
{
    if (size >= 0)
        buffer.resize((size_t)size);
    return buffer.data();
}
// the bytes in the buffer
int web_place_buffer_size(void) { return (int)buffer.size(); }

// Tile k's PNG file, in the buffer: its zlib stream left in the buffer
// for the page to inflate; "" or what is wrong with it.
const char* web_place_png(int k)
{
    std::vector<uint8_t> stream;
    web::PngHeader& h = cut.headers.at((size_t)k);
    if (!web::png_stream(buffer.data(), buffer.size(), h, stream, answer))
        return answer.c_str();
    if (h.width != place::PYRAMID_TILE || h.height != place::PYRAMID_TILE) {
        answer = "is " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels, not the " +
                 std::to_string(place::PYRAMID_TILE) + " x " + std::to_string(place::PYRAMID_TILE) + " of a tile";
        return answer.c_str();
    }
    buffer.swap(stream);
    answer.clear();
    return answer.c_str();
}

// Tile k's inflated stream, in the buffer: its metres into the mosaic; "" or what is wrong.
const char* web_place_pixels(int k)
{
    std::vector<uint8_t> rgb;
    if (!web::png_pixels(cut.headers.at((size_t)k), buffer.data(), buffer.size(), rgb, answer))
        return answer.c_str();
    const place::PyramidTile& t = cut.tiles.at((size_t)k);
    web::put_tile(cut.mosaic, t.x, t.y, rgb);
    answer.clear();
    return answer.c_str();
}

// The place's heights from the tiles put in (a tile not put is open sea,
// 0 m), mapped as the importer maps a cut: the heightmap file left in the
// buffer, the place's other files (place.txt, heights.pgm, colors.bmp)
// kept for web_place_file; JSON of the heights' figures and those files' names.
const char* web_place_finish(void)
{
    importer::Grid field = web::warp_to_vertices(cut.mosaic, cut.square, cut.resampling);
    made.clear();
    importer::ImportResult result = web::cut_files(field, cut.square, SOURCE, made);
    buffer = made.front().second;
    std::vector<std::string> names;
    for (size_t i = 1; i < made.size(); i++)
        names.push_back(made[i].first);
    web::JsonObject o;
    web::json_field(o, "lowest", metres(result.input.lowest));
    web::json_field(o, "highest", metres(result.input.highest));
    web::json_field(o, "step", metres(result.map.metres_per_step));
    web::json_field(o, "sea_level", metres(result.map.sea_level));
    web::json_field(o, "sea_cells", (long)result.sea_cells);
    web::json_field(o, "top", (int)result.top_height);
    web::json_field(o, "files", names);
    answer = web::json_text(o);
    cut = Cut();
    return answer.c_str();
}

// The bytes of the finished place's file name in the buffer: "" or what is wrong
const char* web_place_file(const char* name)
{
    answer = std::string(name) + ": the place made has no such file";
    for (const auto& f : made)
        if (f.first == name) {
            buffer = f.second;
            answer.clear();
        }
    return answer.c_str();
}
}
