// SPDX-License-Identifier: MIT
// summary.cpp -- the lines an import prints: what was read, how it was mapped, the world's scale, what was written.
#include "importer/cli/summary.h"

#include "importer/core/text.h"

#include <algorithm>

namespace importer {

namespace {

// the whole grid at or below the sea level: no land to scale
bool all_sea(const Mapping& m) { return m.sea && m.highest <= m.sea_level; }

// a labelled summary line
std::string line(const char* label, const std::string& text)
{
    // The label is padded to 11 columns, so texts start in one column; "world" gets six spaces
    // after it. An empty label leaves 11 spaces, which makes the line read as a continuation of
    // the one above.
    return fmt("%-11s%s\n", label, one_line(text).c_str());  // a path's newline stays inside its line
}

// the input line and the range of the cells read (all of the file's, or of its overview)
std::string input_lines(const Source& in)
{
    std::string colour = in.luminance ? ", colour taken as luminance" : "";
    // The "input" line below gives the file's full size, while the range and cell counts come from
    // what was read. The overview's size is therefore put on the "elevation" line, next to the
    // figures it qualifies.
    std::string overview = in.overview ? fmt(" (of its %d x %d overview)", in.read_width, in.read_height) : "";
    return line("input", fmt("%s (%s, %s, %d x %d cells%s)", in.path.c_str(), in.driver.c_str(),
                             in.data_type.c_str(), in.width, in.height, colour.c_str())) +
           line("elevation", fmt("%.6g .. %.6g %s over %s cells; %s nodata cells%s", in.lowest, in.highest,
                                 in.unit.c_str(), grouped(in.valid_cells).c_str(), grouped(in.nodata_cells).c_str(),
                                 overview.c_str()));
}

// a byte count as the summary gives it: "4.7 MiB", "840 KiB", "512 bytes"
std::string bytes_text(long long n)
{
    // The unit is chosen before rounding, so 1048575 bytes stay below this limit and print as
    // "1024 KiB". The floating divisor keeps the fraction: 4928307 bytes give "4.7 MiB".
    if (n >= 1024 * 1024)
        return fmt("%.1f MiB", n / (1024.0 * 1024));
    if (n >= 1024)
        return fmt("%.0f KiB", n / 1024.0);
    return fmt("%lld bytes", n);
}

// what the cut fetched, or that it came from the cache
std::string fetch_text(const PlaceCut& c)
{
    // These are the counts of the fetch that made the cut. For a cached cut they describe the
    // earlier import, hence the "then" in the next return.
    std::string first = fmt("%ld requests, %s", c.first_requests, bytes_text(c.first_bytes).c_str());
    if (c.from_cache)
        return "nothing: the cut was kept by an earlier import (" + first + " then), in " + c.cache_path;
    // Keeping the new cut and refusing an old one are separate facts, so both can be told in one
    // line: a damaged cut was passed over and the fresh one was kept, or not kept with its reason.
    std::string kept = c.kept ? "; kept for next time in " + c.cache_path : "; not kept (" + c.not_kept + ")";
    std::string damage =
        c.cache_damage.empty() ? "" : "; the cut kept in " + c.cache_path + " was not taken: " + c.cache_damage;
    return first + kept + damage;
}

// the options' further credit lines (the names' data of --place)
std::string further_credits(const ImportResult& r)
{
    std::string out;
    // The empty label lines these up under the "credit" line, so the caller has to append them
    // directly after it.
    for (const std::string& c : r.credits)
        out += line("", c);
    return out;
}

// where a place was cut from and what that cost, in place of the input's lines
std::string place_lines(const ImportResult& r)
{
    const PlaceCut& c = r.cut;
    const Source& in = r.input;
    // Zoom 0 is a real level and is printed; a negative value means there is none to tell.
    std::string zoom = c.zoom >= 0 ? fmt(" at zoom %d", c.zoom) : "";
    // The test for all tiles missing comes first, as the plain "missing" case would match it too,
    // and tiles > 0 stops 0 of 0 from counting as open sea. One of one gives ", not there", four
    // of four ", none of them there", and one of four ", 1 of them missing".
    std::string sea = c.missing == c.tiles && c.tiles > 0
                          ? std::string(c.tiles == 1 ? ", not there" : ", none of them there") +
                                ": the square is open sea (the source is there, with tiles elsewhere), taken as 0 m"
                      : c.missing > 0 ? fmt(", %d of them missing: open sea, taken as 0 m", c.missing)
                                      : "";
    // Size is held in metres and shown in km, so 30000 prints as "30 km". Elevations in this block
    // are labelled m outright, where input_lines prints the input's own unit.
    return line("place", fmt("%s, a %.6g km square, north up: %d x %d vertices %.4g m apart, azimuthal equidistant "
                             "round the centre",
                             c.place.c_str(), c.size / 1000, GRID_SIDE, GRID_SIDE, c.spacing)) +
           line("source", c.source + ": " + c.title + ", from " + c.base_url) +
           line("", fmt("%d tile%s under the square%s%s", c.tiles, c.tiles == 1 ? "" : "s", zoom.c_str(), sea.c_str())) +
           line("fetched", fetch_text(c)) +
           line("elevation", fmt("%.6g .. %.6g m over the %s vertices", in.lowest, in.highest,
                                 grouped(in.valid_cells).c_str())) +
           line("credit", c.credit) + further_credits(r);
}

// how a north-up raster was turned, if it had to be
std::string orientation(const Source& in)
{
    // Both flags together must be tested first, or one of the single tests below would answer and
    // leave out the other turn.
    if (in.flipped_rows && in.flipped_columns)
        return "; stored south to north and east to west, turned north up";
    if (in.flipped_rows)
        return "; stored south to north, turned north up";
    if (in.flipped_columns)
        return "; stored east to west, turned west to east";
    return "";
}

// how a turned raster was put north up
std::string warp_line(const Source& in)
{
    if (!in.warped)
        return "";
    // A nonzero control point count decides the reason given; otherwise a warped raster is put
    // down to a rotated grid.
    std::string placed = in.gcps ? fmt("it is placed only by its %d ground control points", in.gcps)
                                 : std::string("its grid is rotated in its coordinate system");
    std::string how = in.warped_bilinear ? "through GDAL's bilinear warped view, as it is small"
                                         : "each cell averaged into the grid cell its centre falls in";
    return line("warped", placed + ": warped north up over its whole extent, " + how);
}

// how the raster became the grid, and the range that is mapped
std::string grid_lines(const ImportResult& r)
{
    const Source& in = r.input;
    const Mapping& m = r.map;
    // The size read, not the file's, is compared with the grid: a large file read through a small
    // overview may in fact have been enlarged.
    int w = in.read_width, h = in.read_height;
    std::string overviews = r.cut.reduction > 1 ? fmt(", read at 1/%d of their resolution (their overviews)",
                                                      r.cut.reduction)
                                                : "";
    // The order matters: a cut and a warp have their own wording whatever their size, so they are
    // settled before the sizes are compared. The last case takes what is left, such as a raster
    // wider than GRID_SIDE but lower than it, or one that equals it along one axis only.
    std::string how = r.cut.done ? "one warp (" + r.cut.resampling + ") of one mosaic of the tiles" + overviews
                      : in.warped && in.warped_bilinear ? "warped (bilinear)"
                      : in.warped                       ? "averaged down"
                      : w > GRID_SIDE && h > GRID_SIDE   ? "averaged down"
                      : w < GRID_SIDE && h < GRID_SIDE   ? "enlarged (bilinear)"
                      : w == GRID_SIDE && h == GRID_SIDE ? "taken as it is"
                                                         : "averaged or enlarged per axis";
    if (in.overview)
        how += fmt(" from its %d x %d overview", w, h);
    // This compares the file's own sides, not the overview's. A warped raster is left out, since
    // its rows and columns are not laid straight onto the grid's.
    std::string stretched =
        !in.warped && in.width != in.height ? "; the raster is not square and is stretched to the square" : "";
    // Averaging flattens summits, so a peak of 4810 may come to 4795 in the grid. The note appears
    // only when the grid's highest value is below the input's.
    std::string peak = m.highest < in.highest ? fmt(" (the input's peak, %.6g %s, comes to %.6g %s in the grid)",
                                                    in.highest, in.unit.c_str(), m.highest, in.unit.c_str())
                                              : "";
    // An unwarped raster makes warp_line return an empty string, so the "warped" line vanishes
    // without leaving a blank one.
    return line("grid", fmt("%d x %d, %s%s%s", GRID_SIDE, GRID_SIDE, how.c_str(), stretched.c_str(),
                            orientation(in).c_str())) +
           warp_line(in) +
           line("", fmt("grid range %.6g .. %.6g %s; the grid's highest point is height %d%s", m.lowest, m.highest,
                        in.unit.c_str(), r.top_height, peak.c_str()));
}

// how elevations became heights, the share of sea and the cells without data
std::string mapping_lines(const ImportResult& r)
{
    const Mapping& m = r.map;
    // This points into r's own string, so it stays good for the whole function as r is not changed
    // here.
    const char* unit = r.input.unit.c_str();
    std::string out = line("sea level", m.reason);
    // all_sea implies m.sea, so it has to be asked first; the next branch would describe a land
    // scale where there is no land. The zero step is tested only once sea is ruled out, and there
    // it means flat ground, which has no step to print.
    if (all_sea(m))
        out += line("mapping", fmt("the whole grid is at or below the sea level, %.6g %s: heights 0 .. %d, "
                                   "under the water; no land",
                                   m.sea_level, unit, r.top_height));
    else if (m.sea)
        out += line("mapping", fmt("%.4g %s per height step above the sea level (%d .. %d); %.6g %s and below is sea "
                                   "(0 .. %d)",
                                   m.metres_per_step, unit, LAND_BOTTOM, r.top_height, m.sea_level, unit, SEA_TOP));
    else if (m.metres_per_step == 0)
        out += line("mapping", fmt("flat: the whole grid is at %.6g %s, height %d, just above the water", m.lowest, unit,
                                   LAND_BOTTOM));
    else
        out += line("mapping", fmt("%.4g %s per height step; the lowest ground, %.6g %s, is height %d, just above the "
                                   "water",
                                   m.metres_per_step, unit, m.lowest, unit, LAND_BOTTOM));
    // A lowest value of exactly 0 often means a sea filled with zeros, but that can't be told from
    // the data, so it is only suggested. It is asked only when no sea was mapped and the unit has
    // a size in metres.
    if (!m.sea && m.lowest == 0 && r.input.unit_metres > 0)
        out += line("", fmt("the lowest ground is exactly 0 %s: if that is sea, run again with --sea-level 0", unit));
    // The cast makes the cell count a double before multiplying, so the product can't overflow an
    // int. A quarter of the cells prints as "25.0 %".
    out += line("", fmt("sea %.1f %% of the grid", 100.0 * r.sea_cells / ((double)GRID_SIDE * GRID_SIDE)));
    // The word and the height must follow the same test: cells without data sink to SEA_TOP when
    // there is a sea, and otherwise take the height of the lowest ground.
    if (r.no_data_cells > 0)
        out += line("", fmt("%s grid cells have no data under them and become %s (%d)",
                            grouped(r.no_data_cells).c_str(), m.sea ? "sea" : "the lowest ground",
                            m.sea ? SEA_TOP : LAND_BOTTOM));
    return out;
}

// the world's extent in units: one per grid cell
std::string world_size() { return fmt("%d x %d units", GRID_CELLS, GRID_CELLS); }

// why the horizontal scale is unknown
std::string unknown_scale(const Source& in)
{
    // With neither a geotransform nor control points there is nothing for --srs to act on, so this
    // message doesn't offer it. Past this point the input is placed but lacks a coordinate system.
    if (!in.has_geotransform && in.gcps == 0)
        return world_size() + "; horizontal scale unknown (the input is not georeferenced)";
    // When the input has both, the control points are the ones named.
    std::string placed = in.gcps ? "ground control points" : "a geotransform";
    std::string hint = in.looks_like_degrees ? "; its figures look like degrees: try --srs EPSG:4326" : "";
    return world_size() + "; horizontal scale unknown: the input has " + placed + " but no coordinate system "
           "(give one with --srs)" + hint;
}

// the horizontal scale and ground size
std::string world_lines(const ImportResult& r)
{
    const Source& in = r.input;
    const WorldScale& s = r.scale;
    // Every figure below depends on a known horizontal scale, so without one the block is a single
    // line giving the reason.
    if (!s.horizontal_known)
        return line("world", unknown_scale(in));
    // The two notes are independent and may both appear, the degrees first; each brings its own
    // leading comma.
    std::string how = in.geographic ? ", from degrees at the centre's latitude" : "";
    if (in.srs_assigned)
        how += ", in the coordinate system given with --srs";
    return line("world", world_size() + fmt("; 1 unit = %.4g m west to east (x), %.4g m south to north (-z)%s",
                             s.x_metres_per_unit, s.z_metres_per_unit, how.c_str())) +
           line("", fmt("ground %.4g x %.4g km", in.ground_width / 1000, in.ground_height / 1000));
}

// the vertical scale and exaggeration
std::string vertical_line(const ImportResult& r)
{
    const WorldScale& s = r.scale;
    const Mapping& m = r.map;
    // The cases run from least to most known: no land, no height difference, a unit that is no
    // length, then metres. Each later one relies on the earlier ones being ruled out, or it would
    // print a zero scale as if it meant something.
    if (all_sea(m))
        return line("vertical", "no land: the program lays the sea flat under the water plane");
    if (s.vertical_units_per_unit <= 0)
        return line("vertical", "flat: every cell is at the same height");
    // Without metres the scale is given in the input's own unit, and exaggeration is left out
    // because it compares two lengths.
    if (s.vertical_metres_per_unit <= 0)
        return line("vertical", fmt("1 unit = %.4g %s, the full %.4g units = %.4g %s; no exaggeration, as %s are "
                                    "no length",
                                    s.vertical_units_per_unit, r.input.unit.c_str(), WORLD_HEIGHT,
                                    s.vertical_units_per_unit * WORLD_HEIGHT, r.input.unit.c_str(),
                                    r.input.unit.c_str()));
    // Exaggeration also needs the ground's scale. It is given per axis, since x and z may have
    // different metres per unit.
    std::string ex = s.horizontal_known
                         ? fmt("; vertical exaggeration %.3g (x), %.3g (z)", s.exaggeration_x, s.exaggeration_z)
                         : "";
    return line("vertical", fmt("1 unit = %.4g m, the full %.4g units = %.4g m%s", s.vertical_metres_per_unit, WORLD_HEIGHT,
                                s.vertical_metres_per_unit * WORLD_HEIGHT, ex.c_str()));
}

// is name in list?
bool listed(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// the files written and kept
std::string file_lines(const ImportResult& r)
{
    std::string wrote, out;
    // The separator goes in only once something is there, giving "a, b" with no stray comma. All
    // written files share one line, while removed and kept ones get a line each, as they carry an
    // explanation.
    for (const std::string& f : r.written)
        wrote += (wrote.empty() ? "" : ", ") + join_path(r.dir, f) + (listed(r.sampled, f) ? " (our sample texture)" : "");
    out = line("wrote", wrote);
    for (const std::string& f : r.removed)
        out += line("removed", join_path(r.dir, f) + ": it told of a place's heights, now replaced");
    for (const std::string& f : r.kept)
        out += line("kept", join_path(r.dir, f) + " as it was" +
                                (listed(r.kept_unfit, f) ? " (it does not fit the layout: see orvanel-import --check)"
                                                         : ""));
    return out;
}

// where the grid lies and how its ground is coloured, when it was placed
std::string placed_lines(const ImportResult& r)
{
    // A positive step is what marks the grid as placed; without it the colours are not mentioned
    // either.
    if (r.heights_step_m <= 0)
        return "";
    std::string out = line("placed", fmt("place.txt, heights.pgm (%.6g m a step from %.6g m), heightmap.bmp.aux.xml",
                                         r.heights_step_m, r.heights_base_m));
    const Colouring& c = r.colours;
    // The count shown is of tiles found: 6 with 2 missing reads "4 of 6 tiles". The c_str() of the
    // inner fmt points into a temporary that lives until this whole statement ends, so that text
    // must not be moved into a pointer variable of its own. Request figures are dropped for a
    // cached cover. Any "how" other than the two named falls through to the altitude tint.
    if (c.how == "land cover")
        out += line("colours", fmt("land cover: %s, %d of %d tiles%s%s, %s of %s vertices covered", c.source.c_str(),
                                   c.tiles - c.missing, c.tiles,
                                   c.reduction > 1 ? fmt(" read at 1/%d of their resolution", c.reduction).c_str() : "",
                                   c.from_cache ? " (from the cache)" : "",
                                   grouped(c.covered).c_str(), grouped((long)GRID_SIDE * GRID_SIDE).c_str())) +
               line("", "from " + c.base_url +
                            (c.from_cache ? "" : fmt(": %ld requests, %s", c.requests, bytes_text(c.bytes).c_str()))) +
               line("credit", c.credit);
    else if (c.how == "image")
        out += line("colours", c.source + ", warped onto the ground");
    else
        out += line("colours", "tinted by altitude in metres (no land cover)");
    return out;
}

}  // namespace

// Joins the blocks in the order they are printed. A finished cut swaps the input's lines for the
// place's; the rest is common to both. Each block ends its own lines and returns an empty string
// when it doesn't apply, so plain joining is enough. Nothing in r is changed, so the order in
// which the calls are evaluated has no effect.
std::string summary(const ImportResult& r)
{
    return (r.cut.done ? place_lines(r) : input_lines(r.input)) + grid_lines(r) + mapping_lines(r) + world_lines(r) + vertical_line(r) +
           placed_lines(r) + file_lines(r);
}

}  // namespace importer
