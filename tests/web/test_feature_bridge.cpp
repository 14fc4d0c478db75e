// SPDX-License-Identifier: MIT
// test_feature_bridge.cpp -- the page's bridge natively: one link for every way of writing a place, and a GPS track's square and grid as orvanel-import --track cuts them.
#include "importer/gdal/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
const char* web_place_link(const char* where, const char* size);
void web_track_clear(void);
void web_track_add(double lat, double lon);
const char* web_track_square(const char* from);
}

namespace {

// the string value of a key of the bridge's flat JSON answer ("" when absent)
std::string field(const std::string& json, const std::string& key)
{
    size_t at = json.find("\"" + key + "\": \"");
    if (at == std::string::npos)
        return "";
    at += key.size() + 5;
    std::string value;
    for (; at < json.size() && json[at] != '"'; at++) {
        if (json.compare(at, 2, "\\u") == 0) {  // the bridge's escape of a control character
            value += (char)std::stoi(json.substr(at + 2, 4), nullptr, 16);
            at += 5;
            continue;
        }
        if (json[at] == '\\')
            at++;
        value += json[at];
    }
    return value;
}

// the link of every form and size is the one form, and that form read again gives itself
TEST(FeatureBridge, OnePlaceOneLink)
{
    struct Case {
        const char* where;
        const char* size;
        const char* hash;
    } cases[] = {
        {"46.55, 7.98", "20 km", "#place=46.55,7.98&size=20km"},
        {"46°33'N 7°58'48\"E", "20km", "#place=46.55,7.98&size=20km"},
        {"https://www.openstreetmap.org/#map=13/46.55/7.98", "20000 m", "#place=46.55,7.98&size=20km"},
        {"S 33.9 W 18.4", "12.5 km", "#place=-33.9,-18.4&size=12.5km"},
        {"0.0000001 S, 0.0000004 W", "1500 m", "#place=0,0&size=1.5km"},  // no "-0" from a rounded sign
        {"46.5 7.5", "1234 m", "#place=46.5,7.5&size=1234m"},
        {"-16.95, 179.9999996", "500km", "#place=-16.95,180&size=500km"},
    };
    for (const Case& k : cases) {
        std::string answer = web_place_link(k.where, k.size);
        EXPECT_EQ(field(answer, "hash"), k.hash) << k.where << " " << k.size << ": " << answer;
        std::string again = web_place_link(field(answer, "where").c_str(), field(answer, "size").c_str());
        EXPECT_EQ(field(again, "hash"), k.hash) << "read again: " << again;
    }
}

// a refused position or size is said, with the field it belongs to
TEST(FeatureBridge, RefusedFieldsAreNamed)
{
    std::string where = web_place_link("46 33 7", "20 km"), size = web_place_link("46.55,7.98", "2 m");
    EXPECT_EQ(field(where, "field"), "where") << where;
    EXPECT_NE(field(where, "problem").find("'46 33 7'"), std::string::npos) << where;
    EXPECT_EQ(field(size, "field"), "size") << size;
    EXPECT_EQ(field(size, "problem").rfind("the size takes a length", 0), 0u) << size;
}

// the page's square and grid of a track against the importer's (its projection is PROJ's)
TEST(FeatureBridge, TrackSquareIsTheImportersCut)
{
    const std::vector<std::vector<place::LatLon>> tracks = {
        {{46.537, 7.962}, {46.544, 7.975}, {46.556, 7.990}, {46.565, 7.999}},  // a walk
        {{46.55, 7.98}},                                                       // one point
        {{60.1, 10.0}, {60.9, 10.4}, {61.7, 9.8}},                             // north to south, far north
        {{-16.9, 179.8}, {-17.0, -179.9}, {-17.1, -179.7}},                    // across the antimeridian
        {{0.5, 30.0}, {-0.5, 31.5}},                                           // across the equator
    };
    for (const std::vector<place::LatLon>& points : tracks) {
        place::Square want;
        std::vector<importer::GridPoint> grid;
        std::string error;
        ASSERT_TRUE(importer::track_square(points, want, error)) << error;
        ASSERT_TRUE(importer::track_in_square(points, want, grid, error)) << error;
        web_track_clear();
        for (const place::LatLon& p : points)
            web_track_add(p.lat, p.lon);
        std::string answer = web_track_square("a test");
        std::string where = field(answer, "where");
        ASSERT_FALSE(where.empty()) << answer;
        double lat = std::stod(where), lon = std::stod(where.substr(where.find(',') + 1));
        EXPECT_NEAR(lat, want.centre.lat, 1e-6) << answer;
        EXPECT_NEAR(lon, want.centre.lon, 1e-6) << answer;
        std::string size = field(web_place_link(where.c_str(), field(answer, "size").c_str()), "hash");
        EXPECT_EQ(size.substr(size.find("&size=")), field(web_place_link(where.c_str(), place::describe_length(
            want.size).c_str()), "hash").substr(size.find("&size="))) << answer;
        std::string text = field(answer, "text");
        std::vector<importer::GridPoint> page;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            importer::GridPoint p;
            if (!line.empty() && line[0] != '#' && std::istringstream(line) >> p.x >> p.z)
                page.push_back(p);
        }
        ASSERT_EQ(page.size(), grid.size()) << text;
        for (size_t i = 0; i < grid.size(); i++) {
            EXPECT_NEAR(page[i].x, grid[i].x, 1e-3) << "point " << i << " of " << answer;
            EXPECT_NEAR(page[i].z, grid[i].z, 1e-3) << "point " << i << " of " << answer;
        }
    }
}

// a track no place holds, and none at all, are said
TEST(FeatureBridge, TrackTooLargeOrEmptyIsSaid)
{
    web_track_clear();
    EXPECT_NE(std::string(web_track_square("x")).find("no points"), std::string::npos);
    web_track_add(40, 0);
    web_track_add(46, 0);  // 667 km apart
    std::string answer = web_track_square("x");
    EXPECT_NE(field(answer, "problem").find("500 km"), std::string::npos) << answer;
}

}  // namespace
