// SPDX-License-Identifier: MIT
// test_place_scale.cpp -- a folder with place.txt drawn at its true height, from heights.pgm and in colors.bmp's colours.
//
// Each test writes a folder of its own (heightmap.bmp and the textures,
// then the place file, the full-precision heights and the colour file
// as a case needs) and loads it through init_scene, as the program does;
// what it checks is what reaches GL through the recording stand-in.
#include "app/ground.h"
#include "app/window.h"
#include "common/bmp_layout.h"
#include "common/folder_files.h"
#include "render/draw_node.h"
#include "render/occlusion.h"
#include "render/scene.h"
#include "render/visibility.h"
#include "terrain/extra_files.h"
#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/prepare.h"
#include "terrain/scale.h"
#include "terrain/shore.h"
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

// A smooth alpine field in metres: a ridge, a bowl and a slope, about
// 600 .. 3,400 m, differing along rows and columns so a turned picture shows
double alpine_metres(int row, int col)
{
    double ridge = 1200.0 * std::exp(-std::pow((row - 90) / 40.0, 2.0)) * (1.0 + 0.3 * std::sin(col / 17.0));
    double bowl = -500.0 * std::exp(-(std::pow((row - 190) / 30.0, 2.0) + std::pow((col - 60) / 25.0, 2.0)));
    return 1200.0 + ridge + bowl + 2.0 * col + 0.8 * row;
}

// the figures of a place file; write() spells it as the importer does
struct Place {
    double height_base_m = 500.0, height_step_m = 12.0;
    bool heights_file = true;
    double heights_base_m = 0.0, heights_step_m = 0.25;
    std::string sea_level = "none";
    double mpu_x = 78.125, mpu_z = 78.125;

    // the text of place.txt
    std::string text() const
    {
        char buf[2048];
        std::snprintf(buf, sizeof buf,
                      "# place.txt -- where this terrain lies and how big it is; written by a test\n"
                      "height_base_m = %.17g        # metres of height byte 0 of heightmap.bmp\n"
                      "height_step_m = %.17g\n"
                      "%s"
                      "sea_level_m = %s\n"
                      "metres_per_unit_x = %.17g   # ground metres per world unit along x\n"
                      "metres_per_unit_z = %.17g\n"
                      "centre_lat = 46.55\ncentre_lon = 7.98\n"
                      "crs = +proj=aeqd +lat_0=46.55 +lon_0=7.98 +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs\n"
                      "source = a test's own field\ncredit = none needed\n",
                      height_base_m, height_step_m, heights_lines().c_str(), sea_level.c_str(), mpu_x, mpu_z);
        return buf;
    }
    // the three lines of the full-precision file, or none
    std::string heights_lines() const
    {
        if (!heights_file)
            return "";
        char buf[256];
        std::snprintf(buf, sizeof buf, "heights_file = heights.pgm\nheights_base_m = %.17g\nheights_step_m = %.17g\n",
                      heights_base_m, heights_step_m);
        return buf;
    }
    // the height byte that holds metres m, as the importer rounds it
    uint8_t byte_of(double m) const
    {
        double b = std::round((m - height_base_m) / height_step_m);
        return (uint8_t)(b < 0 ? 0 : (b > 255 ? 255 : b));
    }
    // the full-precision value that holds metres m
    uint16_t value_of(double m) const { return (uint16_t)std::lround((m - heights_base_m) / heights_step_m); }
};

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// a 16-bit PGM of side x side whose vertex (row, col) is value(row, col),
// laid out as heightmap.bmp shows in an image viewer: column = row, line = side - 1 - col
Bytes pgm_file(const std::function<uint16_t(int, int)>& value, int side = GRID_VERTS, int maxval = 65535)
{
    std::string header = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n" + std::to_string(maxval) + "\n";
    Bytes b = as_bytes(header);
    for (int line = 0; line < side; line++)
        for (int x = 0; x < side; x++) {
            uint16_t v = value(x, side - 1 - line);
            b.push_back((uint8_t)(v >> 8));
            b.push_back((uint8_t)(v & 0xFF));
        }
    return b;
}

// a 257 x 257 bitmap in heightmap.bmp's layout whose vertex (row, col) has colour 0xRRGGBB = rgb(row, col)
Bytes colors_file(const std::function<uint32_t(int, int)>& rgb)
{
    return support::height_bmp([&](int n, int i) {
        uint32_t c = rgb(n, i);  // pixel n of file row i is vertex (n, i)
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    });
}

using support::Folder;

