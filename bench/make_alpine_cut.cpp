// SPDX-License-Identifier: MIT
// make_alpine_cut.cpp -- writes the synthetic alpine cut into a folder, for frame_rate, the page's benchmark and the eye.
#include "harness/alpine_cut.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

// make_alpine_cut DIR [SIDE_KM]: the folder is made when missing (the side is
// 20 km unless given); 0, 1 when it cannot be written, 2 on a bad command line
int main(int argc, char** argv)
{
    char* end = nullptr;
    double side_km = argc == 3 ? std::strtod(argv[2], &end) : alpine::SIDE_M / 1000.0;
    if (argc < 2 || argc > 3 || (end && (*end || !(side_km >= 0.1 && side_km <= 20000.0)))) {
        fprintf(stderr, "usage: make_alpine_cut DIR [SIDE_KM]   (SIDE_KM 0.1 to 20000, default 20)\n");
        return 2;
    }
    mkdir(argv[1], 0755);
    if (!alpine::write_folder(argv[1], side_km * 1000.0)) {
        fprintf(stderr, "make_alpine_cut: cannot write the cut into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
