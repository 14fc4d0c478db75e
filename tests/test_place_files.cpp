// SPDX-License-Identifier: MIT
// test_place_files.cpp -- place.txt, heights.pgm and colors.bmp read or refused: a bad file draws as if it were absent.
#include "app/window.h"
#include "common/bmp_layout.h"
#include "common/folder_files.h"
#include "render/scene.h"
#include "terrain/bitmap.h"
#include "terrain/extra_files.h"
#include "terrain/lod.h"
#include "terrain/place_file.h"
#include "terrain/scale.h"
#include "terrain/terrain.h"
#include "tests/gl_standin.h"
#include "tests/place_folder.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The valid base text from which most refusal cases are made, one edit at a time. Edits find their
// target by substring and change its first occurrence, so the spacing and the order of lines
// matter: "= 80.5" must occur with one space, and "heights.pgm  " needs the two blanks before its
// comment. The last value holds a # of its own.
const char kPlace[] =
    "# place.txt -- where this terrain lies and how big it is; written by orvanel-import\n"
    "height_base_m = -12.5        # metres of height byte 0 of heightmap.bmp\n"
    "height_step_m = 11.76        # metres of one height byte step of heightmap.bmp\n"
    "heights_file = heights.pgm   # the full-precision heights (absent when not written)\n"
    "heights_base_m = -100        # metres of value 0 in heights.pgm\n"
    "heights_step_m = 0.25        # metres of one value step in heights.pgm (0.25 or finer)\n"
    "sea_level_m = 0              # elevation of the water plane, or none\n"
    "metres_per_unit_x = 78.125   # ground metres per world unit along x (grid rows, north to south)\n"
    "metres_per_unit_z = 80.5     # along z (grid columns, west to east)\n"
    "centre_lat = 46.55           # degrees (absent for a raster whose centre is not known)\n"
    "centre_lon = 7.98\n"
    "crs = +proj=aeqd +lat_0=46.55 +lon_0=7.98 +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs\n"
    "source = Copernicus GLO-30 (30 m)\n"
    "credit = produced using Copernicus WorldDEM-30 # and more\n";

// kPlace with the first occurrence of what replaced by with
std::string place_with(const std::string& what, const std::string& with)
{
    std::string s = kPlace;
    size_t at = s.find(what);
    // A pattern that no longer matches would leave the text valid and unedited, so the case would
    // test nothing. Throwing makes a changed base text show up at once.
    if (at == std::string::npos)
        throw std::runtime_error("not in the place text: " + what);
    return s.replace(at, what.size(), with);
}

// kPlace without the lines of these keys
std::string place_without(const std::vector<const char*>& keys)
{
    std::string s = kPlace;
    for (const char* key : keys) {
        // The blank after the key ends the match at the whole key. Each key must be in the text: a
        // failed find gives npos, and erase then throws out_of_range.
        size_t at = s.find(std::string(key) + " ");
        // The count runs from the key through its line end, inclusive, so no empty line stays
        // behind.
        s.erase(at, s.find('\n', at) + 1 - at);
    }
    return s;
}

// The length is passed along with the pointer, so a NUL inside the text does not end it early; one
// of the malformed cases depends on this.
PlaceFile parse(const std::string& s) { return parse_place_text(s.data(), (long)s.size()); }

