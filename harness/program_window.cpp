// SPDX-License-Identifier: MIT
// program_window.cpp -- opening the program's window and scene for a tool.
#include "harness/program_window.h"

#include "app/window.h"
#include "sample/sample_terrain.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdio>

namespace tool {

constexpr int SETTLE_PASSES = 50;

// GLUT needs a display callback; the tools draw on their own schedule
static void no_display() {}

std::string open_program_window(int* argc, char** argv, const char* who, const std::string& data_dir)
{
    glutInit(argc, argv);
    std::string dir = data_dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/orvanel_tool_XXXXXX";
        if (!mkdtemp(tmpl) || !sample::write_sample_files(tmpl)) {
            fprintf(stderr, "%s: cannot write the sample data\n", who);
            return "";
        }
        dir = tmpl;
    }

    open_window();
    glutDisplayFunc(no_display);
    glutReshapeFunc(reshape_window);
    for (int k = 0; k < SETTLE_PASSES; k++) {  // let the window map and settle
        glutMainLoopEvent();
        usleep(10000);
    }

    if (chdir(dir.c_str()) != 0) {
        fprintf(stderr, "%s: cannot enter %s\n", who, dir.c_str());
        return "";
    }
    init_scene();
    reshape_window(WINDOW_WIDTH, WINDOW_HEIGHT);
    return dir;
}

std::string absolute_path(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

}  // namespace tool
