// SPDX-License-Identifier: MIT
// check.h -- judging the three files of a folder against the layout the program reads.
//
// The program takes the bytes of its bitmaps by a fixed layout and checks
// nothing; this finds what would go wrong, in the user's terms, and says
// how to fix it.  It only reads.
#pragma once

#include <string>
#include <vector>

namespace importer {

// the problems of file name (one of the three) in dir, one line each naming
// it, what is wrong and how to fix it; empty when it fits
std::vector<std::string> check_file(const std::string& dir, const std::string& name);

// the problems of all three files of dir (or of dir itself), in file order
std::vector<std::string> check_folder(const std::string& dir);

// the check of dir as a checker prints it on out: one line per problem, or
// one line saying that all three fit; the exit status, 0 when they fit, else 1
int report_folder(const std::string& dir, std::string& out);

}  // namespace importer
