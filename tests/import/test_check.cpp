// SPDX-License-Identifier: MIT
// test_check.cpp -- --check over good, malformed and old files, and a file given as the folder.
#include "image_files/bmp_file.h"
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

// little-endian field of n bytes at byte at
void put(std::vector<uint8_t>& b, int at, long v, int n)
{
    // The lowest byte goes first, and a negative v keeps its two's complement bits: -257 over 4
    // bytes is FF FE FF FF. The caller must have sized b to hold at + n bytes, as nothing here
    // grows it.
    for (int k = 0; k < n; k++)
        b[(size_t)at + k] = (uint8_t)(v >> (8 * k));
}

// a bitmap of side x side with bits per pixel, a header of info bytes and,
// up to 8 bits, a full colour table: the layouts image tools write
std::vector<uint8_t> bitmap(int side, int bits, int info = 40)
{
    // A bitmap row is padded to a multiple of 4 bytes: 257 pixels of 24 bits take 771 bytes, and
    // (771 + 3) & ~3 gives 772.
    long row = ((long)side * bits / 8 + 3) & ~3L;
    // The colour table has 4 bytes for each of the 2^bits colours, so 8 bits need 1,024 bytes;
    // deeper pixels have none.
    long table = bits <= 8 ? 4L << bits : 0;
    // The pixels follow the 14-byte file header, the info header and the table: 54 for plain
    // 24-bit, 1,078 for 8-bit.
    long offset = 14 + info + table;
    // The whole buffer starts as 0x40, then the part before the pixels is zeroed, so header fields
    // not set below, such as the compression at byte 30, read as 0.
    std::vector<uint8_t> b((size_t)(offset + row * side), 0x40);
    std::fill(b.begin(), b.begin() + offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put(b, 2, (long)b.size(), 4);
    put(b, 10, offset, 4);
    // This length field tells the header's kind: 40 for BMP3, 108 for BMP4, 124 for BMP5.
    put(b, 14, info, 4);
    put(b, 18, side, 4);
    // A positive height means the rows are stored bottom up; the top-down case overwrites this
    // field with -257.
    put(b, 22, side, 4);
    put(b, 26, 1, 2);
    put(b, 28, bits, 2);
    return b;
}

// A fresh copy for each call, so a case may resize or patch it freely. Its size is 54 + 257 rows
// of 772 bytes = 198,458, the figure the size cases count from: cut to 100,000 bytes it is 98,458
// short.
std::vector<uint8_t> good_height() { return sample::heightmap_bmp(); }

// one malformed file: its bytes (or a folder / nothing), what the report must say
struct CheckCase {
    const char* name;
    const char* file;
    // Called only for BYTES; the FOLDER and MISSING cases leave it null.
    std::function<std::vector<uint8_t>()> bytes;  // null: see kind
    enum { BYTES, FOLDER, MISSING } kind;
    std::vector<std::string> says;  // each in its own line, in order
};

// Each case breaks one file in an otherwise good folder and checks the wording, the exit status,
// and that checking leaves the folder as it was.
TEST(Check, NamesEachProblemInTheUsersTermsWithAFix)
{
    const CheckCase cases[] = {
        {"short", "heightmap.bmp", [] { auto b = good_height(); b.resize(100000); return b; }, CheckCase::BYTES,
         {"100,000 bytes, 98,458 short of the 198,458"}},
        {"long", "heightmap.bmp", [] { auto b = good_height(); b.resize(b.size() + 10); return b; },
         CheckCase::BYTES, {"198,468 bytes, 10 more than the 198,458"}},
        {"empty", "heightmap.bmp", [] { return std::vector<uint8_t>(); }, CheckCase::BYTES,
         {"empty (0 bytes); the program expects 257 x 257, 24-bit, 198,458 bytes"}},
        {"a header cut short", "heightmap.bmp", [] { auto b = good_height(); b.resize(30); return b; },
         CheckCase::BYTES, {"too short: 30 bytes, less than the 54-byte header"}},
        {"BMP4 header", "heightmap.bmp", [] { return bitmap(257, 24, 108); }, CheckCase::BYTES,
         {"heightmap.bmp: 108-byte header (BMP4); the program expects the 40-byte BMP3 header"}},
        {"BMP5 header", "heightmap.bmp", [] { return bitmap(257, 24, 124); }, CheckCase::BYTES,
         {"heightmap.bmp: 124-byte header (BMP5); the program expects the 40-byte BMP3 header, so the terrain "
          "would be shifted; write it with BMP3: or orvanel-import"}},
        {"8-bit palette", "heightmap.bmp", [] { return bitmap(257, 8); }, CheckCase::BYTES,
         {"8-bit pixels with a colour table"}},
        {"32-bit", "heightmap.bmp", [] { return bitmap(257, 32); }, CheckCase::BYTES, {"32-bit pixels (with alpha)"}},
        {"wrong size", "heightmap.bmp", [] { return bitmap(256, 24); }, CheckCase::BYTES,
         {"256 pixels wide; the program expects 257", "256 pixels tall"}},
        {"top down", "heightmap.bmp", [] { auto b = good_height(); put(b, 22, -257, 4); return b; },
         CheckCase::BYTES, {"stored top down (height -257); the program would show it mirrored"}},
        {"run-length compressed", "heightmap.bmp", [] { auto b = bitmap(257, 8); put(b, 30, 1, 4); return b; },
         CheckCase::BYTES, {"8-bit pixels", "run-length compressed (RLE8)"}},
        {"two planes", "heightmap.bmp", [] { auto b = good_height(); put(b, 26, 2, 2); return b; },
         CheckCase::BYTES, {"2 colour planes"}},
        {"pixels after a gap", "heightmap.bmp", [] { auto b = good_height(); put(b, 10, 60, 4); return b; },
         CheckCase::BYTES, {"pixels start at byte 60, not 54"}},
        {"a PNG", "heightmap.bmp",
         [] { return std::vector<uint8_t>({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}); },
         CheckCase::BYTES, {"a PNG image (it does not start with BM)"}},
        {"a folder", "heightmap.bmp", nullptr, CheckCase::FOLDER, {"heightmap.bmp: is a folder"}},
        {"missing", "heightmap.bmp", nullptr, CheckCase::MISSING,
         {"heightmap.bmp: missing; the program would go without terrain (sky and water only); make it with "
          "orvanel-import INPUT DIR"}},
        {"a height field as waves", "waves.bmp", [] { return good_height(); }, CheckCase::BYTES,
         {"257 pixels wide; the program expects 128",
          "257 pixels tall; the program expects 128; resize it to 128 x 128 or make it with orvanel-import --waves IMAGE "
          "INPUT DIR"}},
        {"ground with a BMP5 header", "ground.bmp", [] { return bitmap(128, 24, 124); }, CheckCase::BYTES,
         {"ground.bmp: 124-byte header (BMP5); the program expects the 40-byte BMP3 header, so the texture would "
          "be shifted; write it with BMP3: or orvanel-import --ground IMAGE INPUT DIR"}},
        {"missing ground", "ground.bmp", nullptr, CheckCase::MISSING, {"ground.bmp: missing"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fixture::temp_dir();
        // The three sample files are good, so after one is replaced each reported line has to be
        // about that one.
        ASSERT_TRUE(sample::write_sample_files(dir));
        std::string path = dir + "/" + c.file;
        // The good file goes first: MISSING needs nothing more, and mkdir for FOLDER would fail on
        // a name already in use.
        unlink(path.c_str());
        if (c.kind == CheckCase::BYTES)
            fixture::write_bytes(path, c.bytes());
        else if (c.kind == CheckCase::FOLDER)
            mkdir(path.c_str(), 0755);
        auto before = fixture::snapshot(dir);

        std::vector<std::string> lines = importer::check_folder(dir);
        ASSERT_GE(lines.size(), 1u);
        for (const std::string& line : lines) {
            // rfind with position 0 matches at the start only, so this is a test for the prefix
            // "file: ".
            EXPECT_EQ(line.rfind(std::string(c.file) + ": ", 0), 0u) << "only the broken file: " << line;
            // The word "with" stands in each suggested remedy, as in "make it with" or "write it
            // with", and so serves as the mark of one.
            EXPECT_NE(line.find(" with "), std::string::npos) << "a fix: " << line;
        }
        // next moves forward only. The wrong-size case expects the width in one line and the
        // height in a later one; a single line holding both would not satisfy it.
        size_t next = 0;  // each expected text in a line of its own, in order
        for (const std::string& want : c.says) {
            while (next < lines.size() && lines[next].find(want) == std::string::npos)
                next++;
            EXPECT_LT(next, lines.size()) << "no line says \"" << want << "\"; got:\n"
                                          << testing::PrintToString(lines);
            // Steps past the line just matched, so it can't serve the next text too. After a
            // failed search next goes beyond the end, where the loop's bound still stops it from
            // reading lines.
            next++;
        }
        // a header problem explains a wrong size, so one problem gives one line
        if (c.says.size() == 1) {
            // For instance, a BMP5 header makes the file longer than 198,458 bytes, yet the size
            // must not be reported as a second problem.
            EXPECT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        }

        importer::Command cmd;
        cmd.what = importer::Command::CHECK;
        cmd.folder = dir;
        std::string out, err;
        // The same folder through the command: status 1 for problems found, and one printed line
        // for each entry check_folder returned.
        EXPECT_EQ(importer::run(cmd, out, err), 1);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), (long)lines.size());
        EXPECT_TRUE(fixture::snapshot(dir) == before) << "--check changed the folder";
        fixture::remove_tree(dir);
    }
}

// The opposite of the broken cases: a folder that fits gives no lines and status 0, and the
// command still says so in one sentence.
TEST(Check, PassesTheFilesTheProgramReads)
{
    std::string dir = fixture::temp_dir();
    ASSERT_TRUE(sample::write_sample_files(dir));
    EXPECT_TRUE(importer::check_folder(dir).empty());
    importer::Command cmd;
    cmd.what = importer::Command::CHECK;
    cmd.folder = dir;
    std::string out, err;
    EXPECT_EQ(importer::run(cmd, out, err), 0);
    EXPECT_EQ(out, dir + ": heightmap.bmp, waves.bmp and ground.bmp fit the layout the program reads\n");
    // any 24-bit bitmap of the right size from our writer fits, whatever its pixels
    fixture::write_bytes(dir + "/waves.bmp", bmp::file(128, 128, [](int x, int y) { return (uint32_t)(x * y); }));
    EXPECT_TRUE(importer::check_folder(dir).empty());
    // a folder that is not there is one problem
    cmd.folder = dir + "/none";
    // Emptied so that the exact comparison below sees this run's text alone.
    out.clear();
    EXPECT_EQ(importer::run(cmd, out, err), 1);
    EXPECT_EQ(out, dir + "/none: no such folder; make the files with orvanel-import INPUT " + dir + "/none\n");
    fixture::remove_tree(dir);
}

TEST(Check, NamesAnOldHeaderOnceAndAFileGivenAsTheFolder)
{
    std::string dir = fixture::temp_dir();
    ASSERT_TRUE(sample::write_sample_files(dir));
    // The header is written by a real image tool, as the bitmap helper above lays out its size
    // fields for the 40-byte family and can't make a 12-byte one.
    std::string cmd = "convert -size 128x128 xc:gray -type TrueColor BMP2:" + dir + "/ground.bmp 2>/dev/null";
    // A nonzero status also covers a shell that finds no convert. The folder is removed first
    // because GTEST_SKIP leaves the test at once.
    if (std::system(cmd.c_str()) != 0) {
        fixture::remove_tree(dir);
        GTEST_SKIP() << "ImageMagick's convert is not at hand";
    }
    std::vector<std::string> lines = importer::check_folder(dir);
    // Asserted, not just expected, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("ground.bmp: 12-byte header (OS/2, BMP2); the program expects the 40-byte", 0), 0u)
        << lines[0];

    importer::Command check;
    check.what = importer::Command::CHECK;
    // The path exists but is a file, which has to be told apart from a folder that is not there:
    // the message differs, the status is 1 in both.
    check.folder = dir + "/ground.bmp";
    std::string out, err;
    EXPECT_EQ(importer::run(check, out, err), 1);
    EXPECT_EQ(out, dir + "/ground.bmp: not a folder; give the folder that holds the three files\n");
    fixture::remove_tree(dir);
}

}  // namespace
