// SPDX-License-Identifier: MIT
// fuzz_folder_files.cpp -- libFuzzer target: any bytes as place.txt, heights.pgm or colors.bmp beside the sample.
//
// The first byte of an input picks the file (0 place.txt, 1 heights.pgm
// beside a sane place.txt, 2 colors.bmp), the rest are its bytes.  The
// sample's three files lie beside it; the scene is started, stood on and
// drawn, then re-scaled and drawn again.  Besides the sanitizers'
// findings, every world height and the eye must stay finite.
#include "app/ground.h"
#include "app/window.h"
#include "common/folder_files.h"
#include "common/shared.h"
#include "terrain/prepare.h"
#include "terrain/terrain.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string folder;  // the sample's files, and the file under test beside them

const char kSanePlace[] =
    "height_base_m = 0\nheight_step_m = 10\nheights_file = heights.pgm\nheights_base_m = -500\n"
    "heights_step_m = 0.25\nsea_level_m = 0\nmetres_per_unit_x = 78.125\nmetres_per_unit_z = 78.125\n";

[[noreturn]] void broken(const char* what, long at)
{
    std::fprintf(stderr, "fuzz_folder_files: %s (at %ld)\n", what, at);
    std::abort();
}

// bytes into the folder's file name
void write_into(const char* name, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size))
        broken("cannot write into the folder", (long)size);
    std::fclose(f);
}

// stand on the terrain at a few places and draw a frame from each
void fly_over()
{
    const float spots[][2] = {{128.5f, 1.0f}, {255.9f, -0.5f}, {-40.0f, 300.0f}};
    for (const auto& s : spots) {
        camera = {s[0], 0.0f, s[1], -20.0f, 30.0f, 0.0f};
        put_camera_on_ground();
        if (!std::isfinite(camera.y))
            broken("eye height is not finite", (long)s[0]);
        display_frame();
    }
    if (standin::begin_count != standin::end_count)
        broken("glBegin and glEnd do not pair up", standin::begin_count - standin::end_count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = support::make_temp_dir();
    if (!sample::write_sample_files(folder) || chdir(folder.c_str()) != 0)
        broken("cannot make the sample folder", 0);
    std::atexit([] {
        for (const char* name : {HEIGHT_FILE_NAME, WAVES_FILE_NAME, GROUND_FILE_NAME, PLACE_FILE_NAME,
                                 HEIGHTS_FILE_NAME, COLORS_FILE_NAME})
            std::remove((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* names[3] = {PLACE_FILE_NAME, HEIGHTS_FILE_NAME, COLORS_FILE_NAME};
    int pick = data[0] % 3;
    for (const char* name : names)
        std::remove(name);
    if (pick == 1)
        write_into(PLACE_FILE_NAME, (const uint8_t*)kSanePlace, sizeof kSanePlace - 1);
    write_into(names[pick], data + 1, size - 1);

    support::reset_program_state();
    standin::recording = false;  // count only: a frame is thousands of calls
    init_scene();
    for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
        if (!std::isfinite(world_height(k / GRID_VERTS, k % GRID_VERTS)))
            broken("a world height is not finite", k);
    fly_over();
    set_exaggeration(20.0f);
    fly_over();
    return 0;
}
