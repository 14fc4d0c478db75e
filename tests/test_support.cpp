// SPDX-License-Identifier: MIT
// test_support.cpp -- program state reset, bitmap fixture writers and the texture upload check.
#include "tests/test_support.h"

#include "app/camera.h"
#include "app/window.h"
#include "common/shared.h"
#include "render/occlusion.h"
#include "render/projection.h"
#include "render/visibility.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"
#include "terrain/extra_files.h"
#include "terrain/height_bounds.h"
#include "terrain/lod.h"
#include "terrain/prepare.h"
#include "terrain/scale.h"
#include "tests/gl_standin.h"
#include "image_files/bmp_file.h"
#include "sample/sample_terrain.h"

#include "common/opengl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace support {

namespace {

// Every global the program writes, by the name the linker knows it by.
// The five node levels are static in terrain/lod.cpp and reached through
// lod_levels.  ProgramState.EveryWritableGlobalOfTheCoreIsReset compares
// this list with the core library's symbols, so a new table cannot be
// forgotten here.
struct Global {
    const char* name;
    // The reset writes through this pointer, so it must point at storage that is writable and
    // lives for the whole run.
    void* at;
    // Size of the whole storage. Tables reached through a pointer have it spelled out as element
    // size times count, since sizeof on a pointer gives only the pointer's own size.
    size_t bytes;
};

// The table is built on the first call, which lets the initialiser of start_bytes use it during
// static initialisation without depending on the order in which globals are set up.
const std::vector<Global>& globals()
{
    // An entry's position matters: start_bytes holds its copy under the same index, and both are
    // walked side by side in the reset.
    static const std::vector<Global> table = {
        {"height_map", height_map, sizeof height_map},
        {"vertex_colors", vertex_colors, sizeof vertex_colors},
        {"heights_scaled", &heights_scaled, sizeof heights_scaled},
        {"vertex_heights", vertex_heights, sizeof vertex_heights},
        {"water_level", &water_level, sizeof water_level},
        {"water_shown", &water_shown, sizeof water_shown},
        {"place", &place, sizeof place},
        {"vertex_metres", vertex_metres, sizeof(double) * GRID_VERTS * GRID_VERTS},
        {"exaggeration", &exaggeration, sizeof exaggeration},
        {"terrain_rescaled", &terrain_rescaled, sizeof terrain_rescaled},
        {"file_colors", file_colors, sizeof file_colors},
        {"has_file_colors", &has_file_colors, sizeof has_file_colors},
        {"tex_scale", &tex_scale, sizeof tex_scale},
        {"lod_divisor", &lod_divisor, sizeof lod_divisor},
        {"lod_detail", &lod_detail, sizeof lod_detail},
        {"cell_normals", cell_normals, sizeof cell_normals},
        {"level1", lod_levels[1], sizeof(LodNode) * 128 * 128},
        {"level2", lod_levels[2], sizeof(LodNode) * 64 * 64},
        {"level3", lod_levels[3], sizeof(LodNode) * 32 * 32},
        {"level4", lod_levels[4], sizeof(LodNode) * 16 * 16},
        {"level5", lod_levels[5], sizeof(LodNode) * 8 * 8},
        {"bounds1", height_bounds_levels[1], sizeof(HeightBounds) * 128 * 128},
        {"bounds2", height_bounds_levels[2], sizeof(HeightBounds) * 64 * 64},
        {"bounds3", height_bounds_levels[3], sizeof(HeightBounds) * 32 * 32},
        {"bounds4", height_bounds_levels[4], sizeof(HeightBounds) * 16 * 16},
        {"bounds5", height_bounds_levels[5], sizeof(HeightBounds) * 8 * 8},
        {"view_offsets", view_offsets, sizeof view_offsets},
        {"hidden_ground_culling", &hidden_ground_culling, sizeof hidden_ground_culling},
        {"nodes_left_out", &nodes_left_out, sizeof nodes_left_out},
        {"view_aspect", &view_aspect, sizeof view_aspect},
        {"camera", &camera, sizeof camera},
        {"input", &input, sizeof input},
        {"fill_mode", &fill_mode, sizeof fill_mode},
        {"textures", textures, sizeof textures},
    };
    return table;
}

// each global's bytes as the run starts: taken during static
// initialisation, before any test or program code has run (the
// program's globals are all constant-initialised)
const std::vector<std::vector<uint8_t>> start_bytes = [] {
    std::vector<std::vector<uint8_t>> bytes;
    for (const Global& g : globals()) {
        // Each global is read as raw bytes, whatever its type, so one loop covers arrays, scalars
        // and records alike.
        const uint8_t* p = (const uint8_t*)g.at;
        bytes.emplace_back(p, p + g.bytes);
    }
    return bytes;
}();

}  // namespace