// heightmap.bmp of the alpine field at the place's byte scale, and the two textures
void write_three_files(Folder& f, const Place& p)
{
    f.write(HEIGHT_FILE_NAME, support::grey_height_bmp([&](int n, int i) { return p.byte_of(alpine_metres(n, i)); }));
    Bytes texture = support::texture_bmp([](int k) { return (uint32_t)(k * 2654435761u) & 0xffffffu; });
    f.write(WAVES_FILE_NAME, texture);
    f.write(GROUND_FILE_NAME, texture);
}

// the three files, place.txt and (when the place names it) heights.pgm of the alpine field
void write_place_folder(Folder& f, const Place& p)
{
    write_three_files(f, p);
    f.write(PLACE_FILE_NAME, as_bytes(p.text()));
    if (p.heights_file)
        f.write(HEIGHTS_FILE_NAME, pgm_file([&](int r, int c) { return p.value_of(alpine_metres(r, c)); }));
}

class PlaceScale : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }
    void TearDown() override { support::reset_program_state(); }
};

// the camera high over the middle, looking along the rows
void look_over_the_field()
{
    camera = {20.0f, 60.0f, 128.0f, -20.0f, 0.0f, 0.0f};
}

// one terrain pass from the camera: every glVertex3f of it as (row, y, col),
// the ground out of view or hidden drawn too (heights are checked here,
// not what is left out: tests/test_occlusion.cpp)
std::vector<Vector3> drawn_terrain_vertices()
{
    hidden_ground_culling = false;
    update_lod();
    standin::calls.clear();
    draw_terrain();
    std::vector<Vector3> v;
    for (const GlCall& c : standin::named("glVertex3f"))
        v.push_back({(float)c.arg[0], (float)c.arg[1], (float)-c.arg[2]});
    return v;
}

// the vertex (row, col) of a drawn point
int vertex_index(Vector3 p) { return (int)p.x * GRID_VERTS + (int)p.z; }

// the metres vertex (row, col) holds in the file the place draws from
double decoded_metres(const Place& p, int row, int col)
{
    double m = alpine_metres(row, col);
    return p.heights_file ? p.heights_base_m + p.value_of(m) * p.heights_step_m
                          : p.height_base_m + p.byte_of(m) * p.height_step_m;
}

// Every drawn vertex of the loaded place p is its decoded metres over the
// metres per unit times the exaggeration, and the field's within within_m
void expect_drawn_heights(const Place& p, float exaggeration, double within_m)
{
    look_over_the_field();
    std::vector<Vector3> drawn = drawn_terrain_vertices();
    ASSERT_GT(drawn.size(), 1000u);
    double units_per_m = exaggeration / ((p.mpu_x + p.mpu_z) / 2.0);
    int worst = 0;
    double worst_off = 0.0;
    for (Vector3 v : drawn) {
        int row = (int)v.x, col = (int)v.z;
        double off = std::fabs(v.y - (decoded_metres(p, row, col) - p.height_base_m) * units_per_m);
        if (off > worst_off) {
            worst_off = off;
            worst = vertex_index(v);
        }
        EXPECT_NEAR(v.y / units_per_m + p.height_base_m, alpine_metres(row, col), within_m + 1e-3)
            << "vertex (" << row << ", " << col << ")";
    }
    EXPECT_LE(worst_off, 1e-5 * (1.0 + std::fabs(vertex_heights[worst]))) << "at vertex index " << worst;
}

