// SPDX-License-Identifier: MIT
// test_folder.cpp -- the folder writer: one import at a time, all files or none, what a killed import left mended.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/cli/summary.h"
#include "importer/core/folder.h"
#include "importer/core/journal.h"
#include "importer/core/mapping.h"
#include "importer/core/records.h"
#include "importer/gdal/import.h"
#include "importer/gdal/raster.h"
#include "sample/sample_terrain.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using importer::ImportOptions;
using importer::ImportResult;

namespace {

// a folder per test, with the import's target below it
using FolderWriter = fixture::ImportFolderTest;

// Plays the first import by hand with a held lock, starts a real import on a thread, and checks
// that it says so once, writes nothing meanwhile and finishes after the release.
TEST_F(FolderWriter, AnImportWaitsForTheOneHoldingTheFolder)
{
    fixture::Raster ras;
    ras.width = ras.height = 30;
    ras.value = [](int y, int x) { return x + y; };
    std::string input = write("small.tif", ras);
    // The folder has to exist before the lock file can be created in it.
    mkdir(out.c_str(), 0755);
    std::string lock = out + "/" + importer::LOCK_FILE_NAME;
    int held = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, not to the process, so a second open of
    // the same file on another thread of this test still conflicts with it.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::vector<std::string> said;
    // The thread uses input, out and said by reference. They are declared before the future, and
    // the destructor of a std::async future waits for its thread, so they outlive it even when an
    // ASSERT returns early.
    auto second = std::async(std::launch::async, [&] {
        ImportOptions o;
        o.input = input;
        o.dir = out;
        o.report.notice = [](const std::string& line, void* to) {
            static_cast<std::vector<std::string>*>(to)->push_back(line);
        };
        // Must point to the type the callback above casts back to, since it passes through a void
        // pointer.
        o.report.data = &said;
        ImportResult r;
        std::string error;
        return importer::import_terrain(o, r, error);
    });
    // A thread that is slow to start also times out here, so a loaded machine cannot make this
    // check fail wrongly.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout)
        << "it wrote while the folder was held";
    EXPECT_FALSE(fixture::read_bytes(out + "/heightmap.bmp").size()) << "a file written while the folder was held";
    // let go as an import does: the lock file removed first
    unlink(lock.c_str());
    // Closing the only descriptor drops the lock. With the unlink after it, the waiter could take
    // the lock first and then lose its file's name.
    close(held);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    // Reading said without a mutex is fine only after get(), when the thread has finished.
    // Comparing the whole vector also catches a notice repeated while waiting.
    EXPECT_EQ(said, std::vector<std::string>{"another import is writing into " + out + "; waiting for it"});
    EXPECT_TRUE(importer::check_folder(out).empty());
    struct stat st;
    EXPECT_NE(lstat(lock.c_str(), &st), 0) << "the lock file stays behind";
}

// Puts leftover temporaries, lookalike names and a dangling link in the folder, then compares the
// exact listing after one import.
TEST_F(FolderWriter, RemovesWhatAKilledImportLeftAndCountsADanglingLinkAsMissing)
{
    fixture::Raster ras;
    ras.width = ras.height = 30;
    ras.value = [](int y, int x) { return x * y; };
    std::string input = write("small.tif", ras);
    mkdir(out.c_str(), 0755);
    // A temporary is a dot, the output name, a dot and six letters or digits, as in
    // .waves.bmp.zzzzzz.
    for (const char* stale : {".heightmap.bmp.Ab12Cd", ".waves.bmp.zzzzzz", ".ground.bmp.000000"})
        fixture::write_bytes(out + "/" + stale, {'o', 'l', 'd'});
    // Near misses that must survive: bak has three characters, toolong1 has eight, and old-v2 has
    // six but one is a hyphen.
    for (const char* other : {".heightmap.bmp.bak", "notes.txt", ".heightmap.bmp.toolong1", ".heightmap.bmp.old-v2"})
        fixture::write_bytes(out + "/" + other, {'m', 'i', 'n', 'e'});
    ASSERT_EQ(symlink("/nonexistent/waves.bmp", (out + "/waves.bmp").c_str()), 0);
    // An ASSERT, because the next line indexes the first message.
    ASSERT_EQ(importer::check_file(out, "waves.bmp").size(), 1u);
    EXPECT_NE(importer::check_file(out, "waves.bmp")[0].find("missing"), std::string::npos);

    ImportResult r = import(input);
    std::map<std::string, std::string> now = fixture::snapshot(out);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : now)
        names.push_back(name);
    // The map yields names in byte order, so the dot files come first. An exact list also proves
    // that no lock file, journal or new temporary remains.
    EXPECT_EQ(names, (std::vector<std::string>{".heightmap.bmp.bak", ".heightmap.bmp.old-v2", ".heightmap.bmp.toolong1", "ground.bmp",
                                               "heightmap.bmp", "notes.txt", "waves.bmp"}));
    EXPECT_EQ(fixture::read_bytes(out + "/waves.bmp"), sample::waves_bmp()) << "the dangling link gets the sample";
    EXPECT_EQ(r.written, (std::vector<std::string>{"heightmap.bmp", "waves.bmp", "ground.bmp"}));
    EXPECT_TRUE(importer::check_folder(out).empty());
}