// Restores by plain byte copy, so a listed global must be plain data: one that owned heap memory
// would get back an old pointer.
void reset_program_state()
{
    for (size_t k = 0; k < globals().size(); k++)
        std::memcpy(globals()[k].at, start_bytes[k].data(), globals()[k].bytes);
    standin::reset();
}

std::vector<std::string> reset_global_names()
{
    std::vector<std::string> names;
    for (const Global& g : globals())
        names.push_back(g.name);
    return names;
}

// Gives a new directory on each call. The caller has to remove it, and failure is reported by an
// exception, not by an empty path.
std::string make_temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. With TMPDIR=/var/tmp the pattern is
    // /var/tmp/orvanel-test-XXXXXX.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvanel-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // buffer instead of the string itself.
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    return buf.data();
}

// The result is also false when run() was called but the old working directory could not be
// entered again.
bool run_in_sample_folder(const std::function<void()>& run)
{
    reset_program_state();
    std::string dir = make_temp_dir();
    char old[4096];
    // The order counts: the files are written by full path, then the old directory is noted, and
    // only then is the new one entered. If one step fails the later ones are skipped and the
    // working directory is unchanged.
    bool entered = sample::write_sample_files(dir) && getcwd(old, sizeof old) && chdir(dir.c_str()) == 0;
    if (entered) {
        run();
        // Go back before the clean-up, so that the folder being removed is no longer the working
        // directory.
        entered = chdir(old) == 0;
    }
    // rmdir takes only an empty directory, so the three files go first. The results are ignored
    // because some files may not exist after a failed write.
    for (const char* f : {HEIGHT_FILE_NAME, WAVES_FILE_NAME, GROUND_FILE_NAME})
        std::remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
    reset_program_state();
    return entered;
}

// An existing file of that name is replaced. The path is handed back so that the call can stand
// directly as an argument.
std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    // An empty vector still leaves a file of zero length; its data() may be null, so fwrite is
    // skipped.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::vector<uint8_t> height_bmp(const std::function<uint32_t(int n, int i)>& pixel_bgr)
{
    return bmp::file(GRID_VERTS, GRID_VERTS, [&](int n, int i) {
        uint32_t p = pixel_bgr(n, i);  // 0xBBGGRR to the writer's 0xRRGGBB
        // Swaps the outer two bytes and keeps the middle one: 0x112233 becomes 0x332211. Bits
        // above the low 24 are dropped.
        return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    });
}

std::vector<uint8_t> grey_height_bmp(const std::function<uint8_t(int n, int i)>& grey)
{
    return bmp::grey_file(GRID_VERTS, GRID_VERTS, grey);
}

std::vector<uint8_t> texture_bmp(const std::function<uint32_t(int k)>& pixel_bgr)
{
    return bmp::file(FILE_TEXTURE_SIZE, FILE_TEXTURE_SIZE, [&](int x, int y) {
        // Turns the writer's column and row into one running index: x = 5, y = 2 gives k = 2 * 128
        // + 5 = 261.
        uint32_t p = pixel_bgr(y * FILE_TEXTURE_SIZE + x);
        return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    });
}

