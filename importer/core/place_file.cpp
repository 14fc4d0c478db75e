// SPDX-License-Identifier: MIT
// place_file.cpp -- place.txt written and read, and the full-precision heights beside it.
#include "importer/core/place_file.h"

#include "importer/core/heights_file.h"
#include "importer/core/palette.h"
#include "importer/core/text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace importer {

namespace {

// Turns an import's result into the files that place its terrain on the ground, and reads
// place.txt back. A result goes through place_facts into a PlaceFacts, and place_text writes that
// as lines which parse_place_text takes apart again. The mapping is in the input's own units while
// the files are in metres, so heights are multiplied by unit_metres on the way. The result must
// already be mapped, and its position set, before files are added, because place.txt draws on
// both.
constexpr double FLAT_STEP_M = 1;  // the byte step written for a flat field, which has none of its own

// the shortest text of a number that reads back to the same double
std::string exact(double v)
{
    // Tries 15 and 16 digits before settling for 17, which any double survives. So 0.1 is written
    // as 0.1, while the sum 0.1 + 0.2 needs 0.30000000000000004.
    for (int digits = 15; digits < 17; digits++) {
        std::string text = fmt("%.*g", digits, v);
        if (std::strtod(text.c_str(), nullptr) == v)
            return text;
    }
    return fmt("%.17g", v);
}

// one line of the file, its comment after the value
std::string line(const char* key, const std::string& value, const char* comment)
{
    std::string s = std::string(key) + " = " + value;
    return *comment ? s + "   # " + comment + "\n" : s + "\n";
}

// text's number into v; false when it is none
bool number(const std::string& text, double& v)
{
    // strtod reports out-of-range input only through errno, which it does not clear on success, so
    // a stale value has to be reset first.
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "5m" is refused, as are "inf" and "nan", which strtod
    // accepts. v has been overwritten even when this returns false.
    return !text.empty() && *end == '\0' && errno == 0 && std::isfinite(v);
}

// text without the spaces round it
std::string trimmed(const std::string& text)
{
    // The \r is there for files with CRLF line ends, since lines are split at \n alone.
    size_t a = text.find_first_not_of(" \t\r"), b = text.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : text.substr(a, b - a + 1);
}

// a key's value into f; false when a number is none
bool take(const std::string& key, const std::string& value, PlaceFacts& f)
{
    struct Number {
        const char* key;
        double PlaceFacts::*field;
    };
    // Keys that hold a plain number are paired with their field through member pointers, so
    // another such key needs just a row here and a line in place_text.
    static const Number numbers[] = {
        {"height_base_m", &PlaceFacts::height_base_m},   {"height_step_m", &PlaceFacts::height_step_m},
        {"heights_base_m", &PlaceFacts::heights_base_m}, {"heights_step_m", &PlaceFacts::heights_step_m},
        {"metres_per_unit_x", &PlaceFacts::metres_per_unit_x},
        {"metres_per_unit_z", &PlaceFacts::metres_per_unit_z},
    };
    for (const Number& n : numbers)
        if (key == n.key)
            return number(value, f.*n.field);
    if (key == "sea_level_m") {
        // "none" leaves sea_level_m at the 0 it was reset to, so readers must look at sea first.
        f.sea = value != "none";
        return !f.sea || number(value, f.sea_level_m);
    }
    if (key == "centre_lat" || key == "centre_lon") {
        f.centre_known = true;
        return number(value, key == "centre_lat" ? f.centre_lat : f.centre_lon);
    }
    // The two arrays are matched by index and must keep the same order.
    std::string* texts[] = {&f.heights_file, &f.crs, &f.source, &f.credit};
    const char* names[] = {"heights_file", "crs", "source", "credit"};
    for (int i = 0; i < 4; i++)
        if (key == names[i])
            *texts[i] = value;
    // An unknown key counts as taken, so files with additional keys still parse.
    return true;
}

}  // namespace

bool placeable(const ImportResult& r)
{
    // A unit of 0 would flatten every height to 0 m, since place_facts and field_metres multiply
    // by it.
    return r.where.known && r.scale.horizontal_known && r.input.unit_metres > 0;
}

