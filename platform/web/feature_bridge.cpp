// SPDX-License-Identifier: MIT
// feature_bridge.cpp -- what the page's search, links and GPX tracks ask of the program: a position read as people write it, the canonical link of a place, a track's square and track.txt, the flight along it.
//
// The page keeps no parser of its own: the field, the link and the search
// results go through the same code as orvanel-import's --center, so that a
// place written one way in the page and another on the command line is the
// same square.
#include "film/film.h"
#include "importer/core/placement.h"
#include "importer/core/position.h"
#include "importer/core/track_file.h"
#include "platform/web/json_writer.h"
#include "platform/web/page_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string answer;  // the last answer; the page copies it at once

// text as a JSON string, as the bridge's JSON writer quotes it
std::string quoted(const std::string& text) { return web::json_quoted(text); }

// a degree value with six decimals (about 0.1 m) and no trailing zeros: "46.55", "-33.9", "7"
std::string degrees(double v)
{
    char text[40];
    snprintf(text, sizeof text, "%.6f", v);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// a size in the link's words: "20km", "12.5km", "1500m"
std::string link_size(double metres)
{
    char text[40];
    double hundreds = metres / 100;
    if (hundreds == std::round(hundreds))
        snprintf(text, sizeof text, "%gkm", metres / 1000);
    else
        snprintf(text, sizeof text, "%.0fm", metres);
    return text;
}

// p read from text (a position as people write it); false with what is wrong
bool read_position(const char* text, place::LatLon& p, std::string& problem)
{
    return place::parse_position(text, p, problem);
}

std::vector<place::LatLon> track;  // the points of the track the page put, in order

}  // namespace

extern "C" {

// A position as people write it: JSON of {lat, lon, text} (text its
// canonical "LAT,LON"), or of {problem} in words for the field.
const char* web_parse_position(const char* text)
{
    place::LatLon p;
    std::string problem;
    if (!read_position(text, p, problem)) {
        answer = "{\"problem\": " + quoted(problem) + "}";
        return answer.c_str();
    }
    answer = "{\"lat\": " + degrees(p.lat) + ", \"lon\": " + degrees(p.lon) + ", \"text\": " +
             quoted(degrees(p.lat) + "," + degrees(p.lon)) + "}";
    return answer.c_str();
}

// The link of a place, the field's position and size: JSON of {hash}
// ("#place=LAT,LON&size=SIZE", the one form every flight and link uses),
// or of {problem, field} (field "where" or "size").
const char* web_place_link(const char* where, const char* size)
{
    place::LatLon p;
    double metres = 0;
    std::string problem;
    if (!read_position(where, p, problem)) {
        answer = "{\"problem\": " + quoted(problem) + ", \"field\": \"where\"}";
        return answer.c_str();
    }
    if (!place::parse_size(size, metres, problem)) {
        answer = "{\"problem\": " + quoted("the size" + problem.substr(6)) + ", \"field\": \"size\"}";
        return answer.c_str();
    }
    answer = "{\"hash\": " + quoted("#place=" + degrees(p.lat) + "," + degrees(p.lon) + "&size=" + link_size(metres)) +
             ", \"where\": " + quoted(degrees(p.lat) + "," + degrees(p.lon)) + ", \"size\": " +
             quoted(link_size(metres)) + "}";
    return answer.c_str();
}

// forget the track's points: a new track follows
void web_track_clear(void) { track.clear(); }

// the track's next point, in the order walked
void web_track_add(double lat, double lon) { track.push_back(place::LatLon{lat, lon}); }

// The square that holds the track's points, as orvanel-import --track cuts
// it, and the track in its grid: JSON of {where, size, text} (text that
// of track.txt, `from` named in its comment), or of {problem}.
const char* web_track_square(const char* from)
{
    place::Square sq;
    double reach = 0;
    if (track.empty() || !importer::square_round_track(track, sq, reach)) {
        answer = "{\"problem\": " + quoted(track.empty() ? "the track holds no points" :
                 "the square that holds the track would be over " + place::describe_length(place::MAX_SIZE) +
                 " across, the most a place may be") + "}";
        return answer.c_str();
    }
    std::vector<uint8_t> bytes = importer::track_file(importer::track_in_grid(track, sq), from);
    std::string text(bytes.begin(), bytes.end());
    const std::string writer = "orvanel-import";  // the importer's words, and here the page writes it
    size_t at = text.find(writer);
    if (at != std::string::npos && at < text.find('\n'))
        text.replace(at, writer.size(), "the page");
    answer = "{\"where\": " + quoted(degrees(sq.centre.lat) + "," + degrees(sq.centre.lon)) + ", \"size\": " +
             quoted(link_size(sq.size)) + ", \"text\": " + quoted(text) + "}";
    return answer.c_str();
}

// The camera flies along track.txt of the working directory over `frames`
// frames (0: half a grid unit a frame), as orvanel --path track
// flies it, until a key or a button; "" or what is wrong, nothing flown.
const char* web_fly_track(int frames)
{
    std::string problem;
    answer = fly_track(frames, problem) ? "" : problem;
    return answer.c_str();
}
}
