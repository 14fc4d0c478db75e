// SPDX-License-Identifier: MIT
// position.cpp -- reads a position as people write it: decimals, hemisphere letters, degrees, minutes and seconds, or a map site's address.
//
// The text is cut into tokens (numbers with their unit, hemisphere
// letters, one comma), the tokens are grouped into coordinates, and the
// coordinates' letters (or their order) say which is the latitude.  A
// number's unit closes a coordinate when it is not finer than the one
// before (46°33' 7°59' is two coordinates), and so does a letter after
// the numbers (46.55N 7.98E) or the comma.  Anything that could be read
// two ways is refused with what is wrong, never guessed.
#include "importer/core/position.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace place {

namespace {

constexpr int MAX_TOKENS = 24;  // more than any position needs
constexpr int MAX_COORDS = 8;   // enough to say how many there were
constexpr int MAX_PARTS = 3;    // degrees, minutes, seconds
constexpr const char* EXAMPLES = "write e.g. 46.55,7.98, 46.55N 7.98E or 46°33'N 7°59'E";

enum Unit { NONE, DEGREES, MINUTES, SECONDS };

// one piece of the text
struct Token {
    enum Kind { NUMBER, LETTER, COMMA } kind = NUMBER;
    double value = 0;
    Unit unit = NONE;
    bool sign = false;      // written with + or -
    bool negative = false;  // written with -
    bool whole = true;      // no fraction
    char letter = 0;        // N, S, E or W
};

// the tokens of a text, in order
struct Tokens {
    Token t[MAX_TOKENS];
    int n = 0;
};

// one coordinate: its numbers with their units, its letter and sign
struct Coord {
    double value[MAX_PARTS] = {};
    Unit unit[MAX_PARTS] = {};
    bool whole[MAX_PARTS] = {};
    int parts = 0;
    char letter = 0;
    bool sign = false, negative = false;
    bool closed = false;
};

// the coordinates grouped so far, and the commas between them
struct Coords {
    Coord c[MAX_COORDS];
    int n = 0;
    int commas = 0;
};

// a unit symbol spelled at s[i]: its unit, and its length in bytes in len; NONE when none is
Unit unit_at(const std::string& s, size_t i, size_t& len)
{
    struct Symbol {
        const char* text;
        Unit unit;
    };
    static constexpr Symbol SYMBOLS[] = {
        {"\xC2\xB0", DEGREES}, {"\xC2\xBA", DEGREES}, {"\xCB\x9A", DEGREES},  // ° º ˚
        {"''", SECONDS},       {"\"", SECONDS},       {"\xE2\x80\xB3", SECONDS}, {"\xE2\x80\x9D", SECONDS},  // '' " ″ ”
        {"'", MINUTES},        {"\xE2\x80\xB2", MINUTES}, {"\xE2\x80\x99", MINUTES},  // ' ′ ’
    };
    for (const Symbol& y : SYMBOLS) {
        len = std::strlen(y.text);
        if (s.compare(i, len, y.text) == 0)
            return y.unit;
    }
    len = 0;
    return NONE;
}

// the decimal number at s[i] (sign, digits, a fraction) into t, i past it; false when there is none
bool number_at(const std::string& s, size_t& i, Token& t)
{
    size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        j++;
    size_t digits = j;
    while (j < s.size() && std::isdigit((unsigned char)s[j]))
        j++;
    bool integer_digits = j > digits;
    t.whole = true;
    if (j < s.size() && s[j] == '.') {
        size_t frac = ++j;
        while (j < s.size() && std::isdigit((unsigned char)s[j]))
            j++;
        if (j == frac && !integer_digits)
            return false;
        t.whole = j == frac;
    } else if (!integer_digits) {
        return false;
    }
    std::string text = s.substr(i, j - i);
    errno = 0;
    t.value = std::strtod(text.c_str(), nullptr);
    if (errno != 0 || !std::isfinite(t.value))
        return false;
    t.kind = Token::NUMBER;
    t.sign = s[i] == '+' || s[i] == '-';
    t.negative = s[i] == '-';
    t.value = std::fabs(t.value);
    i = j;
    return true;
}

// the unit after a number (spaces allowed before it) into t, i past it
void unit_after(const std::string& s, size_t& i, Token& t)
{
    size_t j = i;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
        j++;
    size_t len = 0;
    t.unit = unit_at(s, j, len);
    if (t.unit != NONE)
        i = j + len;
}

// the text cut into tokens; false with the reason when a piece is none of them
bool tokenise(const std::string& s, Tokens& out, std::string& reason)
{
    size_t i = 0, len = 0;
    while (i < s.size()) {
        unsigned char ch = (unsigned char)s[i];
        if (ch == ' ' || ch == '\t') {
            i++;
            continue;
        }
        if (out.n == MAX_TOKENS) {
            reason = "too long";
            return false;
        }
        Token& t = out.t[out.n];
        char up = (char)std::toupper(ch);
        if (number_at(s, i, t)) {
            unit_after(s, i, t);
        } else if (up == 'N' || up == 'S' || up == 'E' || up == 'W') {
            t = Token{};
            t.kind = Token::LETTER;
            t.letter = up;
            i++;
        } else if (ch == ',') {
            t = Token{};
            t.kind = Token::COMMA;
            i++;
        } else {
            size_t bytes = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;  // the whole UTF-8 character
            reason = unit_at(s, i, len) != NONE ? "a unit without its number"
                                                : "'" + s.substr(i, bytes) + "' is not part of a position";
            return false;
        }
        out.n++;
    }
    return true;
}

// the coordinate being filled: the last one unless it is closed
Coord* open_coord(Coords& cs) { return cs.n > 0 && !cs.c[cs.n - 1].closed ? &cs.c[cs.n - 1] : nullptr; }

// a new coordinate at the end; false when there are too many to be a position
bool new_coord(Coords& cs, std::string& reason)
{
    if (Coord* c = open_coord(cs))
        c->closed = true;
    if (cs.n == MAX_COORDS) {
        reason = "too many numbers";
        return false;
    }
    cs.c[cs.n++] = Coord{};
    return true;
}

// a number into the coordinates: the open one's next part when its unit is finer, else a new coordinate
bool add_number(const Token& t, Coords& cs, std::string& reason)
{
    Coord* c = open_coord(cs);
    Token n = t;
    if (c && c->parts > 0 && c->letter && c->unit[c->parts - 1] == DEGREES && n.unit == NONE)
        n.unit = MINUTES;  // "N 46° 33.123": after a leading letter and degrees, a bare number is minutes
    bool finer = c && c->parts > 0 && n.unit != NONE && c->unit[c->parts - 1] != NONE &&
                 n.unit > c->unit[c->parts - 1];
    bool after_letter = c && c->parts == 0;  // "S 33.9": the letter opened it
    if (!finer && !after_letter) {
        if (!new_coord(cs, reason))
            return false;
        c = open_coord(cs);
    }
    if (c->parts > 0 && n.sign) {
        reason = "a sign inside a coordinate";
        return false;
    }
    if (c->parts == 0) {
        c->sign = n.sign;
        c->negative = n.negative;
    }
    c->value[c->parts] = n.value;
    c->unit[c->parts] = n.unit;
    c->whole[c->parts] = n.whole;
    c->parts++;
    return true;
}

// a hemisphere letter: after the open coordinate's numbers it ends it, else it opens the next
bool add_letter(const Token& t, Coords& cs, std::string& reason)
{
    Coord* c = open_coord(cs);
    if (c && c->parts == 0) {
        reason = "two letters in a row";
        return false;
    }
    if (c && c->letter == 0) {
        c->letter = t.letter;
        c->closed = true;
        return true;
    }
    if (!new_coord(cs, reason))
        return false;
    open_coord(cs)->letter = t.letter;
    return true;
}

// the comma: only one, between the first coordinate and the second
bool add_comma(Coords& cs, std::string& reason)
{
    Coord* c = open_coord(cs);
    if (cs.n != 1 || cs.commas > 0 || (c && c->parts == 0)) {
        reason = "a comma out of place";
        return false;
    }
    cs.commas++;
    cs.c[0].closed = true;
    return true;
}

// the tokens grouped into coordinates; false with the reason
bool group(const Tokens& ts, Coords& cs, std::string& reason)
{
    for (int i = 0; i < ts.n; i++) {
        const Token& t = ts.t[i];
        bool ok = t.kind == Token::NUMBER   ? add_number(t, cs, reason)
                  : t.kind == Token::LETTER ? add_letter(t, cs, reason)
                                            : add_comma(cs, reason);
        if (!ok)
            return false;
    }
    if (ts.n > 0 && ts.t[ts.n - 1].kind == Token::COMMA) {
        reason = "nothing after the comma";
        return false;
    }
    if (cs.n > 0 && cs.c[cs.n - 1].parts == 0) {
        reason = "a letter without its number";
        return false;
    }
    return true;
}

// the degrees a coordinate stands for, unsigned; false with the reason
bool degrees_of(const Coord& c, double& degrees, std::string& reason)
{
    if (c.unit[0] == MINUTES || c.unit[0] == SECONDS) {
        reason = c.unit[0] == MINUTES ? "minutes without degrees" : "seconds without degrees";
        return false;
    }
    if (c.parts >= 2 && (!c.whole[0] || (c.parts == 3 && !c.whole[1]))) {
        reason = "a fraction before minutes or seconds";
        return false;
    }
    degrees = c.value[0];
    for (int p = 1; p < c.parts; p++) {
        if (c.value[p] >= 60) {
            reason = c.unit[p] == MINUTES ? "minutes must be under 60" : "seconds must be under 60";
            return false;
        }
        degrees += c.value[p] / (c.unit[p] == MINUTES ? 60 : 3600);
    }
    if (c.sign && c.letter) {
        reason = "a sign and a letter on one coordinate";
        return false;
    }
    return true;
}

// how many numbers there were, for a clear message about a count that is not two coordinates
std::string count_reason(const Coords& cs)
{
    bool units = false;
    for (int i = 0; i < cs.n; i++)
        units = units || cs.c[i].unit[0] != NONE || cs.c[i].letter;
    if (cs.n < 2)
        return cs.n == 0 ? "no numbers" : "one coordinate only";
    if (!units)
        return std::to_string(cs.n) + " numbers without units (is it degrees and minutes? mark them with ° and ')";
    return std::to_string(cs.n) + " coordinates where two were expected";
}

// which coordinate is the latitude (0 or 1) from their letters; -1 with the reason when they disagree
int latitude_index(const Coord& a, const Coord& b, std::string& reason)
{
    auto is_lat = [](char l) { return l == 'N' || l == 'S'; };
    if (a.letter && b.letter && is_lat(a.letter) == is_lat(b.letter)) {
        reason = is_lat(a.letter) ? "two latitudes" : "two longitudes";
        return -1;
    }
    if (a.letter)
        return is_lat(a.letter) ? 0 : 1;
    if (b.letter)
        return is_lat(b.letter) ? 1 : 0;
    return 0;
}

// latitude and longitude in range into out; false with the problem
bool in_range(double lat, double lon, const std::string& text, LatLon& out, std::string& problem)
{
    if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) {
        problem = "latitude -90 .. 90 and longitude -180 .. 180, not '" + text + "'";
        return false;
    }
    out.lat = lat;
    out.lon = lon;
    return true;
}

