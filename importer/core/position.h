// SPDX-License-Identifier: MIT
// position.h -- a position on the Earth as people write it, read into latitude and longitude.
//
// The one reader of the user's positions: the importer's --center and the
// page's field both call parse_position, so they accept and refuse the
// same texts.  No GDAL, no allocation beyond the strings it is given.
#pragma once

#include "importer/core/placement.h"

#include <string>

namespace place {

// Reads a position into out, or says in problem what is wrong with it.
// Accepted: decimal degrees ("46.55,7.98", "46.55 7.98", "-33.9, 18.4"),
// hemisphere letters before or after ("46.55N 7.98E", "S 33.9 E 18.4",
// "46.55° N, 7.98° E"), degrees and minutes ("46°33'N 7°59'E"), degrees,
// minutes and seconds ("46°31'48\"N", with ′ ″ too), and a map site's
// address holding one ("#map=ZOOM/LAT/LON", "@LAT,LON,ZOOMz",
// "?mlat=LAT&mlon=LON").  Latitude first unless the letters say otherwise.
// Refused: two latitudes or longitudes, minutes or seconds of 60 or more,
// a sign with a letter, numbers without units beyond two, out of range.
bool parse_position(const std::string& text, LatLon& out, std::string& problem);

}  // namespace place