PlaceFacts place_facts(const ImportResult& r)
{
    PlaceFacts f;
    const Mapping& m = r.map;
    double u = r.input.unit_metres;
    // land bytes run linearly from LAND_BOTTOM at the sea level (or the lowest ground) by metres_per_step
    double from = m.sea ? m.sea_level : m.lowest;
    f.height_step_m = m.metres_per_step * u;
    // Steps back from the lowest land byte to byte 0. With LAND_BOTTOM at 6, a sea level of 0 m
    // and a step of 10 m, the base is -60 m, and byte 6 reads -60 + 6 x 10 = 0 m.
    f.height_base_m = from * u - LAND_BOTTOM * f.height_step_m;
    // No land range gives no step, so the scale comes from the sea floor. With a floor at -50 m,
    // the sea at 0 m and SEA_TOP at 5, the step is 10 m and byte 5 reads 0 m.
    if (m.metres_per_step <= 0 && m.sea && m.sea_level > m.lowest) {
        // all sea: its bytes 0 .. SEA_TOP run linearly from the lowest floor to the sea level
        f.height_step_m = (m.sea_level - m.lowest) / SEA_TOP * u;
        f.height_base_m = m.lowest * u;
    } else if (m.metres_per_step <= 0) {
        // flat: every byte is the same one, at `from`; any step holds it, and readers take no step of 0
        f.height_step_m = FLAT_STEP_M;
        // A flat field at 120 m without sea gets base 114, so its byte 6 reads 120 m again.
        f.height_base_m = from * u - (m.sea ? SEA_TOP : LAND_BOTTOM) * FLAT_STEP_M;
    }
    // A positive step means add_place_files has set the scale; otherwise heights_file stays empty
    // and place_text leaves out its three keys.
    if (r.heights_step_m > 0) {
        f.heights_file = HEIGHTS_FILE_NAME;
        f.heights_base_m = r.heights_base_m;
        f.heights_step_m = r.heights_step_m;
    }
    f.sea = m.sea;
    f.sea_level_m = m.sea_level * u;
    f.metres_per_unit_x = r.scale.z_metres_per_unit;  // rows run north to south
    f.metres_per_unit_z = r.scale.x_metres_per_unit;  // columns west to east
    f.centre_known = r.where.centre_known;
    f.centre_lat = r.where.centre_lat;
    f.centre_lon = r.where.centre_lon;
    f.crs = r.where.proj;
    f.source = r.cut.done ? r.cut.title : r.input.path;
    f.credit = r.cut.done ? r.cut.credit : "";
    return f;
}

std::string place_text(const PlaceFacts& f)
{
    std::string s = "# place.txt -- where this terrain lies and how big it is; written by orvanel-import\n";
    s += line("height_base_m", exact(f.height_base_m), "metres of height byte 0 of heightmap.bmp");
    s += line("height_step_m", exact(f.height_step_m), "metres of one height byte step of heightmap.bmp");
    if (!f.heights_file.empty()) {
        s += line("heights_file", f.heights_file, "the full-precision heights");
        s += line("heights_base_m", exact(f.heights_base_m), "metres of value 0 in heights.pgm");
        s += line("heights_step_m", exact(f.heights_step_m), "metres of one value step in heights.pgm");
    }
    s += line("sea_level_m", f.sea ? exact(f.sea_level_m) : "none", "elevation of the water plane, or none");
    s += line("metres_per_unit_x", exact(f.metres_per_unit_x),
              "ground metres per world unit along x (grid rows, north to south)");
    s += line("metres_per_unit_z", exact(f.metres_per_unit_z), "along z (grid columns, west to east)");
    if (f.centre_known) {
        s += line("centre_lat", exact(f.centre_lat), "degrees");
        s += line("centre_lon", exact(f.centre_lon), "");
    }
    // free text last on its line: a '#' in it would start a comment
    if (!f.crs.empty())
        s += line("crs", f.crs, "");
    if (!f.source.empty())
        s += line("source", f.source, "");
    if (!f.credit.empty())
        s += line("credit", f.credit, "");
    return s;
}