// the signed degrees of a coordinate: south and west, or a minus, negative
double signed_degrees(const Coord& c, double degrees)
{
    return c.negative || c.letter == 'S' || c.letter == 'W' ? -degrees : degrees;
}

// a position written in degrees; false with the reason (or, out of range, the whole problem)
bool parse_written(const std::string& text, LatLon& out, std::string& reason, bool& range)
{
    Tokens ts;
    Coords cs;
    range = false;
    if (!tokenise(text, ts, reason) || !group(ts, cs, reason))
        return false;
    if (cs.n != 2) {
        reason = count_reason(cs);
        return false;
    }
    double d[2];
    if (!degrees_of(cs.c[0], d[0], reason) || !degrees_of(cs.c[1], d[1], reason))
        return false;
    int lat = latitude_index(cs.c[0], cs.c[1], reason);
    if (lat < 0)
        return false;
    range = true;
    return in_range(signed_degrees(cs.c[lat], d[lat]), signed_degrees(cs.c[1 - lat], d[1 - lat]), text, out, reason);
}

// ---- a map site's address ----

// the whole of s[from, to) as a decimal number; false when it is not one
bool decimal(const std::string& s, size_t from, size_t to, double& v)
{
    Token t;
    size_t i = from;
    if (from >= to || !number_at(s, i, t) || i != to)
        return false;
    v = t.negative ? -t.value : t.value;
    return true;
}

