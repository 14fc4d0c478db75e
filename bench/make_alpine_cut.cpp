// SPDX-License-Identifier: MIT
// make_alpine_cut.cpp -- writes the synthetic 20 km alpine cut into a folder, for frame_rate and the eye.
#include "bench/alpine_cut.h"

#include <cstdio>
#include <sys/stat.h>

// make_alpine_cut DIR: the folder is made when missing; 0, or 1 when it cannot be written
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_alpine_cut DIR\n");
        return 2;
    }
    mkdir(argv[1], 0755);
    if (!alpine::write_folder(argv[1])) {
        fprintf(stderr, "make_alpine_cut: cannot write the cut into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
