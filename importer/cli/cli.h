// SPDX-License-Identifier: MIT
// cli.h -- the command line of orvanel-import: its usage text and its arguments.
#pragma once

#include "importer/cli/lookup.h"
#include "importer/gdal/import.h"

#include <string>
#include <vector>

namespace importer {

// what a command line asks for
struct Command {
    enum kind { IMPORT, CHECK, REPAIR, HELP, VERSION, FORMATS, BAD } what = BAD;
    ImportOptions import;  // for IMPORT
    Lookup lookup;         // for IMPORT: the place found by name or by a track
    std::string folder;   // for CHECK and REPAIR
    std::string problem;  // for BAD: what is wrong with the arguments
};

// the synopsis, shown (on stderr) after a usage error with a pointer to --help
std::string synopsis_text();

// the text of --help: the synopsis, what the program does, its options and exit status
std::string usage_text();

// the text of --version: ours and GDAL's
std::string version_text();

// the command in args (without the program name)
Command parse_arguments(const std::vector<std::string>& args);

// the text of --formats: the raster formats GDAL can read here
std::string formats_text();

// run the command: summary, report or usage on out, errors on err; the exit
// status.  An import's progress and notices go to stderr as they come,
// unless the command's options carry a report of their own.
int run(const Command& c, std::string& out, std::string& err);

// the whole program on its command line, GDAL's general options included; any
// shortage of memory, GDAL's registration included, ends in our one line and exit status 1
int main_of(int argc, char** argv, std::string& out, std::string& err);

// the program's signals: SIGINT, SIGTERM and SIGHUP stop an import at its
// next safe point (exit 128 + the signal); SIGPIPE and SIGXFSZ become the
// failing write's error
void handle_signals();

}  // namespace importer