// where the value of key=... starts in an address (after ?, & or #), npos when it has none
size_t value_of(const std::string& s, const char* key)
{
    std::string k = std::string(key) + "=";
    for (size_t at = s.find(k); at != std::string::npos; at = s.find(k, at + 1))
        if (at > 0 && (s[at - 1] == '?' || s[at - 1] == '&' || s[at - 1] == '#' || s[at - 1] == ';'))
            return at + k.size();
    return std::string::npos;
}

// the end of a value that starts at from: the next &, # or ; (or the end)
size_t value_end(const std::string& s, size_t from)
{
    size_t end = s.find_first_of("&#;", from);
    return end == std::string::npos ? s.size() : end;
}

// ?mlat=LAT&mlon=LON: the marker's position
bool marker_position(const std::string& s, double& lat, double& lon)
{
    size_t a = value_of(s, "mlat"), b = value_of(s, "mlon");
    return a != std::string::npos && b != std::string::npos && decimal(s, a, value_end(s, a), lat) &&
           decimal(s, b, value_end(s, b), lon);
}

// #map=ZOOM/LAT/LON: the view's centre
bool view_position(const std::string& s, double& lat, double& lon)
{
    size_t a = value_of(s, "map");
    if (a == std::string::npos)
        return false;
    size_t end = value_end(s, a), s1 = s.find('/', a), s2 = s1 == std::string::npos ? s1 : s.find('/', s1 + 1);
    double zoom;
    return s2 < end && decimal(s, a, s1, zoom) && decimal(s, s1 + 1, s2, lat) && decimal(s, s2 + 1, end, lon);
}

