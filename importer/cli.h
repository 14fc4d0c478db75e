// SPDX-License-Identifier: MIT
// cli.h -- the command line of orvanel-import: its usage text and its arguments.
#pragma once

#include "importer/import.h"

#include <string>
#include <vector>

namespace importer {

// what a command line asks for
struct Command {
    enum kind { IMPORT, CHECK, HELP, BAD } what = BAD;
    ImportOptions import;  // for IMPORT
    std::string folder;   // for CHECK
    std::string problem;  // for BAD: what is wrong with the arguments
};

// the text of --help, also shown (on stderr) after a usage error
std::string usage_text();

// the command in args (without the program name)
Command parse_arguments(const std::vector<std::string>& args);

// run the command: summary, report or usage on out, errors on err; the exit status
int run(const Command& c, std::string& out, std::string& err);

}  // namespace importer
