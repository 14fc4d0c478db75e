// SPDX-License-Identifier: MIT
// test_folder_lock.cpp -- what an import decides under the folder's lock (textures, a stale credit), the journal never taken for absent, --check beside a running import, --repair's status.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/cli/summary.h"
#include "importer/core/folder.h"
#include "importer/core/journal.h"
#include "importer/gdal/import.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using importer::ImportOptions;
using importer::ImportResult;

namespace {

// is path there?
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// a small coast to import
struct FolderLockTest : fixture::ImportFolderTest {
    std::string input;
    void SetUp() override
    {
        fixture::Raster r;
        r.width = r.height = 40;
        r.value = [](int y, int x) { return x * 10 + y - 50; };
        input = write("coast.tif", r);
    }
    // the import of input into out with o's images; false with error
    bool run_import(ImportOptions o, ImportResult& r, std::string& error)
    {
        o.input = input;
        o.dir = out;
        return importer::import_terrain(o, r, error);
    }
};

// a notice callback that counts the waits for the lock
void count_waits(const std::string& line, void* data)
{
    if (line.find("waiting for it") != std::string::npos)
        static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// An import without --waves that waits for the lock keeps the waves.bmp
// the import before it wrote, and does not put our sample over it: the
// textures are planned from the folder as it is once the lock is had.
TEST_F(FolderLockTest, AWaitingImportPlansItsTexturesFromTheFolderAsTheLockFindsIt)
{
    ImportResult first, second;
    std::string error;
    ASSERT_TRUE(run_import(ImportOptions(), first, error)) << error;
    ASSERT_EQ(unlink((out + "/waves.bmp").c_str()), 0);  // as if a first import had none yet
    std::string lock_path = out + "/" + importer::LOCK_FILE_NAME;
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::atomic<int> waits{0};
    ImportOptions o;
    o.report.notice = count_waits;
    o.report.data = &waits;
    auto waiting = std::async(std::launch::async, [&] { return run_import(o, second, error); });
    while (waits == 0 && waiting.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    // the import holding the lock writes its --waves image, then lets go as imports do
    std::vector<uint8_t> theirs = fixture::read_bytes(out + "/ground.bmp");
    fixture::write_bytes(out + "/waves.bmp", theirs);
    unlink(lock_path.c_str());
    close(lock);
    ASSERT_TRUE(waiting.get()) << error;
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(fixture::read_bytes(out + "/waves.bmp"), theirs) << "the waiting import put its sample over it";
    EXPECT_EQ(second.kept, std::vector<std::string>({"waves.bmp", "ground.bmp"}));
    EXPECT_TRUE(second.sampled.empty());
}

// Our CREDIT.txt follows the heights: a raster import over a place's folder
// removes it (and says so); a CREDIT.txt of the user's own stays.
TEST_F(FolderLockTest, ARasterImportRemovesOurCreditOfAPlaceButNotTheUsers)
{
    struct Case {
        const char* what;
        std::string text;
        bool removed;
    };
    const Case cases[] = {
        {"ours", "The heights of heightmap.bmp were cut from glo30: Copernicus...\n\nCredit: x\n", true},
        {"the user's", "Photographs by my aunt.\n", false},
        {"ours cut short", "The heights of", false},
    };
    for (const Case& c : cases) {
        fixture::remove_tree(out);
        mkdir(out.c_str(), 0777);
        fixture::write_bytes(out + "/CREDIT.txt", std::vector<uint8_t>(c.text.begin(), c.text.end()));
        ImportResult r;
        std::string error;
        ASSERT_TRUE(run_import(ImportOptions(), r, error)) << c.what << ": " << error;
        EXPECT_EQ(exists(out + "/CREDIT.txt"), !c.removed) << c.what;
        std::string said = importer::summary(r);
        EXPECT_EQ(said.find("removed    " + out + "/CREDIT.txt") != std::string::npos, c.removed) << said;
        EXPECT_TRUE(importer::check_folder(out).empty()) << c.what;
    }
}

// a removal journalled with the renames is completed by --repair as they are
TEST_F(FolderLockTest, ARemovalCutShortIsCompletedWithTheRenames)
{
    ImportResult r;
    std::string error;
    ASSERT_TRUE(run_import(ImportOptions(), r, error)) << error;
    std::vector<uint8_t> next = fixture::read_bytes(out + "/ground.bmp");
    fixture::write_bytes(out + "/.heightmap.bmp.Kx3P9q", fixture::read_bytes(out + "/heightmap.bmp"));
    fixture::write_bytes(out + "/CREDIT.txt", {'c'});
    importer::Journal j;
    j.placing = true;
    j.files = {{"heightmap.bmp", ".heightmap.bmp.Kx3P9q"}, {"CREDIT.txt", importer::JOURNAL_REMOVED}};
    std::string text = importer::journal_text(j);
    fixture::write_bytes(out + "/" + importer::JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_FALSE(importer::check_folder(out).empty()) << "a cut-short import passes the check";
    ASSERT_TRUE(importer::repair_folder(out, importer::Report(), error)) << error;
    EXPECT_FALSE(exists(out + "/CREDIT.txt"));
    EXPECT_FALSE(exists(out + "/.heightmap.bmp.Kx3P9q"));
    EXPECT_FALSE(exists(out + "/" + importer::JOURNAL_FILE_NAME));
    EXPECT_TRUE(importer::check_folder(out).empty());
}

// Under each limit of open files, in a child process: the import either
// writes, or fails leaving the journal of the import a kill cut short for
// --repair; it never removes that journal without completing it.
TEST_F(FolderLockTest, AJournalThatCannotBeOpenedIsNeverTakenForAbsent)
{
    ImportResult r;
    std::string error;
    ASSERT_TRUE(run_import(ImportOptions(), r, error)) << error;
    std::vector<uint8_t> old_heights = fixture::read_bytes(out + "/heightmap.bmp");
    std::vector<uint8_t> new_heights = old_heights;
    new_heights.back() ^= 1;
    importer::Journal j;
    j.placing = true;
    j.files = {{"heightmap.bmp", ".heightmap.bmp.Kx3P9q"}};
    std::string text = importer::journal_text(j);
    std::string journal = out + "/" + importer::JOURNAL_FILE_NAME;
    std::string seen;
    for (rlim_t spare = 0; spare <= 6; spare++) {
        fixture::write_bytes(out + "/heightmap.bmp", old_heights);
        fixture::write_bytes(out + "/.heightmap.bmp.Kx3P9q", new_heights);
        fixture::write_bytes(journal, std::vector<uint8_t>(text.begin(), text.end()));
        pid_t pid = fork();
        if (pid == 0) {
            int open_now = dup(0);  // the lowest free descriptor: how many are open
            close(open_now);
            struct rlimit lim = {(rlim_t)open_now + spare, (rlim_t)open_now + spare};
            setrlimit(RLIMIT_NOFILE, &lim);
            std::string e;
            importer::FileList files = {{"waves.bmp", fixture::read_bytes(out + "/waves.bmp")}};
            _exit(importer::write_files(out, files, importer::Report(), e) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "spare " << spare << ": died";
        bool completed = fixture::read_bytes(out + "/heightmap.bmp") == new_heights;
        seen += std::to_string(WEXITSTATUS(status));
        if (exists(journal))
            EXPECT_NE(WEXITSTATUS(status), 0) << "spare " << spare << ": done with the journal left";
        else
            EXPECT_TRUE(completed) << "spare " << spare << ": the journal went and the import it told of is lost";
    }
    EXPECT_EQ(seen.front(), '1') << seen;
    EXPECT_EQ(seen.back(), '0') << seen;
}

// a journal there but unreadable (here a folder in its place) stops the import and is told by --check, never removed
TEST_F(FolderLockTest, AnUnreadableJournalStopsTheImportAndIsTold)
{
    ImportResult r;
    std::string error;
    ASSERT_TRUE(run_import(ImportOptions(), r, error)) << error;
    std::string journal = out + "/" + importer::JOURNAL_FILE_NAME;
    ASSERT_EQ(mkdir(journal.c_str(), 0777), 0);
    auto before = fixture::snapshot(out);
    EXPECT_FALSE(run_import(ImportOptions(), r, error));
    EXPECT_NE(error.find("cannot read the journal of an earlier import"), std::string::npos) << error;
    EXPECT_EQ(fixture::snapshot(out), before);
    std::vector<std::string> told = importer::check_folder(out);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("whether an import was cut short is not known"), std::string::npos) << told[0];
}

// --check beside a running import says so, and not that an import was cut short
TEST_F(FolderLockTest, CheckTellsAnImportRunningFromOneCutShort)
{
    ImportResult r;
    std::string error;
    ASSERT_TRUE(run_import(ImportOptions(), r, error)) << error;
    importer::Journal j;
    j.placing = true;
    std::string text = importer::journal_text(j);
    fixture::write_bytes(out + "/" + importer::JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()));
    int lock = open((out + "/" + importer::LOCK_FILE_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::vector<std::string> running = importer::check_folder(out);
    close(lock);
    std::vector<std::string> cut_short = importer::check_folder(out);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0].find("an import is writing into it now"), std::string::npos) << running[0];
    ASSERT_EQ(cut_short.size(), 1u);
    EXPECT_NE(cut_short[0].find("cut short"), std::string::npos) << cut_short[0];
}

// --repair's status is the check's after it: 1 when a file does not fit
TEST_F(FolderLockTest, RepairFailsWhenTheCheckAfterItFindsProblems)
{
    ImportResult r;
    std::string error;
    ASSERT_TRUE(run_import(ImportOptions(), r, error)) << error;
    importer::Command repair;
    repair.what = importer::Command::REPAIR;
    repair.folder = out;
    std::string said, err;
    EXPECT_EQ(importer::run(repair, said, err), 0) << said << err;
    std::vector<uint8_t> bad = fixture::read_bytes(out + "/waves.bmp");
    bad.resize(bad.size() / 2);
    fixture::write_bytes(out + "/waves.bmp", bad);
    said.clear();
    EXPECT_EQ(importer::run(repair, said, err), 1) << said << err;
    EXPECT_NE(said.find("waves.bmp"), std::string::npos) << said;
}

}  // namespace