TEST_F(PlaceScale, DrawnHeightsAreTheMetresOverTheMetresPerUnitTimesTheExaggeration)
{
    struct Case {
        const char* name;
        Place place;
        float exaggeration;
        double within_m;  // of the field's metres: half the step of the file the heights come from
    };
    Place bytes_only, uneven, based, stretched;
    bytes_only.heights_file = false;
    uneven.mpu_x = 60.0;
    uneven.mpu_z = 100.0;  // the mean, 80, is the vertical metres per unit
    based.heights_base_m = -100.0;
    based.heights_step_m = 0.125;
    based.height_base_m = 0.0;  // world height 0 at 0 m: heights are the metres over the metres per unit
    stretched.mpu_x = stretched.mpu_z = 1000.0 / 256.0;  // a 1 km square
    stretched.height_step_m = 2.0;
    const std::vector<Case> cases = {
        {"full precision, true scale", Place(), 1.0f, 0.125},
        {"full precision, twice", Place(), 2.0f, 0.125},
        {"bytes only", bytes_only, 1.0f, 6.0},
        {"x and z metres differ", uneven, 1.0f, 0.125},
        {"value 0 below sea level", based, 1.0f, 0.0625},
        {"a 1 km square, a tenth", stretched, 0.1f, 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::reset_program_state();
        Folder f;
        ASSERT_TRUE(f.ok());
        write_place_folder(f, c.place);
        set_exaggeration(c.exaggeration);
        init_scene();
        ASSERT_TRUE(heights_scaled);
        expect_drawn_heights(c.place, c.exaggeration, c.within_m);
    }
}

TEST_F(PlaceScale, SetExaggerationRescalesTheLoadedTerrainWithoutReadingAgainAndKeepsTheEyeOnTheGround)
{
    Folder f;
    ASSERT_TRUE(f.ok());
    Place p;
    write_place_folder(f, p);
    init_scene();
    look_over_the_field();
    put_camera_on_ground();
    std::vector<Vector3> once = drawn_terrain_vertices();
    // nothing is read again: the files may be gone
    for (const char* name : {PLACE_FILE_NAME, HEIGHTS_FILE_NAME, HEIGHT_FILE_NAME})
        f.remove(name);

    standin::calls.clear();
    set_exaggeration(2.0f);
    EXPECT_EQ(standin::count("glTexImage2D"), 1) << "the lighting is baked again, once";
    EXPECT_FLOAT_EQ(camera.y, ground_height(camera.x, 0.0f, camera.z)) << "the eye left the ground";
    std::vector<Vector3> twice = drawn_terrain_vertices();
    ASSERT_EQ(once.size() > 0, true);
    size_t matched = 0;
    for (Vector3 q : twice)
        for (Vector3 p : once)
            if (p.x == q.x && p.z == q.z) {
                EXPECT_NEAR(q.y, 2.0f * p.y, 1e-4f * std::fabs(p.y) + 1e-5f);
                matched++;
                break;
            }
    EXPECT_GT(matched, twice.size() / 2) << "the same vertices are drawn, most of them";

    // out of range, and NaN: ignored
    for (float x : {0.09f, 20.5f, -1.0f, NAN, INFINITY}) {
        set_exaggeration(x);
        EXPECT_EQ(exaggeration, 2.0f) << x;
    }
    // the same as asked for before the load
    set_exaggeration(1.0f);
    std::vector<Vector3> back = drawn_terrain_vertices();
    EXPECT_EQ(back.size(), once.size());
    for (size_t k = 0; k < std::min(back.size(), once.size()); k++)
        EXPECT_NEAR(back[k].y, once[k].y, 1e-5f * (1.0f + std::fabs(once[k].y)));
}

TEST_F(PlaceScale, WithoutAPlaceFileTheExaggerationChangesNothing)
{
    Folder f;
    ASSERT_TRUE(f.ok());
    write_three_files(f, Place());
    init_scene();
    look_over_the_field();
    std::vector<Vector3> before = drawn_terrain_vertices();
    standin::calls.clear();
    set_exaggeration(5.0f);
    EXPECT_TRUE(standin::calls.empty()) << "nothing is prepared again";
    std::vector<Vector3> after = drawn_terrain_vertices();
    ASSERT_EQ(before.size(), after.size());
    for (size_t k = 0; k < before.size(); k++) {
        EXPECT_EQ(before[k].y, after[k].y);
        // the bytes times 0.05, as ever
        EXPECT_EQ(before[k].y, (float)(height_map[vertex_index(before[k])] * HEIGHT_SCALE));
    }
}

TEST_F(PlaceScale, TheEyeRidesFiveAndAHalfUnitsOverTheTrueGround)
{
    // a plane, exact in quarter metres: the ground under any point is the plane itself
    struct Case {
        float exaggeration;
        float x, z;
    };
    const std::vector<Case> cases = {
        {1.0f, 128.5f, 1.0f}, {1.0f, 10.25f, 200.75f}, {2.0f, 128.5f, 1.0f}, {0.5f, 255.9f, 0.1f}, {20.0f, 64.0f, 64.0f},
    };
    auto plane_m = [](double row, double col) { return 700.0 + 3.5 * row + 2.25 * col; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.exaggeration << " at " << c.x << ", " << c.z);
        support::reset_program_state();
        Folder f;
        ASSERT_TRUE(f.ok());
        Place p;
        p.mpu_x = p.mpu_z = 20.0;
        write_three_files(f, p);
        f.write(PLACE_FILE_NAME, as_bytes(p.text()));
        f.write(HEIGHTS_FILE_NAME, pgm_file([&](int r, int col) { return p.value_of(plane_m(r, col)); }));
        set_exaggeration(c.exaggeration);
        init_scene();
        double want = (plane_m(c.x, c.z) - p.height_base_m) / 20.0 * c.exaggeration + 5.5;
        EXPECT_NEAR(ground_height(c.x, 0.0f, c.z), want, 2e-4 * want);
        if (c.x == 128.5f) {
            EXPECT_NEAR(camera.y, want, 2e-4 * want) << "the start position";
        }
    }
}

