// SPDX-License-Identifier: MIT
// console.h -- the console window Windows opens for a program started from Explorer.
#pragma once

// When this program's console is its own (Explorer opened it for a double
// click or a drop, and it closes as the program ends) and reads from the
// keyboard, ask for Enter and wait for it, so that the text can be read.
// Started from a command prompt, or with input redirected, it returns at once.
void hold_own_console();
