// SPDX-License-Identifier: MIT
// check_command.h -- orvanel-check's command line: the folder check as a program of its own, without GDAL.
//
// The same check as orvanel-import --check, for where the importer is not
// (the Windows zip, the viewer's package alone).  Its entry points, native
// and Windows, only print what this returns.
#pragma once

#include <string>
#include <vector>

namespace importer {

// the text of orvanel-check --help: synopsis, what it does, exit status
std::string checker_usage_text();

// orvanel-check on its arguments (without the program name): the report or
// the usage on out, argument errors on err; the exit status (0 all three
// files fit, 1 one does not or DIR is no folder, 2 wrong arguments).  Without
// DIR it checks the working directory, named in full.
int run_checker(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace importer
