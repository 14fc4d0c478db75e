// SPDX-License-Identifier: MIT
// program_main.cpp -- orvanel.exe's entry point: the program's own main, and its console kept open on an error.
#include "platform/windows/console.h"

// app/main.cpp's main, renamed by this folder's build
int orvanel_main(int argc, char** argv);

// the program; a usage error (a file dropped on the .exe, say) stays on screen until read
int main(int argc, char** argv)
{
    int status = orvanel_main(argc, argv);
    if (status != 0)
        hold_own_console();
    return status;
}
