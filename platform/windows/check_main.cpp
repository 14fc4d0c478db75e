// SPDX-License-Identifier: MIT
// check_main.cpp -- orvanel-check.exe's entry point: the folder check, its console kept open until read.
#include "importer/check/checker.h"
#include "platform/windows/console.h"

#include <cstdio>

// run the command line, print what it says, and let a double click or a drop read it
int main(int argc, char** argv)
{
    std::string out, err;
    int status = importer::run_checker(std::vector<std::string>(argv + 1, argv + argc), out, err);
    fputs(out.c_str(), stdout);
    fputs(err.c_str(), stderr);
    fflush(stderr);
    hold_own_console();
    return status;
}
