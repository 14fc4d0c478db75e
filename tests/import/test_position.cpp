// SPDX-License-Identifier: MIT
// test_position.cpp -- positions as people write them: every accepted form gives its latitude and longitude, every ambiguous one a clear problem.
#include "importer/core/position.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double CLOSE = 1e-9;  // degrees: the forms are exact

// each accepted form and the position it stands for
TEST(Position, EveryAcceptedFormGivesItsLatitudeAndLongitude)
{
    struct Case {
        const char* text;
        double lat, lon;
    } cases[] = {
        {"46.55,7.98", 46.55, 7.98},
        {"46.55, 7.98", 46.55, 7.98},
        {"  46.55 7.98  ", 46.55, 7.98},
        {"-16.95, 179.97", -16.95, 179.97},
        {"-33.9,-70.6", -33.9, -70.6},
        {"+46.55 +7.98", 46.55, 7.98},
        {"46.55N 7.98E", 46.55, 7.98},
        {"46.55n,7.98e", 46.55, 7.98},
        {"46.55N7.98E", 46.55, 7.98},
        {"46.55° N, 7.98° E", 46.55, 7.98},
        {"46.55°N 7.98°E", 46.55, 7.98},
        {"S 33.9 E 18.4", -33.9, 18.4},
        {"N46.55 W7.98", 46.55, -7.98},
        {"33.9 S, 18.4 W", -33.9, -18.4},
        {"7.98E 46.55N", 46.55, 7.98},        // the letters say which is which
        {"E 18.4 S 33.9", -33.9, 18.4},
        {"7.98E, 46.55", 46.55, 7.98},        // one letter is enough
        {"46°33'N 7°59'E", 46 + 33 / 60.0, 7 + 59 / 60.0},
        {"46° 33' N, 7° 59' E", 46 + 33 / 60.0, 7 + 59 / 60.0},
        {"46°33.5'N 7°59.25'E", 46 + 33.5 / 60, 7 + 59.25 / 60},
        {"46°31'48\"N 7°57'36\"E", 46.53, 7.96},
        {"46°31′48″N 7°57′36″E", 46.53, 7.96},
        {"46º31'48''N 7º57'36''E", 46.53, 7.96},
        {"S 33°55'12\" E 18°25'", -(33 + 55 / 60.0 + 12 / 3600.0), 18 + 25 / 60.0},
        {"46°33' 7°59'", 46 + 33 / 60.0, 7 + 59 / 60.0},  // a unit not finer starts the next
        {"-46°33', -7°59'", -(46 + 33 / 60.0), -(7 + 59 / 60.0)},
        {"N 46° 33.123 E 007° 59.456", 46 + 33.123 / 60, 7 + 59.456 / 60},  // a GPS unit's own form
        {"S33°54.6 E18°24", -(33 + 54.6 / 60), 18.4},
        {"90,180", 90, 180},
        {"-90 -180", -90, -180},
        {"https://www.openstreetmap.org/#map=13/46.5500/7.9800", 46.55, 7.98},
        {"#map=13/-33.9/18.4&layers=C", -33.9, 18.4},
        {"https://www.openstreetmap.org/?mlat=46.55&mlon=7.98#map=12/46.0/7.0", 46.55, 7.98},  // the marker wins
        {"https://www.google.com/maps/@46.5500,7.9800,14z", 46.55, 7.98},
        {"https://www.google.com/maps/place/Eiger/@46.5775,8.0053,13z/data=!3m1", 46.5775, 8.0053},
        {"https://example.org/maps/@-33.9,18.4,1200m/", -33.9, 18.4},
    };
    for (const Case& k : cases) {
        place::LatLon p{99, 99};
        std::string problem = "left over";
        EXPECT_TRUE(place::parse_position(k.text, p, problem)) << k.text << ": " << problem;
        EXPECT_TRUE(problem.empty()) << k.text << ": " << problem;
        EXPECT_NEAR(p.lat, k.lat, CLOSE) << k.text;
        EXPECT_NEAR(p.lon, k.lon, CLOSE) << k.text;
    }
}

// what could be read two ways, or not at all, is refused with the reason, and the position is left alone
TEST(Position, AmbiguousOrOutOfRangeTextIsRefusedWithItsReason)
{
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "no position given"},
        {"46.55", "one coordinate only"},
        {"46.55N 7.98N", "two latitudes"},
        {"7.98E 8.1W", "two longitudes"},
        {"46°75'N 7°59'E", "minutes must be under 60"},
        {"46°33'60\"N 7°59'E", "seconds must be under 60"},
        {"-46.55N 7.98E", "a sign and a letter"},
        {"S -33.9 E 18.4", "a sign and a letter"},
        {"46 33 7", "3 numbers without units"},
        {"46 33 7 59", "4 numbers without units"},
        {"46,55 7,98", "a comma out of place"},
        {"46.55,,7.98", "a comma out of place"},
        {"46.55,", "nothing after the comma"},
        {"46.55 7.98 8.1N", "3 coordinates"},
        {"46°-33' 7°", "a sign inside a coordinate"},
        {"46° 33 7° 59", "4 coordinates where two were expected"},  // without letters a bare number is not minutes
        {"N 46° 75 E 7°", "minutes must be under 60"},
        {"33' 7°", "minutes without degrees"},
        {"46.5°30'N 7°E", "a fraction before minutes"},
        {"N S 46 7", "two letters in a row"},
        {"46.55x7.98", "'x' is not part of a position"},
        {"46.55;7.98", "';' is not part of a position"},
        {"° 46 7", "a unit without its number"},
        {"inf,nan", "not part of a position"},
        {"0x10,7", "'x' is not part of a position"},
        {"1e2,7", "a comma out of place"},  // no exponents: "e" is east, so 1E 2 is whole before the comma
        {"91,0", "latitude -90 .. 90 and longitude -180 .. 180"},
        {"0,180.5", "latitude -90 .. 90 and longitude -180 .. 180"},
        {"90°30'N 7E", "latitude -90 .. 90"},
        {"7.98 46.55 ", nullptr},  // a control: taken, latitude first
        {"https://www.openstreetmap.org/way/123", "holds no position"},
        {"#map=13/46.55", "holds no position"},
        {"https://x.org/?mlat=46.55", "holds no position"},
        {"#map=13/95/7", "latitude -90 .. 90"},
    };
    for (const Case& k : cases) {
        place::LatLon p{12, 34};
        std::string problem;
        bool ok = place::parse_position(k.text, p, problem);
        if (!k.reason) {
            EXPECT_TRUE(ok) << k.text << ": " << problem;
            continue;
        }
        EXPECT_FALSE(ok) << k.text;
        EXPECT_NE(problem.find(k.reason), std::string::npos) << k.text << ": " << problem;
        EXPECT_EQ(p.lat, 12) << k.text;
        EXPECT_EQ(p.lon, 34) << k.text;
    }
}

// a refused text is named in the problem, with the forms that are taken, so the user sees what to write
TEST(Position, TheProblemNamesTheTextAndShowsTheForms)
{
    place::LatLon p;
    std::string problem;
    ASSERT_FALSE(place::parse_position("46 33 7", p, problem));
    EXPECT_NE(problem.find("'46 33 7'"), std::string::npos) << problem;
    EXPECT_NE(problem.find("46°33'N 7°59'E"), std::string::npos) << problem;
}

}  // namespace