// Makes the second of two files fail and compares the whole tree before and after.
TEST_F(FolderWriter, WritesAllFilesOrNone)
{
    for (bool old_files : {false, true}) {
        SCOPED_TRACE(old_files ? "over old files" : "into a new folder");
        // Neither new nor deeper exists yet, so undoing the write has to take away both folder
        // levels.
        std::string dir = root + (old_files ? "/old" : "/new/deeper");
        if (old_files) {
            mkdir(dir.c_str(), 0755);
            fixture::write_bytes(dir + "/heightmap.bmp", {'o', 'l', 'd'});
        }
        // Taken of root rather than dir, so parent folders created on the way count as changes
        // too.
        auto before = fixture::snapshot(root);
        // The good file comes first, so there is something to undo when the second fails for want
        // of its subfolder.
        importer::FileList files = {{"heightmap.bmp", sample::heightmap_bmp()},
                                    {"no-such-folder/waves.bmp", sample::waves_bmp()}};
        std::string error;
        EXPECT_FALSE(importer::write_files(dir, files, importer::Report(), error));
        EXPECT_NE(error.find("no-such-folder/waves.bmp: cannot write"), std::string::npos) << error;
        EXPECT_TRUE(fixture::snapshot(root) == before) << "a file or folder changed";
    }
}

TEST_F(FolderWriter, CompletesAnImportCutShortAndRemovesTheTemporariesItsJournalNames)
{
    // a folder as a kill between two renames leaves it: the new height field in place, the new textures in
    // their temporaries, the old ones still there, and the journal placing; a credit file only some imports write
    // rides along
    mkdir(out.c_str(), 0755);
    fixture::write_bytes(out + "/heightmap.bmp", sample::heightmap_bmp());
    fixture::write_bytes(out + "/waves.bmp", {'o', 'l', 'd'});
    fixture::write_bytes(out + "/ground.bmp", {'o', 'l', 'd'});
    fixture::write_bytes(out + "/.waves.bmp.Aa11Bb", sample::waves_bmp());
    fixture::write_bytes(out + "/.ground.bmp.Cc22Dd", sample::ground_bmp());
    fixture::write_bytes(out + "/.credit.txt.Ee33Ff", {'c'});
    importer::Journal j;
    j.placing = true;
    // Each pair is the final name and its temporary. The one for heightmap.bmp is not on disk
    // because its rename is already done, and the repair has to accept that.
    j.files = {{"heightmap.bmp", ".heightmap.bmp.Gg44Hh"},
               {"waves.bmp", ".waves.bmp.Aa11Bb"},
               {"ground.bmp", ".ground.bmp.Cc22Dd"},
               {"credit.txt", ".credit.txt.Ee33Ff"}};
    std::string text = importer::journal_text(j);
    fixture::write_bytes(out + "/" + importer::JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<std::string> told = importer::check_folder(out);
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told[0].find("cut short"), std::string::npos) << told[0];
    std::string error;
    ASSERT_TRUE(importer::repair_folder(out, importer::Report(), error)) << error;
    EXPECT_EQ(fixture::read_bytes(out + "/waves.bmp"), sample::waves_bmp());
    EXPECT_EQ(fixture::read_bytes(out + "/ground.bmp"), sample::ground_bmp());
    EXPECT_EQ(fixture::read_bytes(out + "/credit.txt"), std::vector<uint8_t>{'c'});
    EXPECT_TRUE(importer::check_folder(out).empty());

    // one cut short while still writing: the old files stand, and the next import removes what its journal names
    j.placing = false;
    for (auto& f : j.files)
        f.second.clear();
    text = importer::journal_text(j);
    fixture::write_bytes(out + "/" + importer::JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()));
    // This import does not write credit.txt itself, so only the journal's entry ties this
    // temporary to the importer.
    fixture::write_bytes(out + "/.credit.txt.Ii55Jj", {'x'});
    EXPECT_TRUE(importer::check_folder(out).empty()) << "the old files were never touched";
    fixture::Raster ras;
    ras.width = ras.height = 30;
    ras.value = [](int y, int x) { return x * y; };
    import(write("small.tif", ras));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : fixture::snapshot(out))
        names.push_back(name);
    // The credit.txt placed by the repair stays, while its stray temporary and the journal are
    // gone.
    EXPECT_EQ(names, (std::vector<std::string>{"credit.txt", "ground.bmp", "heightmap.bmp", "waves.bmp"}));
}

}  // namespace
