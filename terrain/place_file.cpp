// SPDX-License-Identifier: MIT
// place_file.cpp -- place.txt read byte by byte into a fixed buffer, parsed and judged.
#include "terrain/place_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

namespace {

// a longer file is no place file of ours: its crs and credit lines are short
constexpr long PLACE_FILE_MAX_BYTES = 65536;
char file_text[PLACE_FILE_MAX_BYTES + 1];

// the keys read, in the file's order; any other key is ignored
enum Key { HEIGHT_BASE, HEIGHT_STEP, HEIGHTS_FILE, HEIGHTS_BASE, HEIGHTS_STEP, SEA_LEVEL, MPU_X, MPU_Z, KEY_COUNT };
constexpr const char* KEY_NAMES[KEY_COUNT] = {"height_base_m",  "height_step_m", "heights_file",
                                              "heights_base_m", "heights_step_m", "sea_level_m",
                                              "metres_per_unit_x", "metres_per_unit_z"};

// a span of the text, not terminated
struct Span {
    const char* at;
    long length;
};

// what the lines gave: each key's value, and whether it was seen
struct Lines {
    bool seen[KEY_COUNT];
    double number[KEY_COUNT];
    bool names_heights_file;  // heights_file is HEIGHTS_FILE_NAME
    bool sea_level_none;      // sea_level_m is "none"
};

// is c white space of a line?
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// s without its leading and trailing white space
Span trim(Span s)
{
    while (s.length > 0 && is_space(s.at[0])) {
        s.at++;
        s.length--;
    }
    while (s.length > 0 && is_space(s.at[s.length - 1]))
        s.length--;
    return s;
}

// does s spell word exactly?
bool spells(Span s, const char* word) { return (long)strlen(word) == s.length && !memcmp(s.at, word, (size_t)s.length); }

// the key's index, or KEY_COUNT for a key not read
int key_index(Span key)
{
    for (int k = 0; k < KEY_COUNT; k++)
        if (spells(key, KEY_NAMES[k]))
            return k;
    return KEY_COUNT;
}

// s as a whole finite number into *out; false when it is anything else
bool parse_number(Span s, double* out)
{
    char buf[64];
    if (s.length == 0 || s.length >= (long)sizeof buf)
        return false;
    memcpy(buf, s.at, (size_t)s.length);
    buf[s.length] = '\0';
    char* end = nullptr;
    double v = strtod(buf, &end);
    if (end != buf + s.length || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// take value for key k into lines; false when it is malformed or repeated
bool take_value(int k, Span value, Lines* lines)
{
    if (lines->seen[k])
        return false;
    lines->seen[k] = true;
    if (k == HEIGHTS_FILE) {
        lines->names_heights_file = spells(value, HEIGHTS_FILE_NAME);
        return value.length > 0;
    }
    if (k == SEA_LEVEL && spells(value, "none")) {
        lines->sea_level_none = true;
        return true;
    }
    return parse_number(value, &lines->number[k]);
}

// one line into lines; false when it is malformed
bool take_line(Span line, Lines* lines)
{
    line = trim(line);
    if (line.length == 0 || line.at[0] == '#')
        return true;
    const char* eq = (const char*)memchr(line.at, '=', (size_t)line.length);
    if (!eq)
        return false;
    int k = key_index(trim({line.at, (long)(eq - line.at)}));
    if (k == KEY_COUNT)
        return true;  // a key for other readers
    Span value = {eq + 1, (long)(line.at + line.length - (eq + 1))};
    if (const char* hash = (const char*)memchr(value.at, '#', (size_t)value.length))
        value.length = (long)(hash - value.at);  // a comment after the value
    return take_value(k, trim(value), lines);
}

// every line of the text into lines; false at the first malformed one
bool take_lines(const char* text, long length, Lines* lines)
{
    long start = 0;
    for (long i = 0; i <= length; i++) {
        if (i < length && text[i] != '\n')
            continue;
        if (!take_line({text + start, i - start}, lines))
            return false;
        start = i + 1;
    }
    return true;
}

// |v| within the bound
bool within(double v, double bound) { return v >= -bound && v <= bound; }

// a step of metres that is positive and not absurd
bool sane_step(double step) { return step > 0.0 && step <= PLACE_MAX_STEP_M; }

// a metres-per-unit figure that is positive and not absurd
bool sane_metres_per_unit(double m) { return m >= PLACE_MIN_METRES_PER_UNIT && m <= PLACE_MAX_METRES_PER_UNIT; }

// the full-precision file's keys: all three or none, and sane
bool heights_keys_sane(const Lines& l)
{
    bool any = l.seen[HEIGHTS_FILE] || l.seen[HEIGHTS_BASE] || l.seen[HEIGHTS_STEP];
    bool all = l.seen[HEIGHTS_FILE] && l.seen[HEIGHTS_BASE] && l.seen[HEIGHTS_STEP];
    if (!any)
        return true;
    return all && within(l.number[HEIGHTS_BASE], PLACE_MAX_ABS_METRES) && sane_step(l.number[HEIGHTS_STEP]);
}

// do the lines make a place file that can be drawn?
bool lines_sane(const Lines& l)
{
    for (int k : {HEIGHT_BASE, HEIGHT_STEP, MPU_X, MPU_Z})
        if (!l.seen[k])
            return false;
    double mean_mpu = (l.number[MPU_X] + l.number[MPU_Z]) / 2.0;
    return within(l.number[HEIGHT_BASE], PLACE_MAX_ABS_METRES) && sane_step(l.number[HEIGHT_STEP]) &&
           sane_metres_per_unit(l.number[MPU_X]) && sane_metres_per_unit(l.number[MPU_Z]) &&
           l.number[HEIGHT_STEP] / mean_mpu <= PLACE_MAX_UNITS_PER_STEP && heights_keys_sane(l) &&
           (!l.seen[SEA_LEVEL] || l.sea_level_none || within(l.number[SEA_LEVEL], PLACE_MAX_ABS_METRES));
}

}  // namespace

PlaceFile parse_place_text(const char* text, long length)
{
    Lines l = {};
    PlaceFile p = {};
    if (!take_lines(text, length, &l) || !lines_sane(l))
        return p;
    p.present = true;
    p.height_base_m = l.number[HEIGHT_BASE];
    p.height_step_m = l.number[HEIGHT_STEP];
    p.has_heights_file = l.seen[HEIGHTS_FILE] && l.names_heights_file;
    p.heights_base_m = p.has_heights_file ? l.number[HEIGHTS_BASE] : 0.0;
    p.heights_step_m = p.has_heights_file ? l.number[HEIGHTS_STEP] : 0.0;
    p.has_sea_level = l.seen[SEA_LEVEL] && !l.sea_level_none;
    p.sea_level_m = p.has_sea_level ? l.number[SEA_LEVEL] : 0.0;
    p.metres_per_unit_x = l.number[MPU_X];
    p.metres_per_unit_z = l.number[MPU_Z];
    return p;
}

PlaceFile read_place_file(const char* file_name)
{
    struct stat st;
    if (stat(file_name, &st) == 0 && S_ISDIR(st.st_mode))
        return {};
    FILE* f = fopen(file_name, "rb");
    if (!f)
        return {};
    long n = 0;
    for (int c; n <= PLACE_FILE_MAX_BYTES && (c = fgetc(f)) != EOF;)
        file_text[n++] = (char)c;
    fclose(f);
    if (n > PLACE_FILE_MAX_BYTES)
        return {};
    return parse_place_text(file_text, n);
}
