// SPDX-License-Identifier: MIT
// main.cpp -- orvanel-import: elevation rasters to the program's bitmaps, and --check.
#include "importer/cli.h"

#include <cstdio>

// run the command line and print what it says
int main(int argc, char** argv)
{
    std::string out, err;
    int status = importer::main_of(argc, argv, out, err);
    fputs(out.c_str(), stdout);
    fputs(err.c_str(), stderr);
    return status;
}