bool parse_place_text(const std::string& text, PlaceFacts& f, std::string& problem)
{
    f = PlaceFacts();
    size_t at = 0;
    for (int n = 1; at < text.size(); n++) {
        size_t end = text.find('\n', at);
        std::string raw = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // With no '#', hash is npos: substr then takes the whole line and the test eq > hash
        // cannot hold.
        size_t hash = raw.find('#'), eq = raw.find('=');
        std::string body = trimmed(raw.substr(0, hash));
        if (body.empty())
            continue;
        // An '=' inside the comment does not count, so "key # a = b" is refused.
        if (eq == std::string::npos || eq > hash) {
            problem = fmt("line %d is not 'key = value'", n);
            return false;
        }
        // Splitting at the first '=' keeps those inside a PROJ string such as "+proj=aeqd". The
        // value comes from body, where the comment is already cut off.
        std::string key = trimmed(raw.substr(0, eq)), value = trimmed(body.substr(body.find('=') + 1));
        if (!take(key, value, f)) {
            problem = fmt("line %d: %s is not a number: '%s'", n, key.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

std::vector<double> field_metres(const Grid& field, const ImportResult& r)
{
    double u = r.input.unit_metres;
    double blank = (r.map.sea ? r.map.sea_level : r.map.lowest) * u;
    std::vector<double> out(field.cells.size());
    for (size_t i = 0; i < out.size(); i++)
        out[i] = std::isnan(field.cells[i]) ? blank : field.cells[i] * u;
    return out;
}

std::string square_crs(const place::LatLon& c)
{
    return fmt("+proj=aeqd +lat_0=%.10f +lon_0=%.10f +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs", c.lat, c.lon);
}

GridPlace square_place(const place::Square& sq)
{
    GridPlace where;
    where.known = true;
    where.proj = square_crs(sq.centre);
    // The grid is GRID_SIDE whole cells wide, so its edge lies half a cell outside the outer
    // vertices. The row step below is negative because rows run south from the north edge.
    double s = place::spacing(sq), half = s * GRID_SIDE / 2;
    double g[6] = {-half, s, 0, half, 0, -s};
    std::copy(g, g + 6, where.gt);
    where.centre_known = true;
    where.centre_lat = sq.centre.lat;
    where.centre_lon = sq.centre.lon;
    return where;
}

std::vector<uint32_t> altitude_colours(const std::vector<double>& metres, const ImportResult& r)
{
    // At 45 degrees snow_line gives 5000 x 35 / 60, about 2,917 m, where the tint starts turning
    // white.
    double lat = r.where.centre_known ? r.where.centre_lat : 45;
    return tint_colours(metres, lat, r.map.sea, r.map.sea_level * r.input.unit_metres);
}

void add_tinted_place_files(const Grid& field, const place::Square& sq, ImportResult& r, FileList& files)
{
    // Must come before add_place_files and altitude_colours, which read the centre from r.where.
    r.where = square_place(sq);
    r.colours = Colouring();
    r.colours.how = "altitude tint";
    std::vector<double> metres = field_metres(field, r);
    add_place_files(metres, r, files);
    files.emplace_back(COLORS_FILE_NAME, colors_bmp(altitude_colours(metres, r)));
}

void add_place_files(const std::vector<double>& metres, ImportResult& r, FileList& files)
{
    // Expects no NaN, as field_metres leaves it: a NaN in first place would stay in both limits.
    double lowest = metres.empty() ? 0 : metres[0], highest = lowest;
    for (double m : metres) {
        lowest = std::min(lowest, m);
        highest = std::max(highest, m);
    }
    HeightsScale s = heights_scale(lowest, highest);
    // The scale has to be in r before place_facts runs, or place.txt would not mention
    // heights.pgm.
    r.heights_base_m = s.base_m;
    r.heights_step_m = s.step_m;
    std::string text = place_text(place_facts(r));
    files.emplace_back(PLACE_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()));
    files.emplace_back(HEIGHTS_FILE_NAME, heights_pgm(metres, s, 0));
}

}  // namespace importer