// the water quad's corners as drawn by one water pass
std::vector<GlCall> water_corners()
{
    standin::calls.clear();
    draw_water_pass();
    return standin::named("glVertex3f");
}

TEST_F(PlaceScale, TheWaterLiesAtTheSeaLevelAndIsNotDrawnWithoutOne)
{
    struct Case {
        std::string sea_level;
        float exaggeration;
        int corners;  // 4, or 0: no water at all
        double world_y;
    };
    const std::vector<Case> cases = {
        {"none", 1.0f, 0, 0.0},
        {"1100", 1.0f, 4, (1100.0 - 500.0) / 78.125},
        {"1100", 3.0f, 4, 3.0 * (1100.0 - 500.0) / 78.125},
        {"-20.5", 1.0f, 4, (-20.5 - 500.0) / 78.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sea_level);
        support::reset_program_state();
        Folder f;
        ASSERT_TRUE(f.ok());
        Place p;
        p.sea_level = c.sea_level;
        write_place_folder(f, p);
        set_exaggeration(c.exaggeration);
        init_scene();
        std::vector<GlCall> corners = water_corners();
        ASSERT_EQ((int)corners.size(), c.corners);
        for (const GlCall& v : corners)
            EXPECT_NEAR(v.arg[1], c.world_y, 1e-5 * std::fabs(c.world_y));
        if (c.corners == 0) {
            EXPECT_TRUE(standin::calls.empty()) << "not even its state";
        }
    }
}

// the scene of the alpine place with the sea at 1,400 m, over the bowl's floor and the low slope
void init_deep_sea(Folder& f)
{
    Place p;
    p.sea_level = "1400";
    write_place_folder(f, p);
    init_scene();
}

TEST_F(PlaceScale, TheShoreKeepsTheGroundOutOfTheWatersBand)
{
    // the sea at 1,400 m floods the bowl and the low slope: shore cells all along the coast
    Folder f;
    ASSERT_TRUE(f.ok());
    init_deep_sea(f);
    const float shore = water_level + SHORE_LIFT, sea_floor = water_level - SEA_FLOOR_DEPTH;
    int under = 0, over = 0;
    for (int r = 0; r < GRID_CELLS; r++)
        for (int c = 0; c < GRID_CELLS; c++) {
            float y = vertex_heights[r * GRID_VERTS + c];
            EXPECT_TRUE(y <= sea_floor || y >= shore) << "vertex (" << r << ", " << c << ") at " << y
                                                      << " between the sea floor and the shore line";
            under += y <= sea_floor;
            over += y >= shore;
        }
    EXPECT_GT(under, 1000) << "the fixture floods too little to show the shore";
    EXPECT_GT(over, 1000);
}

TEST_F(PlaceScale, OverADeepSeaTheCameraRidesAboveTheWater)
{
    // the sea at 1,400 m stands hundreds of metres over the bowl's floor: its floor is flat under the
    // water, as the bytes' is, so the eye 5.5 units over it stays above the water, wherever it flies
    Folder f;
    ASSERT_TRUE(f.ok());
    init_deep_sea(f);
    const float sea_floor = water_level - SEA_FLOOR_DEPTH;
    int seen = 0;
    for (int r = 0; r < GRID_CELLS; r++)
        for (int c = 0; c < GRID_CELLS; c++) {
            float y = vertex_heights[r * GRID_VERTS + c];
            if (y > sea_floor)
                continue;
            seen++;
            EXPECT_EQ(y, sea_floor) << "vertex (" << r << ", " << c << ") under the flat sea floor";
            EXPECT_GT(ground_height(r + 0.5f, 0.0f, c + 0.5f), water_level) << "under the water at " << r << ", " << c;
        }
    EXPECT_GT(seen, 1000) << "the fixture floods too little";
}

