// SPDX-License-Identifier: MIT
// console.cpp -- keeping an Explorer-opened console window until its text has been read.
#include "platform/windows/console.h"

#include <windows.h>

#include <cstdio>

void hold_own_console()
{
    // a command prompt shares its console: then the text stays on it anyway
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1)
        return;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode))
        return;  // input comes from a file or a pipe: nobody is there to press a key
    fputs("\nPress Enter to close this window.\n", stdout);
    fflush(stdout);
    FlushConsoleInputBuffer(input);
    for (int c = getchar(); c != '\n' && c != EOF;)
        c = getchar();
}
