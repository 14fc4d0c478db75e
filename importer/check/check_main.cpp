// SPDX-License-Identifier: MIT
// check_main.cpp -- orvanel-check: says what is wrong with a folder's three files.
#include "importer/check/check_command.h"

#include <cstdio>

// run the command line and print what it says
int main(int argc, char** argv)
{
    std::string out, err;
    int status = importer::run_checker(std::vector<std::string>(argv + 1, argv + argc), out, err);
    fputs(out.c_str(), stdout);
    fputs(err.c_str(), stderr);
    return status;
}
