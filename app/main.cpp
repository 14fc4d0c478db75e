// SPDX-License-Identifier: MIT
// main.cpp -- Orvanel: a real-time terrain fly-over in one GLUT window.
//
// Answers --help and --version without opening anything; takes the folder
// to read the files from, if one is given (a folder dropped on the program
// arrives so); otherwise prints the banner, opens the window, prepares the
// scene and hands control to the GLUT loop, which redraws continuously.
// Every other argument goes to GLUT.
#include "app/camera.h"
#include "app/window.h"
#include "film/film.h"

#include "common/opengl.h"
#include "orvanel_version.h"
#include "terrain/prepare.h"
#include "terrain/scale.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSynopsis[] =
    "usage: orvanel [--exaggeration X] [DIR] [GLUT options...]\n"
    "       orvanel --help | -h | --version\n";

const char kDescription[] =
    "\n"
    "Flies over the terrain of heightmap.bmp, with the water texture waves.bmp and\n"
    "ground.bmp, all read from the folder DIR, or from the working directory\n"
    "without one; a missing or malformed file is drawn as it is (orvanel-check DIR\n"
    "says what is wrong with one).  DIR may stand anywhere among the options.\n"
    "Options other than these go to GLUT, e.g. -display :1.\n"
    "There is no quit key: close the window to end the program.\n"
    "\n"
    "A folder imported with place.txt (where it lies and how big it is) is drawn at\n"
    "its true height; --exaggeration X stretches its heights X times (0.1 to 20,\n"
    "default 1: true scale).  It changes nothing in a folder without place.txt.\n"
    "\n"
    "Exit status: 0; 2 when DIR is not a folder one can enter, or more than one is\n"
    "given, or X is not a number from 0.1 to 20; GLUT ends the program with 1 when\n"
    "it cannot open its window.\n";

// GLUT's options that take the next argument as their value, which is no folder
constexpr const char* GLUT_VALUE_OPTIONS[] = {"-display", "-geometry"};

// the first of --help, -h, --version among the arguments, or nullptr
const char* info_request(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h") || !strcmp(argv[i], "--version"))
            return argv[i];
    }
    return nullptr;
}

// does GLUT take the argument after this one as its value?
bool takes_value(const char* option)
{
    for (const char* name : GLUT_VALUE_OPTIONS)
        if (!strcmp(option, name))
            return true;
    return false;
}

// The folder among the arguments: its index (0 when none is given), or what
// is wrong with the arguments.
struct FolderArgument {
    int index = 0;
    std::string problem;
};

// the one argument that is neither an option nor an option's value, which must be a folder
FolderArgument find_folder(int argc, char** argv)
{
    FolderArgument found;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            i += takes_value(argv[i]);
            continue;
        }
        if (found.index != 0)
            return {0, std::string("one folder at most: ") + argv[found.index] + " and " + argv[i]};
        found.index = i;
    }
    if (found.index == 0)
        return found;
    // stat and chdir, which every C library here has: std::filesystem would
    // add a megabyte to the static Windows program
    const char* dir = argv[found.index];
    struct stat st;
    if (stat(dir, &st) != 0)
        return {0, std::string(dir) + ": no such folder"};
    if (!S_ISDIR(st.st_mode))
        return {0, std::string(dir) + " is not a folder; give the folder that holds heightmap.bmp, waves.bmp and ground.bmp"};
    return found;
}

// The exaggeration asked for on the command line, or what is wrong with it.
struct ExaggerationArgument {
    float value = EXAGGERATION_DEFAULT;
    std::string problem;
};

// every --exaggeration X (or --exaggeration=X) taken out of the arguments;
// the last one's value, or what is wrong with one
ExaggerationArgument take_exaggeration(int& argc, char** argv)
{
    static const char option[] = "--exaggeration";
    const size_t n = sizeof option - 1;
    ExaggerationArgument found;
    for (int i = 1; i < argc;) {
        if (strncmp(argv[i], option, n) || (argv[i][n] != '\0' && argv[i][n] != '=')) {
            i += 1 + takes_value(argv[i]);  // a GLUT option's value is its own
            continue;
        }
        int words = argv[i][n] == '=' ? 1 : 2;
        const char* text = words == 1 ? argv[i] + n + 1 : (i + 1 < argc ? argv[i + 1] : "");
        char* end = nullptr;
        double x = strtod(text, &end);
        if (!*text || *end || !exaggeration_allowed(x))
            return {EXAGGERATION_DEFAULT, std::string(option) + " takes a number from 0.1 to 20, not \"" + text + "\""};
        found.value = (float)x;
        for (int k = i; k + words <= argc; k++)
            argv[k] = argv[k + words];  // the null pointer at argv[argc] moves down too
        argc -= words;
    }
    return found;
}

// make folder argv[index] the working directory and take it out of the
// arguments GLUT sees; what went wrong, or ""
std::string enter_folder(int index, int& argc, char** argv)
{
    if (chdir(argv[index]) != 0)
        return std::string(argv[index]) + ": cannot enter the folder: " + strerror(errno);
    for (int i = index; i < argc; i++)
        argv[i] = argv[i + 1];  // argv[argc] is the null pointer, which moves down too
    argc--;
    return "";
}

// a wrong command line: what is wrong and the synopsis on stderr; the exit status
int usage_error(const std::string& problem)
{
    fprintf(stderr, "orvanel: %s\n%ssee orvanel --help\n", problem.c_str(), kSynopsis);
    return 2;
}

// the answer to --help, -h or --version; the exit status
int print_info(const char* request)
{
    if (strcmp(request, "--version"))
        printf("%s%s%s%s", kSynopsis, FILM_SYNOPSIS, kDescription, FILM_DESCRIPTION);
    else
        printf("orvanel " ORVANEL_VERSION "\n");
    return 0;
}

// the controls, on screen before the window opens
void print_banner()
{
    printf("ORVANEL DEMO\n\n");
    printf("Controls:\n\n");
    printf("Left mouse button - mouse movements change view\n");
    printf("Right mouse button - move forward\n");
    printf("S - move backward\n");
    printf("F - toggle fill mode\n");
    fflush(stdout);  // even through a pipe
}

}  // namespace

// --help or --version; else into the folder given, then the banner, the window, the scene and the GLUT loop
int main(int argc, char** argv)
{
    if (const char* request = info_request(argc, argv))
        return print_info(request);
    ExaggerationArgument stretch = take_exaggeration(argc, argv);
    if (!stretch.problem.empty())
        return usage_error(stretch.problem);
    set_exaggeration(stretch.value);  // kept until the terrain is loaded
    const FilmRequest film = take_film_options(argc, argv);
    if (!film.problem.empty())
        return usage_error(film.problem);
    FolderArgument folder = find_folder(argc, argv);
    if (folder.problem.empty() && folder.index != 0)
        folder.problem = enter_folder(folder.index, argc, argv);
    if (!folder.problem.empty())
        return usage_error(folder.problem);
    if (int status = prepare_film(film); status >= 0)
        return status;
    if (!film_records(film))
        print_banner();

    glutInit(&argc, argv);
    open_window();
    init_scene();

    glutDisplayFunc(display_frame);
    glutReshapeFunc(reshape_window);
    glutKeyboardFunc(on_key);
    glutMouseFunc(on_mouse_button);
    glutMotionFunc(on_mouse_drag);
    glutIdleFunc(on_idle);
    if (int status = start_film(film); status >= 0)
        return status;
    glutMainLoop();

    // only reached with a GLUT whose main loop returns
    release_textures();
    return 0;
}
