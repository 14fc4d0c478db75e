// SPDX-License-Identifier: MIT
// check_command.cpp -- the command line of orvanel-check: one optional folder, --help and --version.
#include "importer/check/check_command.h"

#include "importer/check/check.h"
#include "orvanel_version.h"

#include <unistd.h>

namespace importer {

namespace {

const char kSynopsis[] =
    "usage: orvanel-check [DIR]\n"
    "       orvanel-check --help | -h | --version\n";

// the folder named in full: the working directory when none is given
std::string folder_to_check(const std::vector<std::string>& args)
{
    if (!args.empty())
        return args[0];
    // getcwd, not std::filesystem, which would add a megabyte to the static Windows program
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

}  // namespace

std::string checker_usage_text()
{
    return std::string(kSynopsis) +
           "\n"
           "Checks heightmap.bmp, waves.bmp and ground.bmp in the folder DIR (the working\n"
           "directory without one) against the layout orvanel reads, and prints one line\n"
           "for each problem, naming the file, what is wrong and how to fix it; or one line\n"
           "saying that all three fit.  It only reads.  orvanel draws any file as it is\n"
           "and says nothing; this says why a folder shows noise, a plain white plane or\n"
           "no land.\n"
           "\n"
           "Exit status: 0 all three fit, 1 one does not (or DIR is no folder), 2 wrong\n"
           "arguments.\n";
}

int run_checker(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            out += checker_usage_text();
            return 0;
        }
        if (a == "--version") {
            out += "orvanel-check " ORVANEL_VERSION "\n";
            return 0;
        }
    }
    std::string problem;
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-' && problem.empty())
            problem = "unknown option " + a;
    if (problem.empty() && args.size() > 1)
        problem = "one folder at most: " + args[0] + " and " + args[1];
    if (!problem.empty()) {
        err += "orvanel-check: " + problem + "\n" + kSynopsis + "see orvanel-check --help\n";
        return 2;
    }
    return report_folder(folder_to_check(args), out);
}

}  // namespace importer