TEST(PlaceFileText, TheImportersFileIsReadWholeAndItsVariantsToo)
{
    PlaceFile p = parse(kPlace);
    ASSERT_TRUE(p.present);
    // Exact comparison of doubles is meant here: each decimal must be read to the same double that
    // the compiler makes of the literal.
    EXPECT_EQ(p.height_base_m, -12.5);
    EXPECT_EQ(p.height_step_m, 11.76);
    EXPECT_TRUE(p.has_heights_file);
    EXPECT_EQ(p.heights_base_m, -100.0);
    EXPECT_EQ(p.heights_step_m, 0.25);
    EXPECT_TRUE(p.has_sea_level);
    EXPECT_EQ(p.sea_level_m, 0.0);
    EXPECT_EQ(p.metres_per_unit_x, 78.125);
    EXPECT_EQ(p.metres_per_unit_z, 80.5);

    struct Case {
        const char* name;
        std::string text;
        bool heights_file, sea;
        double sea_level_m, step;
    };
    // The same text with each LF turned into CR LF; a CR left on a value would spoil numbers and
    // the heights file name alike.
    std::string crlf;
    for (char c : std::string(kPlace))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Each variant is still a valid file. A sea level of none and a missing line both give
    // has_sea_level false with level 0. Another heights file name only clears has_heights_file,
    // although its base and step lines remain. The long decimal must round to the double 0.1, 1e1
    // is a legal number, and the unknown future_key is passed over.
    const std::vector<Case> cases = {
        {"CR LF line ends", crlf, true, true, 0.0, 11.76},
        {"no sea", place_with("sea_level_m = 0", "sea_level_m = none"), true, false, 0.0, 11.76},
        {"no sea line", place_without({"sea_level_m"}), true, false, 0.0, 11.76},
        {"a sea below zero", place_with("sea_level_m = 0", "sea_level_m=-3.25"), true, true, -3.25, 11.76},
        {"no full-precision file", place_without({"heights_file", "heights_base_m", "heights_step_m"}), false, true, 0.0, 11.76},
        {"a full-precision file of another name", place_with("heights.pgm  ", "other.pgm"), false, true, 0.0, 11.76},
        {"exact digits and no comments", "height_base_m=0\nheight_step_m=0.1000000000000000055511151231257827\n"
                                         "metres_per_unit_x=1e1\nmetres_per_unit_z=10\n", false, false, 0.0, 0.1},
        {"no final line end, keys in another order", "metres_per_unit_z = 10\nmetres_per_unit_x = 10\n"
                                                     "height_step_m = 2\nfuture_key = 1\nheight_base_m = 0", false, false, 0.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceFile q = parse(c.text);
        ASSERT_TRUE(q.present);
        EXPECT_EQ(q.has_heights_file, c.heights_file);
        EXPECT_EQ(q.has_sea_level, c.sea);
        EXPECT_EQ(q.sea_level_m, c.sea_level_m);
        EXPECT_EQ(q.height_step_m, c.step);
    }
}

TEST(PlaceFileText, AMalformedOrAbsurdFileIsTakenAsAbsent)
{
    std::string text = kPlace;
    // Apart from the empty text and the bitmap bytes, each case spoils one thing in a good text.
    // The cut inside a number ends at "78.", which leaves the z figure missing too. A step of 1300
    // m is 16.6 units at 78.125 m per unit and 16.1 at 80.5, so over 16 by either. A repeated key
    // is refused even with an equal value. The two strings with NULs inside need their explicit
    // lengths, 14 and 13.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut before the metres per unit", text.substr(0, text.find("metres_per_unit_x"))},
        {"cut inside a number", text.substr(0, text.find("78.125") + 3)},
        {"no height step", place_with("height_step_m", "# height_step_m")},
        {"a height step of nan", place_with("= 11.76", "= nan")},
        {"a height step of inf", place_with("= 11.76", "= inf")},
        {"a height step of 0", place_with("= 11.76", "= 0")},
        {"a negative height step", place_with("= 11.76", "= -11.76")},
        {"metres per unit 0", place_with("= 78.125", "= 0")},
        {"negative metres per unit", place_with("= 80.5", "= -80.5")},
        {"metres per unit past the Earth", place_with("= 80.5", "= 1e300")},
        {"a number with a tail", place_with("= 78.125", "= 78.125m")},
        {"no number at all", place_with("= -12.5", "=")},
        {"a base past all ground", place_with("= -12.5", "= -1e6")},
        {"a step of over 16 units", place_with("= 11.76", "= 1300")},
        {"a key twice", text + "height_step_m = 11.76\n"},
        {"a line that is no key and value", place_with("centre_lon = 7.98", "centre_lon 7.98")},
        {"a sea level of nan", place_with("sea_level_m = 0", "sea_level_m = nan")},
        {"a full-precision step of 0", place_with("heights_step_m = 0.25", "heights_step_m = 0")},
        {"a full-precision file without its step", place_without({"heights_step_m"})},
        {"a full-precision base without its file", place_without({"heights_file", "heights_step_m"})},
        {"a bitmap's bytes", std::string("BM\x36\x06\x03\0\0\0\0\0\x36\0\0\0", 14)},
        {"a NUL inside a key", place_with("height_step_m", std::string("height\0step_m", 13))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        PlaceFile p = parse(c.second);
        EXPECT_FALSE(p.present);
        // A parser that fills the struct as it goes must clear it on refusal; otherwise a step
        // read before the bad line would remain here.
        EXPECT_EQ(p.height_step_m, 0.0) << "a file taken as absent keeps nothing of itself";
    }
}

// ---- whole folders: a refused file draws exactly as its absence ----

using support::Folder;

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// heights that reach from the sea floor to the peaks, so the shore and the ramp have work
uint8_t field_byte(int n, int i) { return (uint8_t)((n * 3 + i * 2 + (n * i) % 17) % 256); }

// a 257 x 257 16-bit PGM of the same field at a quarter of a byte step
Bytes pgm_of_field(int side = GRID_VERTS, int maxval = 65535)
{
    std::string header = "P5\n# a comment\n" + std::to_string(side) + " " + std::to_string(side) + "\n" +
                         std::to_string(maxval) + "\n";
    Bytes b = as_bytes(header);
    for (int line = 0; line < side; line++)
        for (int x = 0; x < side; x++) {
            // 47 values of 0.25 m make 11.75 m, about one height byte step of 11.76 m, so the two
            // files describe nearly the same ground. The x % 5 term adds up to 1 m, detail that
            // the bytes cannot hold. The largest value is 255 * 47 + 4 = 11989, well inside 16
            // bits. Columns run backwards: the first line of the picture is the last grid column.
            uint16_t v = (uint16_t)(field_byte(x, side - 1 - line) * 47 + (x % 5));
            // PGM stores 16-bit samples with the high byte first. Two bytes are written for any
            // maxval, so the 255 case differs from the good file in its header alone.
            b.push_back((uint8_t)(v >> 8));
            b.push_back((uint8_t)v);
        }
    return b;
}

// a 257 x 257 bitmap of colours in heightmap.bmp's layout
Bytes colors_of_field()
{
    // The factors for n and i differ, so swapped rows and columns would give another picture. The
    // mask cuts sums that pass 24 bits.
    return support::height_bmp([](int n, int i) { return (uint32_t)(n * 0x010203u + i * 0x030100u) & 0xFFFFFFu; });
}

// The GL calls of a start and three frames from a fixed pose, one line
// each: name, the bits of the arguments, the bytes of any image
std::string start_and_frames()
{
    // Loads from the working directory, so the caller must have its Folder in place before this
    // call.
    init_scene();
    reshape_window(640, 480);
    std::string trace;
    for (int k = 0; k < 3; k++) {
        // The poses run from (40, 60) to (100, 100) in x and z while the fifth figure goes 0, 10,
        // 20. camera.y is kept as the program left it, so a different eye height after loading
        // also shows up in the trace.
        camera = {40.0f + 30.0f * k, camera.y, 60.0f + 20.0f * k, -15.0f, 10.0f * k, 0.0f};
        display_frame();
    }
    // This takes in all calls recorded so far, the uploads of init_scene among them. Calls left
    // over from an earlier scene would be counted too, so they must be cleared before this
    // function runs.
    for (const GlCall& c : standin::calls) {
        trace += c.name;
        for (int i = 0; i < c.argc; i++) {
            char buf[32];
            // The %a form writes a double exactly, so values that differ in the last bit give
            // different text. The longest finite result is 25 characters, which fits the buffer.
            std::snprintf(buf, sizeof buf, " %a", c.arg[i]);
            trace += buf;
        }
        // Image bytes go in as a hash, which keeps the trace short. The hash is written even when
        // there are no bytes, so it is always the last field of a line. std::hash need not agree
        // between runs, so traces are compared only within one process.
        trace += " " + std::to_string(std::hash<std::string>()(std::string(c.data.begin(), c.data.end()))) + "\n";
    }
    return trace;
}

// the calls a folder of the three files and then extra (name, bytes) draws;
// a name ending in / is written as a folder
std::string trace_of(const std::vector<std::pair<std::string, Bytes>>& extra)
{
    // State is cleared before and after, so that neither an earlier test nor this trace can leak a
    // scale, colours or heights into the next one.
    support::reset_program_state();
    Folder f;
    if (!f.ok())
        return "no folder";
    f.write(HEIGHT_FILE_NAME, support::grey_height_bmp(field_byte));
    // A fixed pattern computed from k alone: textures are equal in each trace, and a difference
    // can come only from the extra files.
    Bytes texture = support::texture_bmp([](int k) { return (uint32_t)(k * 2654435761u) & 0xffffffu; });
    f.write(WAVES_FILE_NAME, texture);
    f.write(GROUND_FILE_NAME, texture);
    for (const auto& e : extra)
        f.write(e.first, e.second);
    std::string t = start_and_frames();
    support::reset_program_state();
    return t;
}

// bytes with the little-endian 32-bit figure at `at` replaced
Bytes with_le32(Bytes b, size_t at, int32_t v)
{
    // The cast to unsigned makes the shifts well defined for negative figures: -257 is 0xFFFFFEFF
    // and is stored as FF FE FF FF.
    for (int k = 0; k < 4; k++)
        b[at + k] = (uint8_t)((uint32_t)v >> (8 * k));
    return b;
}

TEST(FolderFiles, ABadPlaceFileDrawsCallForCallAsNone)
{
    const std::string plain = trace_of({});
    std::string text = kPlace;
    // The overlong text only gains a run of #, which is a comment, so its length alone is the
    // reason to refuse it.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut short", text.substr(0, text.size() / 3)},
        {"a height step of nan", place_with("= 11.76", "= nan")},
        {"metres per unit 0", place_with("= 78.125", "= 0")},
        {"negative metres per unit", place_with("= 80.5", "= -80.5")},
        {"far too long", text + std::string(70000, '#')},
        {"noise", std::string(4000, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The traces are compared inside EXPECT_TRUE, so a failure does not print both of them in
        // full.
        EXPECT_TRUE(trace_of({{PLACE_FILE_NAME, as_bytes(c.second)}}) == plain);
    }
    EXPECT_TRUE(trace_of({{std::string(PLACE_FILE_NAME) + "/", {}}}) == plain) << "a folder of that name";
    // The counter-check: if a good file also drew like none, the equalities above would prove
    // nothing.
    EXPECT_FALSE(trace_of({{PLACE_FILE_NAME, as_bytes(kPlace)}}) == plain) << "a good place file changes the drawing";
}

TEST(FolderFiles, ABadHeightsFileDrawsCallForCallAsTheBytesAtTheSameScale)
{
    const Bytes place = as_bytes(kPlace);
    // The reference has the place file but no heights file: a refused heights.pgm must fall back
    // to the height bytes while the place's scale stays in force.
    const std::string bytes_only = trace_of({{PLACE_FILE_NAME, place}});
    Bytes good = pgm_of_field();
    Bytes cut = good, longer = good, ascii = good;
    cut.pop_back();
    longer.push_back(0);
    // Turns the magic P5 into P2, the text form of PGM, and leaves the rest as it was.
    ascii[1] = '2';
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"one byte short", cut},
        {"one byte over", longer},
        {"256 x 256", pgm_of_field(256)},
        {"maxval 255", pgm_of_field(GRID_VERTS, 255)},
        {"the plain (ASCII) form's magic", ascii},
        {"the header alone", Bytes(good.begin(), good.begin() + 25)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_TRUE(trace_of({{PLACE_FILE_NAME, place}, {HEIGHTS_FILE_NAME, c.second}}) == bytes_only);
    }
    EXPECT_TRUE(trace_of({{PLACE_FILE_NAME, place}, {std::string(HEIGHTS_FILE_NAME) + "/", {}}}) == bytes_only);
    // named otherwise in the place file, or present without one: not read
    EXPECT_TRUE(trace_of({{PLACE_FILE_NAME, as_bytes(place_with("heights.pgm  ", "other.pgm"))},
                          {HEIGHTS_FILE_NAME, good}}) ==
                trace_of({{PLACE_FILE_NAME, as_bytes(place_with("heights.pgm  ", "other.pgm"))}}));
    // Without a place file there is no base or step for the 16-bit values, so even a good heights
    // file must leave the drawing alone.
    EXPECT_TRUE(trace_of({{HEIGHTS_FILE_NAME, good}}) == trace_of({}));
    EXPECT_FALSE(trace_of({{PLACE_FILE_NAME, place}, {HEIGHTS_FILE_NAME, good}}) == bytes_only)
        << "a whole heights file changes the drawing";
}

TEST(FolderFiles, ABadColourFileDrawsCallForCallAsNone)
{
    const std::string plain = trace_of({});
    Bytes good = colors_of_field();
    Bytes cut = good, longer = good, packed = good, wrong_magic = good;
    cut.pop_back();
    longer.push_back(0);
    // Byte 30 is the lowest byte of the compression field in a BMP header; 0 means plain pixels.
    packed[30] = 1;  // compressed
    wrong_magic[0] = 'X';
    // Offsets 18, 22 and 28 hold the width, the height and the bits per pixel; a negative height
    // means rows stored from the top down. Bits per pixel is a 16-bit field, so the 32-bit write
    // at 28 also covers the low half of the compression field, writing zeros there. These header
    // cases keep the pixel data and the file length of the good file.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"one byte short", cut},
        {"one byte over", longer},
        {"top-down rows", with_le32(good, 22, -GRID_VERTS)},
        {"258 wide", with_le32(good, 18, GRID_VERTS + 1)},
        {"32 bits a pixel", with_le32(good, 28, 32)},
        {"compressed", packed},
        {"no BM", wrong_magic},
        {"a texture's size", support::texture_bmp([](int k) { return (uint32_t)k; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_TRUE(trace_of({{COLORS_FILE_NAME, c.second}}) == plain);
    }
    EXPECT_TRUE(trace_of({{std::string(COLORS_FILE_NAME) + "/", {}}}) == plain);

    // a whole one, even without a place file, changes the baked texture and nothing else
    std::string coloured = trace_of({{COLORS_FILE_NAME, good}});
    EXPECT_FALSE(coloured == plain);
    auto without_images = [](const std::string& t) {
        std::string out;
        size_t start = 0;
        // Each trace line ends in a line end, so the loop handles them all and leaves no
        // remainder.
        for (size_t end; (end = t.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = t.substr(start, end - start);
            // compare gives 0 for a line that starts with the 12 characters of glTexImage2D. Such
            // a line loses its last field, the hash of the image, but keeps its arguments, so a
            // changed texture size or format is still noticed.
            out += line.compare(0, 12, "glTexImage2D") ? line : line.substr(0, line.rfind(' '));
            out += "\n";
        }
        return out;
    };
    EXPECT_TRUE(without_images(coloured) == without_images(plain));
}

TEST(FolderFiles, TheFilesAreReadBesideTheHeightFileNotFromTheWorkingDirectory)
{
    support::reset_program_state();
    std::string there = support::make_temp_dir();
    support::write_file(there + "/" + HEIGHT_FILE_NAME, support::grey_height_bmp(field_byte));
    // The two place files differ in the z figure, 90.5 here and 80.5 in the working directory, so
    // the value loaded tells which one was read.
    support::write_file(there + "/" + PLACE_FILE_NAME, as_bytes(place_with("= 80.5", "= 90.5")));
    support::write_file(there + "/" + COLORS_FILE_NAME, colors_of_field());
    {
        Folder here;  // the working directory, with a place file of its own
        ASSERT_TRUE(here.ok());
        here.write(PLACE_FILE_NAME, as_bytes(kPlace));
        load_terrain((there + "/" + HEIGHT_FILE_NAME).c_str());
        EXPECT_TRUE(heights_scaled);
        EXPECT_EQ(place.metres_per_unit_z, 90.5) << "the working directory's place file was read";
        EXPECT_TRUE(has_file_colors);

        // Without this reset, values kept from the first load could be mistaken for the result of
        // the second.
        support::reset_program_state();
        here.write(HEIGHT_FILE_NAME, support::grey_height_bmp(field_byte));
        load_terrain(HEIGHT_FILE_NAME);  // a bare name: the working directory's
        EXPECT_EQ(place.metres_per_unit_z, 80.5);
        // The colour file exists only in the other folder, so a true here would mean it was read
        // from there or had outlived the reset.
        EXPECT_FALSE(has_file_colors);
    }
    // rmdir removes only an empty directory, so the files must go first.
    for (const char* name : {HEIGHT_FILE_NAME, PLACE_FILE_NAME, COLORS_FILE_NAME})
        std::remove((there + "/" + name).c_str());
    rmdir(there.c_str());
    support::reset_program_state();
}

TEST(FolderFiles, AFolderLoadedAfterAPlaceDrawsAsItWouldFirst)
{
    // a restart in the same process: a place without a sea, then the three files alone
    const std::string plain = trace_of({});
    support::reset_program_state();
    std::string trace;
    {
        Folder f;
        ASSERT_TRUE(f.ok());
        f.write(HEIGHT_FILE_NAME, support::grey_height_bmp(field_byte));
        f.write(PLACE_FILE_NAME, as_bytes(place_with("sea_level_m = 0", "sea_level_m = none")));
        f.write(COLORS_FILE_NAME, colors_of_field());
        init_scene();
        // Makes sure the first place really took effect; otherwise the second load would have
        // nothing to overcome.
        ASSERT_FALSE(water_shown);
    }
    {
        Folder f;
        ASSERT_TRUE(f.ok());
        f.write(HEIGHT_FILE_NAME, support::grey_height_bmp(field_byte));
        Bytes texture = support::texture_bmp([](int k) { return (uint32_t)(k * 2654435761u) & 0xffffffu; });
        f.write(WAVES_FILE_NAME, texture);
        f.write(GROUND_FILE_NAME, texture);
        // Only the recorded GL calls are cleared. A reset_program_state here would wipe the very
        // leftovers that the second init_scene has to replace by itself.
        standin::reset();
        trace = start_and_frames();
    }
    support::reset_program_state();
    EXPECT_TRUE(trace == plain) << "the place's scale, sea or colours outlived it";
}

TEST(FolderFiles, ScaledEdgeErrorsAreRoundedUpAndHeldAt255)
{
    // one edge of a level-1 node: corners (0, 0) and (2, 0) flat, its midpoint (1, 0) raised
    struct Case {
        float mid;
        int error;
    };
    // With flat corners the error is the size of the midpoint's height, counted in steps of 0.05
    // and rounded up: 0.0501 is just over one step and gives 2, -0.2 gives 4, and 12.75 is exactly
    // 255 steps. 12.8 would be 256 and is held at 255. A trace of 1e-7 still counts as 0 instead
    // of rounding up to 1.
    const std::vector<Case> cases = {
        {0.0f, 0}, {1e-7f, 0}, {0.05f, 1}, {0.0501f, 2}, {-0.2f, 4}, {12.75f, 255}, {12.8f, 255}, {13.0f, 255}, {1e6f, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mid);
        support::reset_program_state();
        // Set by hand because no folder is loaded: the pyramid must take its errors from
        // vertex_heights and not from the height bytes. The reset just above has to leave the
        // other vertices flat.
        heights_scaled = true;
        vertex_heights[1 * GRID_VERTS + 0] = c.mid;
        build_lod_pyramid();
        EXPECT_EQ(lod_node(1, 0, 0).edge_error[0], c.error);
        // Edge 2 lies opposite edge 0 and shares no vertex with it, so the raised midpoint must
        // not reach it.
        EXPECT_EQ(lod_node(1, 0, 0).edge_error[2], 0);
    }
    support::reset_program_state();
}

}  // namespace
