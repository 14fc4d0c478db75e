// SPDX-License-Identifier: MIT
// place_plan.cpp -- a place request resolved into its source, its square and the cut's record.
#include "importer/core/place_plan.h"

namespace importer {

// Resolves a request into a plan without fetching: the source by name or default, then the square,
// then the cut's record. The square is checked before spacing and zoom are worked out from it. On
// failure problem says why and plan is only partly filled, so callers must not use it.
bool plan_place(const PlaceRequest& ask, PlacePlan& plan, std::string& problem)
{
    std::string name = ask.source.empty() ? place::default_source() : ask.source;
    plan = PlacePlan();
    plan.source = place::find_source(name);
    if (!plan.source) {
        problem = "no elevation source '" + name + "'; there are " + place::source_names();
        return false;
    }
    const place::ElevationSource& s = *plan.source;
    place::Square& sq = plan.square;
    sq.centre = {ask.lat, ask.lon};
    sq.size = ask.size;
    problem = place::square_problem(s, sq);
    if (!problem.empty())
        return false;
    PlaceCut& cut = plan.cut;
    // place_facts later reads this flag to take title and credit from the cut.
    cut.done = true;
    cut.place = place::describe(sq.centre);
    cut.source = s.name;
    cut.title = s.title;
    cut.base_url = ask.base_url.empty() ? s.base_url : ask.base_url;
    cut.credit = s.credit;
    cut.size = sq.size;
    cut.spacing = place::spacing(sq);
    // -1 marks a source that has no pyramid zoom.
    cut.zoom = s.layout == place::Layout::PYRAMID ? place::pyramid_zoom(sq.centre.lat, sq.size) : -1;
    return true;
}

}  // namespace importer
