// SPDX-License-Identifier: MIT
// program_window.h -- the program's own window and scene, for the tools that measure or picture it.
//
// The frame-rate tool and the snapshot tool draw with the program's own
// functions in the program's own window and GL state; this is the one
// place that opens it for them.
#pragma once

#include <string>

namespace tool {

// glutInit, the program's window, a moment for it to map, then init_scene
// run inside data_dir (the sample files are written into a fresh
// temporary folder when data_dir is empty) and the program's reshape at
// 640 x 480.  Returns the data folder used, or "" after a message on
// standard error that starts with who.
std::string open_program_window(int* argc, char** argv, const char* who, const std::string& data_dir);

// an absolute form of path, so that it still holds after the chdir above
std::string absolute_path(const std::string& path);

}  // namespace tool
