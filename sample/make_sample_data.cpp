// SPDX-License-Identifier: MIT
// make_sample_data.cpp -- writes "heightmap.bmp", "waves.bmp" and "ground.bmp" into a folder.
#include "sample/sample_terrain.h"

#include <cstdio>
#include <string>

// make_sample_data [folder]: the folder must exist; "." when none is given
int main(int argc, char** argv)
{
    if (argc > 2) {
        fprintf(stderr, "usage: make_sample_data [folder]\n");
        return 2;
    }
    std::string dir = argc > 1 ? argv[1] : ".";
    if (!sample::write_sample_files(dir)) {
        fprintf(stderr, "make_sample_data: cannot write the bitmaps into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