// With sides of 128, 64, 32, 16 and 8 nodes the list has 21824 entries. set_node_flags walks the
// same loops, so a change of order here must be made there too.
std::vector<uint16_t> all_node_flags()
{
    std::vector<uint16_t> out;
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++)
        for (int k = 0; k < lod_nodes_per_side(level) * lod_nodes_per_side(level); k++)
            out.push_back(lod_levels[level][k].flags);
    return out;
}

// A list that is too short makes at() throw, with the nodes before that point already changed.
// Entries beyond the last node are not read.
void set_node_flags(const std::vector<uint16_t>& flags)
{
    size_t at = 0;
    for (int level = 1; level <= LOD_LEVEL_COUNT; level++)
        for (int k = 0; k < lod_nodes_per_side(level) * lod_nodes_per_side(level); k++)
            lod_levels[level][k].flags = flags.at(at++);
}

// Row-major storage: row 1, column 0 lands at index 257. Tables derived from the heights are not
// recomputed here.
void fill_heights(const std::function<uint8_t(int row, int col)>& h)
{
    for (int r = 0; r < GRID_VERTS; r++)
        for (int c = 0; c < GRID_VERTS; c++)
            height_map[r * GRID_VERTS + c] = h(r, c);
}

std::string texture_upload_faults(unsigned name, int wrap, int size, const std::vector<uint8_t>* pixels)
{
    const std::vector<std::string> expected = {"glBindTexture",   "glTexParameteri", "glTexParameteri",
                                               "glTexParameteri", "glTexParameteri", "glTexImage2D"};
    const std::vector<std::string> got = standin::names();
    std::ostringstream out;
    // Stop here on a wrong sequence, because the checks below pick calls by fixed index, 0 to 5.
    if (got != expected) {
        out << "the calls are";
        for (const std::string& n : got)
            out << " " << n;
        out << "; expected glBindTexture, glTexParameteri x 4, glTexImage2D\n";
        return out.str();
    }
    const std::vector<GlCall>& c = standin::calls;
    // the first `args.size()` arguments of call `call`; with `exact`, also their count
    auto expect_args = [&](const GlCall& call, const std::string& what, const std::vector<double>& args, bool exact) {
        // With a wrong count the values are not compared, so one missing argument gives one line
        // and not a series.
        if (exact && call.argc != (int)args.size()) {
            out << what << " has " << call.argc << " arguments, expected " << args.size() << "\n";
            return;
        }
        for (size_t a = 0; a < args.size(); a++)
            if (call.arg[a] != args[a])
                out << what << " argument " << a << " is " << call.arg[a] << ", expected " << args[a] << "\n";
    };
    expect_args(c[0], "glBindTexture", {GL_TEXTURE_2D, (double)name}, false);
    const double params[4][3] = {{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (double)wrap},
                                 {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (double)wrap},
                                 {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                 {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}};
    // Calls 1 to 4 must come in the order of params; the same four settings in another order are
    // reported.
    for (int p = 0; p < 4; p++)
        expect_args(c[1 + p], "glTexParameteri #" + std::to_string(p + 1),
                    {params[p][0], params[p][1], params[p][2]}, true);
    expect_args(c[5], "glTexImage2D",
                {GL_TEXTURE_2D, 0, GL_RGB, (double)size, (double)size, 0, GL_RGB, GL_UNSIGNED_BYTE}, true);
    const std::vector<uint8_t>& data = c[5].data;
    if (pixels && data != *pixels) {
        size_t k = 0;
        // Stops at the first difference or at the end of the shorter list: 10 bytes that match the
        // start of 12 report byte 10.
        while (k < data.size() && k < pixels->size() && data[k] == (*pixels)[k])
            k++;
        out << "glTexImage2D pixels: " << data.size() << " bytes, expected " << pixels->size()
            << "; first difference at byte " << k << "\n";
    }
    // The cast makes the product size_t from the first factor on. A size of 128 asks for 49152
    // bytes.
    if (!pixels && data.size() != (size_t)size * size * 3)
        out << "glTexImage2D pixels: " << data.size() << " bytes, expected " << (size_t)size * size * 3 << "\n";
    return out.str();
}

}  // namespace support