// @LAT,LON,ZOOMz (or with metres, or nothing after): the view's centre
bool at_position(const std::string& s, double& lat, double& lon)
{
    for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + 1)) {
        size_t c1 = s.find(',', at), end = s.find_first_of(",/?&#", c1 == std::string::npos ? s.size() : c1 + 1);
        end = end == std::string::npos ? s.size() : end;
        if (c1 != std::string::npos && decimal(s, at + 1, c1, lat) && decimal(s, c1 + 1, end, lon))
            return true;
    }
    return false;
}

// whether the text is an address rather than a position written out
bool is_address(const std::string& s)
{
    return s.find("://") != std::string::npos || s[0] == '#' || s[0] == '?' || s[0] == '@' ||
           s.find("/@") != std::string::npos || value_of(s, "map") != std::string::npos ||
           value_of(s, "mlat") != std::string::npos || s.compare(0, 4, "www.") == 0;
}

// the text without spaces at either end
std::string trimmed(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : text.substr(a, b - a + 1);
}

}  // namespace

bool parse_position(const std::string& text, LatLon& out, std::string& problem)
{
    std::string t = trimmed(text), reason;
    problem.clear();
    if (t.empty()) {
        problem = "no position given; " + std::string(EXAMPLES);
        return false;
    }
    if (is_address(t)) {
        double lat, lon;
        if (marker_position(t, lat, lon) || view_position(t, lat, lon) || at_position(t, lat, lon))
            return in_range(lat, lon, t, out, problem);
        problem = "'" + t + "' holds no position (#map=ZOOM/LAT/LON, @LAT,LON or mlat=LAT&mlon=LON)";
        return false;
    }
    bool range = false;
    if (parse_written(t, out, reason, range))
        return true;
    problem = range ? reason : "'" + t + "' is not a position: " + reason + "; " + EXAMPLES;
    return false;
}

}  // namespace place
