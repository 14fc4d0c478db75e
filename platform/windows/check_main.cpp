// SPDX-License-Identifier: MIT
// check_main.cpp -- orvanel-check.exe's entry point: the folder check's own main, its console kept open until read.
#include "platform/windows/console.h"

#include <cstdio>

// importer/check/check_main.cpp's main, renamed by this folder's build
int checker_main(int argc, char** argv);

// the check as on every platform; then a double click or a drop lets its lines be read
int main(int argc, char** argv)
{
    int status = checker_main(argc, argv);
    fflush(stdout);
    fflush(stderr);
    hold_own_console();
    return status;
}
