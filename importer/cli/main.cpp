// SPDX-License-Identifier: MIT
// main.cpp -- orvanel-import: elevation rasters to the program's bitmaps, and --check.
#include "importer/cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t HEADROOM = 4 << 20;  // bytes of address space GDAL's start and its error handling need at least
constexpr char NO_ROOM[] = "orvanel-import: out of memory; free some, or raise the limit (ulimit -v)\n";

// is there address space for GDAL to start in? Below it GDAL cannot even allocate its error handling and aborts
bool headroom()
{
    void* p = mmap(nullptr, HEADROOM, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, HEADROOM);
    return true;
}

}  // namespace

// run the command line and print what it says; what cannot be printed is a failure too
int main(int argc, char** argv)
{
    if (!headroom()) {
        ssize_t said = write(STDERR_FILENO, NO_ROOM, sizeof NO_ROOM - 1);
        (void)said;  // nothing more to do when even that fails
        return 1;
    }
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
