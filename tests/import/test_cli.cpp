// SPDX-License-Identifier: MIT
// test_cli.cpp -- the command line of orvanel-import: its options, wrong arguments, and GDAL's general options.
#include "image_files/bmp_file.h"
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/cli/summary.h"
#include "importer/core/mapping.h"
#include "importer/core/records.h"
#include "importer/core/text.h"
#include "importer/gdal/import.h"
#include "importer/gdal/raster.h"
#include "sample/sample_terrain.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using importer::ImportOptions;
using importer::ImportResult;

namespace {

// A command line and what it comes to.
struct ArgsCase {
    // The arguments without the program's name, as parse_arguments takes them.
    std::vector<std::string> args;
    importer::Command::kind what;
    // A part of the message is enough, so a case doesn't fix the full wording.
    const char* problem;  // words of the complaint, for BAD
};

// Each line is parsed, but only the wrong ones and the help are run too; running the others would
// read inputs and write folders that the test does not set up.
TEST(CommandLine, ParsesOptionsAndRejectsWrongArguments)
{
    using importer::Command;
    // The cases cover options before, between and after the two names, and values that merely
    // begin like a number: "12m" must be refused whole and not read as 12, and "nan" is refused
    // although number parsers commonly accept it.
    const ArgsCase cases[] = {
        {{"in.tif", "out"}, Command::IMPORT, ""},
        {{"--sea-level", "-3.5", "--waves", "w.png", "--ground", "g.png", "in.tif", "out"}, Command::IMPORT, ""},
        {{"in.tif", "--sea-level", "none", "out"}, Command::IMPORT, ""},
        {{"--check", "out"}, Command::CHECK, ""},
        {{"--help"}, Command::HELP, ""},
        {{"in.tif", "-h"}, Command::HELP, ""},
        {{}, Command::BAD, "INPUT and DIR are needed"},
        {{"in.tif"}, Command::BAD, "INPUT and DIR are needed"},
        {{"a", "b", "c"}, Command::BAD, "too many arguments"},
        {{"--sea-level"}, Command::BAD, "--sea-level needs a value"},
        {{"--sea-level", "sea", "a", "b"}, Command::BAD, "not 'sea'"},
        {{"--sea-level", "12m", "a", "b"}, Command::BAD, "not '12m'"},
        {{"--sea-level", "nan", "a", "b"}, Command::BAD, "not 'nan'"},
        {{"--bogus", "a", "b"}, Command::BAD, "unknown option --bogus"},
        {{"--check"}, Command::BAD, "--check takes one folder"},
        {{"--check", "a", "b"}, Command::BAD, "--check takes one folder"},
        {{"--check", "--waves", "w", "a"}, Command::BAD, "--check takes one folder"},
        {{"--repair", "out"}, Command::REPAIR, ""},
        {{"--repair", "a", "b"}, Command::BAD, "--repair takes one folder"},
        {{"a", "b", "--waves"}, Command::BAD, "--waves needs a value"},
    };
    for (const ArgsCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Command cmd = importer::parse_arguments(c.args);
        EXPECT_EQ(cmd.what, c.what) << cmd.problem;
        std::string out, err;
        if (c.what == Command::BAD) {
            EXPECT_NE(cmd.problem.find(c.problem), std::string::npos) << cmd.problem;
            // A usage error gives status 2, unlike the 1 of a check that finds problems. Output
            // stays empty, and the complaint goes to err with the synopsis after it.
            EXPECT_EQ(importer::run(cmd, out, err), 2);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "orvanel-import: " + cmd.problem + "\n" + importer::synopsis_text() + "see orvanel-import --help\n");
        } else if (c.what == Command::HELP) {
            EXPECT_EQ(importer::run(cmd, out, err), 0);
            EXPECT_EQ(out, importer::usage_text());
        }
    }
    // Each value is told apart by its text, so two options stored in each other's field would
    // show. It also proves that "-3.5" is taken as the value of --sea-level and not as an option.
    Command full = importer::parse_arguments({"--sea-level", "-3.5", "--waves", "w.png", "--ground", "g.png",
                                              "in.tif", "out"});
    EXPECT_EQ(full.import.sea, importer::ImportOptions::SEA_GIVEN);
    // Exact comparison is sound here, since -3.5 has an exact binary value.
    EXPECT_EQ(full.import.sea_level, -3.5);
    EXPECT_EQ(full.import.waves, "w.png");
    EXPECT_EQ(full.import.ground, "g.png");
    EXPECT_EQ(full.import.input, "in.tif");
    EXPECT_EQ(full.import.dir, "out");
    // With "none" the sea has a state of its own; it isn't a level of 0. The option stands between
    // the two names, which must still be found.
    EXPECT_EQ(importer::parse_arguments({"a", "--sea-level", "none", "b"}).import.sea, importer::ImportOptions::SEA_NONE);
    // the usage text says what becomes of a raster that is not square
    EXPECT_NE(importer::usage_text().find("not square is stretched to the square"), std::string::npos);
}

// ---- the command line ----

// main_of on these arguments (the program name first): its status, out and err
int main_on(std::vector<std::string> args, std::string& out, std::string& err)
{
    // args is the function's own copy. The name has to go in before the pointers are taken below,
    // because an insertion moves the strings and would leave the pointers dangling.
    args.insert(args.begin(), "orvanel-import");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    // C's argv ends with a null pointer. The count passed on comes from args, so it includes the
    // program's name but not this null.
    argv.push_back(nullptr);
    return importer::main_of((int)args.size(), argv.data(), out, err);
}

// --config and --formats belong to GDAL's general options, and main_of has to deal with them
// before its own parsing calls them unknown.
TEST(CommandLine, TakesGdalsGeneralOptionsAsGdalsOwnProgramsDo)
{
    std::string out, err;
    EXPECT_EQ(main_on({"--config"}, out, err), 2) << "a bad general option is a usage error";
    // The message starts with this program's name, followed by GDAL's own words about the option.
    EXPECT_EQ(err.rfind("orvanel-import: --config option given without", 0), 0u) << err;
    EXPECT_NE(err.find("see orvanel-import --help"), std::string::npos) << err;
    out.clear();
    EXPECT_EQ(main_on({"--formats"}, out, err), 0);
    // The list must hold formats that can be read as rasters: GTiff with its full line and
    // SRTMHGT, but not COG.
    EXPECT_NE(out.find("  GTiff -raster- (rw+vs): GeoTIFF\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("  COG "), std::string::npos) << "COG only writes";
    EXPECT_NE(out.find("  SRTMHGT "), std::string::npos);
}

}  // namespace
