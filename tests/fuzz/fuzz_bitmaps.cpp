// SPDX-License-Identifier: MIT
// fuzz_bitmaps.cpp -- libFuzzer target: any bytes as a texture file and as a height file.
//
// Each input is written to one temp file and read by both loaders through
// the GL stand-in; then the prepared terrain is stood on and drawn once.
// Besides the sanitizers' findings, a few layout facts that hold for any
// bytes are checked and abort the run when broken.
#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string input_path;  // rewritten for every input

constexpr size_t HEADER = BMP_HEADER_BYTES;
constexpr size_t HEIGHT_ROW = HEIGHT_ROW_BYTES;

[[noreturn]] void broken(const char* what, long at)
{
    std::fprintf(stderr, "fuzz_bitmaps: %s (at %ld)\n", what, at);
    std::abort();
}

// the byte the layout puts at offset at, or 255 once the file has ended
int byte_or_eof(const uint8_t* data, size_t size, size_t at) { return at < size ? data[at] : 255; }

void check_texture(const uint8_t* data, size_t size)
{
    std::vector<GlCall> images = standin::named("glTexImage2D");
    if (images.size() != 1 || images[0].data.size() != 128 * 128 * 3)
        broken("a readable texture file must upload one 128 x 128 block", (long)images.size());
    const std::vector<unsigned char>& block = images[0].data;
    // every texel whose three bytes lie in the file is those bytes, reversed
    for (size_t k = 0; k < 128 * 128; k++) {
        size_t at = HEADER + 3 * k;
        if (at + 3 > size)
            break;
        if (block[3 * k] != data[at + 2] || block[3 * k + 1] != data[at + 1] || block[3 * k + 2] != data[at])
            broken("texel differs from its file pixel", (long)k);
    }
}

void check_terrain(const uint8_t* data, size_t size)
{
    if (tex_scale != 1.0f / 256.0f || lod_divisor != 20.0f)
        broken("the preparation did not run to its end", 0);
    // the shore pass leaves row 256 and column 256 as read
    for (int i = 0; i < GRID_VERTS; i++) {
        int want = byte_or_eof(data, size, HEADER + HEIGHT_ROW * i + 3 * 256);
        if (height_map[256 * GRID_VERTS + i] != want)
            broken("row 256 is not the last pixel of each file row", i);
    }
    for (int n = 0; n < GRID_VERTS; n++) {
        int want = byte_or_eof(data, size, HEADER + HEIGHT_ROW * 256 + 3 * n);
        if (height_map[n * GRID_VERTS + 256] != want)
            broken("column 256 is not the last file row", n);
    }
}

// stand on the terrain at a few places, in and out, and draw a frame from each
void fly_over()
{
    const float spots[][2] = {{128.5f, 1.0f}, {255.9f, -0.5f}, {-40.0f, 300.0f}};
    standin::recording = false;  // count only: a frame is thousands of calls
    int k = 0;
    for (const auto& s : spots) {
        camera = {s[0], 0.0f, s[1], (float)(k * 30 - 30), (float)(k * 120 - 120), 0.0f};
        camera.y = ground_height(camera.x, camera.y, camera.z);
        if (!std::isfinite(camera.y))
            broken("eye height is not finite", k);
        display_frame();
        k++;
    }
    if (standin::begin_count != standin::end_count)
        broken("glBegin and glEnd do not pair up", standin::begin_count - standin::end_count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/orvanel-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        broken("cannot make a temp file", 0);
    close(fd);
    input_path = name;
    std::atexit([] { unlink(input_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f)
        broken("cannot write the temp file", 0);
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        broken("short write", (long)size);
    std::fclose(f);

    support::reset_program_state();
    textures[TEX_GROUND] = 1;
    textures[TEX_WAVES] = 2;
    textures[TEX_TERRAIN] = 3;
    load_texture_bmp(input_path.c_str(), TEX_WAVES);
    check_texture(data, size);

    standin::reset();
    load_terrain(input_path.c_str());
    check_terrain(data, size);
    fly_over();
    return 0;
}