// Every visible node's unsplit edges against the bound: the height error
// at most the midpoint's depth / 400; the number of edges checked
int check_unsplit_edges()
{
    int checked = 0;
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++)
        for (int k = 0; k < lod_nodes_per_side(level) * lod_nodes_per_side(level); k++) {
            const LodNode& n = lod_levels[level][k];
            int half = n.size / 2;
            for (int e = 0; e < 4 && (n.flags & NODE_VISIBLE); e++) {
                if (n.flags & edge_split_bit(e))
                    continue;
                int ar = n.row + NODE_CORNER[e][0] * half, ac = n.col + NODE_CORNER[e][1] * half;
                int br = n.row + NODE_CORNER[(e + 1) & 3][0] * half, bc = n.col + NODE_CORNER[(e + 1) & 3][1] * half;
                int mr = n.row + EDGE_MIDPOINT[e][0] * half, mc = n.col + EDGE_MIDPOINT[e][1] * half;
                double err = std::fabs(world_height(mr, mc) - (world_height(ar, ac) + world_height(br, bc)) / 2.0);
                double depth = view_offsets[mr * GRID_VERTS + mc].z;
                EXPECT_LE(err, depth / 400.0 + 1e-4) << "level " << level << " node " << k << " edge " << e;
                checked++;
            }
        }
    return checked;
}

TEST_F(PlaceScale, EveryUnsplitEdgeKeepsTheBytesOnScreenErrorBound)
{
    // an unsplit edge's height error never exceeds its midpoint's depth / 400,
    // as at the bytes' scale, however rough the exaggerated ground
    for (float x : {1.0f, 4.0f, 20.0f}) {
        SCOPED_TRACE(x);
        support::reset_program_state();
        Folder f;
        ASSERT_TRUE(f.ok());
        Place p;
        write_three_files(f, p);
        f.write(PLACE_FILE_NAME, as_bytes(p.text()));
        // the alpine field with a rough, spiky skin
        f.write(HEIGHTS_FILE_NAME, pgm_file([&](int r, int c) {
                    return p.value_of(alpine_metres(r, c) + ((r * 7919 + c * 104729) % 61) * 3.0);
                }));
        set_exaggeration(x);
        init_scene();
        camera = {30.0f, 0.0f, 128.0f, -10.0f, 0.0f, 0.0f};
        put_camera_on_ground();
        update_lod();
        EXPECT_GT(check_unsplit_edges(), 100);
    }
}

TEST_F(PlaceScale, TheColourFilesColoursAreShadedAndBakedInPlaceOfTheRamp)
{
    // each vertex's own colour, different along rows and along columns
    auto rgb = [](int r, int c) { return (uint32_t)((r & 0xFF) << 16 | (c & 0xFF) << 8 | 0x80); };
    std::vector<float> shade(GRID_VERTS * GRID_VERTS);
    for (bool with_colors : {false, true}) {
        support::reset_program_state();
        Folder f;
        ASSERT_TRUE(f.ok());
        write_place_folder(f, Place());
        if (with_colors)
            f.write(COLORS_FILE_NAME, colors_file(rgb));
        init_scene();
        ASSERT_EQ(has_file_colors, with_colors);
        for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++) {
            if (!with_colors) {  // the shade each vertex gets: every ramp colour has green
                shade[k] = vertex_colors[k].y / height_color(height_map[k]).y;
                continue;
            }
            int r = k / GRID_VERTS, c = k % GRID_VERTS;
            uint32_t want = rgb(r, c);
            ASSERT_NEAR(vertex_colors[k].x, (want >> 16) / 255.0f * shade[k], 1e-5f) << r << ", " << c;
            ASSERT_NEAR(vertex_colors[k].y, (want >> 8 & 0xFF) / 255.0f * shade[k], 1e-5f) << r << ", " << c;
            ASSERT_NEAR(vertex_colors[k].z, (want & 0xFF) / 255.0f * shade[k], 1e-5f) << r << ", " << c;
        }
    }
    // and they reach the baked texture: texel (s = row, t = col) holds vertex (row, col)
    std::vector<GlCall> uploads = standin::named("glTexImage2D");
    ASSERT_FALSE(uploads.empty());
    const std::vector<unsigned char>& texels = uploads.back().data;
    ASSERT_EQ(texels.size(), 256u * 256u * 3u);
    int r = 200, c = 17;
    EXPECT_NEAR(texels[(c * 256 + r) * 3], (int)(vertex_colors[r * GRID_VERTS + c].x * 256.0f), 1);
    EXPECT_NEAR(texels[(c * 256 + r) * 3 + 1], (int)(vertex_colors[r * GRID_VERTS + c].y * 256.0f), 1);
}

}  // namespace
