// SPDX-License-Identifier: MIT
// place_plan.h -- a place request resolved once: its source found, its square checked, what the summary knows filled in.
#pragma once

#include "importer/core/records.h"
#include "importer/core/sources.h"

#include <string>

namespace importer {

// what a --center import will cut, before anything is fetched
struct PlacePlan {
    const place::ElevationSource* source = nullptr;
    place::Square square;
    PlaceCut cut;  // every field known from the request: source, base, square, zoom
};

// The request's source found, its square checked against it and the cut's
// record filled; false with the problem (an unknown source, a pole, the
// pyramid's limit).  The command line and the cut both take it from here.
bool plan_place(const PlaceRequest& ask, PlacePlan& plan, std::string& problem);

}  // namespace importer
