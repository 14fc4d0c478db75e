// SPDX-License-Identifier: MIT
// test_checker.cpp -- orvanel-check's command line: the folder given or the working directory, --help, --version, usage errors.
#include "sample/sample_terrain.h"
#include "importer/check/check.h"
#include "importer/check/check_command.h"
#include "orvanel_version.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// a sample folder and, beside it, the same with heightmap.bmp cut short; removed with the object
struct Folders {
    // Members are initialised in declaration order, so root must stay above good and broken, which
    // are built from it.
    std::string root = support::make_temp_dir();
    std::string good = root + "/good", broken = root + "/broken";
    Folders()
    {
        fs::create_directory(good);
        fs::create_directory(broken);
        sample::write_sample_files(good);
        sample::write_sample_files(broken);
        // The file still exists but holds only its first 1000 bytes, so the check fails on its
        // content and not on a missing file.
        fs::resize_file(broken + "/heightmap.bmp", 1000);
    }
    ~Folders() { fs::remove_all(root); }
};

TEST(Checker, ReportsTheFolderGivenOrTheWorkingDirectoryAndRefusesWrongArguments)
{
    Folders f;
    const std::string fit = ": heightmap.bmp, waves.bmp and ground.bmp fit the layout the program reads\n";
    std::string broken_report;
    // The expected text is joined from check_folder's own lines, so the table ties run_checker's
    // output to that function without fixing the wording here.
    for (const std::string& line : importer::check_folder(f.broken))
        broken_report += line + "\n";
    // rfind with position 0 acts as a starts-with test; it also stops an empty report from passing
    // as the expected output.
    ASSERT_EQ(broken_report.rfind("heightmap.bmp: ", 0), 0u) << broken_report;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // exactly, or its first line when it ends in "..."
        std::string err;  // its first line
    };
    // Status 0 covers a fitting folder, help and version, 1 a folder that fails the check, and 2 a
    // usage error. The -h row shows that help wins even after a broken folder.
    const std::vector<Case> cases = {
        {{}, 0, f.good + fit, ""},  // the working directory, named in full
        {{f.good}, 0, f.good + fit, ""},
        {{f.broken}, 1, broken_report, ""},
        {{f.root + "/none"}, 1, f.root + "/none: no such folder; make the files with orvanel-import INPUT " + f.root + "/none\n", ""},
        {{f.good + "/waves.bmp"}, 1, f.good + "/waves.bmp: not a folder; give the folder that holds the three files\n", ""},
        {{"--help"}, 0, "usage: orvanel-check [DIR]...", ""},
        {{f.broken, "-h"}, 0, "usage: orvanel-check [DIR]...", ""},
        {{"--version"}, 0, "orvanel-check " ORVANEL_VERSION "\n", ""},
        {{f.good, f.broken}, 2, "", "orvanel-check: one folder at most: " + f.good + " and " + f.broken},
        {{"--sea-level", f.good}, 2, "", "orvanel-check: unknown option --sea-level"},
    };
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    // The row without arguments depends on this directory. Checks inside the loop are EXPECT,
    // which does not return, so the chdir back is still reached after a mismatch.
    ASSERT_EQ(chdir(f.good.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.args.size() << " arguments" << (c.args.empty() ? "" : ", " + c.args[0]));
        std::string out, err;
        EXPECT_EQ(importer::run_checker(c.args, out, err), c.status);
        // The size test comes first because size() - 3 would wrap around for the empty out of the
        // usage rows and make compare throw.
        const bool prefix = c.out.size() > 3 && c.out.compare(c.out.size() - 3, 3, "...") == 0;
        if (prefix) {
            // The 29 characters of "usage: orvanel-check [DIR]..." lose their last 3, leaving 26
            // to equal the whole first line.
            EXPECT_EQ(out.substr(0, out.find('\n')), c.out.substr(0, c.out.size() - 3));
        } else {
            EXPECT_EQ(out, c.out);
        }
        EXPECT_EQ(err.substr(0, err.find('\n')), c.err);
        if (c.status == 2) {
            // The leading newline requires the usage line to come after the error message, not in
            // place of it.
            EXPECT_NE(err.find("\nusage: orvanel-check [DIR]\n"), std::string::npos) << err;
        }
    }
    // Leave the good folder before f is destroyed, since its destructor deletes that directory.
    EXPECT_EQ(chdir(old), 0);
}

}  // namespace
