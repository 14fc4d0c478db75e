// SPDX-License-Identifier: MIT
// main.cpp -- orvanel-import: elevation rasters to the program's bitmaps, and --check.
#include "importer/cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// run the command line and print what it says; what cannot be printed is a failure too
int main(int argc, char** argv)
{
    importer::handle_signals();
    std::string out, err;
    int status = importer::main_of(argc, argv, out, err);
    errno = 0;
    fputs(out.c_str(), stdout);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        err += std::string("orvanel-import: cannot write to standard output: ") + strerror(errno ? errno : EIO) + "\n";
        status = 1;
    }
    fputs(err.c_str(), stderr);
    return status;
}
