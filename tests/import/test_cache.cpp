// SPDX-License-Identifier: MIT
// test_cache.cpp -- kept cuts that never lie: flipped bits and cells without heights refetched, the key's parts, where the cache is, what the summary says of it.
#include "importer/cli/summary.h"
#include "importer/core/atomic_file.h"
#include "importer/gdal/cache.h"
#include "importer/gdal/import.h"
#include "tests/import/fixtures.h"
#include "tests/import/place_fixtures.h"

#include <gtest/gtest.h>

#include <cpl_vsi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using importer::ImportOptions;
using importer::ImportResult;
using place_fixture::TileServer;

namespace {

// the tiles every case reads, written once
std::string g_tiles;

// the Alps' degree tiles in the real names, below g_tiles/glo30
struct CacheEnvironment : ::testing::Environment {
    void SetUp() override
    {
        g_tiles = fixture::temp_dir();
        place_fixture::write_degree_tiles(g_tiles + "/glo30", "10", 46, 47, 7, 8);
    }
    void TearDown() override { fixture::remove_tree(g_tiles); }
};
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new CacheEnvironment);

// is path there?
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// a folder per test with its own cache and home, and a server of the tiles
struct CacheTest : fixture::ImportFolderTest {
    TileServer server;
    std::string cache = root + "/cache";
    std::string home = root + "/home";

    void SetUp() override
    {
        mkdir(home.c_str(), 0777);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        VSICurlClearCache();
        ASSERT_TRUE(server.start(g_tiles, root)) << "the tile server did not start";
    }

    // --center lat,lon --size size from the server
    importer::PlaceRequest ask(double lat, double lon, double size)
    {
        importer::PlaceRequest p;
        p.wanted = true;
        p.lat = lat;
        p.lon = lon;
        p.size = size;
        p.source = "glo30";
        p.base_url = server.url() + "glo30/";
        return p;
    }

    // the whole import of a place into out
    bool import_place(const importer::PlaceRequest& p, ImportResult& r, std::string& error)
    {
        ImportOptions o;
        o.place = p;
        o.dir = out;
        VSICurlClearCache();  // a refetch reaches the server, not GDAL's memory of it
        return importer::import_terrain(o, r, error);
    }
};

// ---- a kept cut is taken only when every byte is as it was written ----------------------------------------

// one flip: at a share of the file (0 the first byte, 1 the last) or at the key's text, of these bits
struct Flip {
    const char* where;
    double at;           // share of the file, when key is false
    bool in_key;         // at the key's first letter instead
    unsigned char bits;  // xor'ed into the byte
};

// any flip of a bit or a byte, in the header, the key, the cells or the checksum, is fetched again and never drawn
TEST_F(CacheTest, FlippedBitsAnywhereInAKeptCutAreFetchedAgain)
{
    importer::PlaceRequest p = ask(46.5, 7.5, 20000);
    ImportResult first;
    std::string error;
    ASSERT_TRUE(import_place(p, first, error)) << error;
    ASSERT_TRUE(first.cut.kept) << first.cut.not_kept;
    const std::vector<uint8_t> good = fixture::read_bytes(first.cut.cache_path);
    std::string text(good.begin(), good.end());
    size_t key_at = text.find("orvanel-cut ");
    ASSERT_NE(key_at, std::string::npos);
    const Flip flips[] = {
        {"the TIFF's magic", 0.0, false, 0x01},     {"the header", 0.0005, false, 0x80},
        {"the key", 0, true, 0x20},                 {"the first cells", 0.1, false, 0x01},
        {"a cell's exponent", 0.5, false, 0x40},    {"a whole byte of the cells", 0.75, false, 0xff},
        {"the last cells", 0.92, false, 0x04},      {"the checksum", 0.995, false, 0x01},
        {"the file's last byte", 1.0, false, 0x01},
    };
    for (const Flip& f : flips) {
        std::vector<uint8_t> bad = good;
        size_t at = f.in_key ? key_at : std::min(bad.size() - 1, (size_t)(f.at * (double)bad.size()));
        bad[at] ^= f.bits;
        fixture::write_bytes(first.cut.cache_path, bad);
        size_t before = server.requests().size();
        ImportResult again;
        ASSERT_TRUE(import_place(p, again, error)) << f.where << ": " << error;
        EXPECT_FALSE(again.cut.from_cache) << f.where << ": a damaged cut was taken";
        EXPECT_GT(server.requests().size(), before) << f.where;
        EXPECT_EQ(again.heights, first.heights) << f.where;
        EXPECT_NE(again.cut.cache_damage, "") << f.where;
        EXPECT_NE(importer::summary(again).find("was not taken"), std::string::npos) << f.where;
        EXPECT_EQ(fixture::read_bytes(first.cut.cache_path), good) << f.where << ": not kept anew";
    }
    // a cut cut short, and offline: refused, not drawn
    fixture::write_bytes(first.cut.cache_path, std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
    server.stop();
    ImportResult offline;
    EXPECT_FALSE(import_place(p, offline, error));
}

// a kept cut whose checksum holds but whose cells are not all heights (NaN, infinite) is fetched again
TEST_F(CacheTest, KeptCellsWithoutHeightsAreFetchedAgain)
{
    importer::PlaceRequest p = ask(46.5, 7.5, 20000);
    ImportResult first;
    std::string error;
    ASSERT_TRUE(import_place(p, first, error)) << error;
    std::string key = importer::cache_key(p.source, p.base_url, p.lat, p.lon, p.size);
    importer::Grid field;
    importer::PlaceCut counts;
    std::string why;
    ASSERT_TRUE(importer::read_kept_cut(first.cut.cache_path, key, field, counts, why)) << why;
    double gt[6] = {-10000, 78.125, 0, 10000, 0, -78.125};
    for (float bad : {NAN, INFINITY}) {
        importer::Grid holed = field;
        holed.cells[(size_t)field.width * 128 + 128] = bad;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(importer::kept_cut_bytes(key, holed, first.cut, "", gt, bytes, error)) << error;
        fixture::write_bytes(first.cut.cache_path, bytes);
        ImportResult again;
        ASSERT_TRUE(import_place(p, again, error)) << error;
        EXPECT_FALSE(again.cut.from_cache) << bad << " taken from the cache";
        EXPECT_EQ(again.heights, first.heights);
        EXPECT_NE(again.cut.cache_damage.find("without a height"), std::string::npos) << again.cut.cache_damage;
    }
}

// ---- what the key holds -----------------------------------------------------------------------------------

// cuts of one centre at two sizes are kept apart: the first is still there, offline, after the second
TEST_F(CacheTest, CutsOfOneCentreAtTwoSizesAreKeptApart)
{
    ImportResult wide, narrow, again;
    std::string error;
    ASSERT_TRUE(import_place(ask(46.5, 7.5, 20000), wide, error)) << error;
    ASSERT_TRUE(import_place(ask(46.5, 7.5, 10000), narrow, error)) << error;
    EXPECT_NE(wide.cut.cache_path, narrow.cut.cache_path);
    EXPECT_NE(wide.heights, narrow.heights);
    server.stop();
    ASSERT_TRUE(import_place(ask(46.5, 7.5, 20000), again, error)) << "offline: " << error;
    EXPECT_TRUE(again.cut.from_cache);
    EXPECT_EQ(again.heights, wide.heights);
}

// a relative --source folder is its absolute path in the key: run from two folders, two cuts
TEST_F(CacheTest, RelativeSourceFolderFromTwoFoldersIsTwoSources)
{
    std::string fine = root + "/fine", coarse = root + "/coarse";
    ASSERT_EQ(mkdir(fine.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(coarse.c_str(), 0777), 0);
    place_fixture::write_degree_tiles(fine + "/tiles", "10", 46, 46, 7, 7);
    place_fixture::write_degree_tiles(coarse + "/tiles", "10", 46, 46, 7, 7, 36);  // other heights
    char was[4096];
    ASSERT_NE(getcwd(was, sizeof was), nullptr);
    ImportResult from_fine, from_coarse;
    std::string error;
    importer::PlaceRequest p = ask(46.5, 7.5, 20000);
    p.base_url = "tiles/";
    ASSERT_EQ(chdir(fine.c_str()), 0);
    bool ok = import_place(p, from_fine, error);
    ASSERT_EQ(chdir(coarse.c_str()), 0);
    ok = ok && import_place(p, from_coarse, error);
    ASSERT_EQ(chdir(was), 0);
    ASSERT_TRUE(ok) << error;
    EXPECT_FALSE(from_coarse.cut.from_cache) << "the second folder's tiles were taken for the first's";
    EXPECT_NE(from_fine.cut.cache_path, from_coarse.cut.cache_path);
    EXPECT_NE(from_fine.heights, from_coarse.heights);
}

// ---- where the cache is, and what the summary says of it ---------------------------------------------------

// the environment a case runs in, where its cut is kept, and what the summary says
struct Where {
    const char* what;
    const char* xdg;   // XDG_CACHE_HOME below root; nullptr unset; "" empty
    const char* home;  // HOME below root, likewise
    bool use_cache;
    const char* kept_in;  // the folder below root the cut is kept in; nullptr: not kept
    const char* says;     // in the summary's "fetched" line
};

// XDG_CACHE_HOME first when absolute, then ~/.cache; no cache or no --no-cache said as it is; nothing made
// outside the cache
TEST_F(CacheTest, TheCacheIsWhereTheEnvironmentSaysAndTheSummaryTellsTheTruth)
{
    const Where cases[] = {
        {"XDG_CACHE_HOME", "/xdg", "/home", true, "/xdg/orvanel", "; kept for next time in "},
        {"XDG_CACHE_HOME made", "/new-xdg", "/home", true, "/new-xdg/orvanel", "; kept for next time in "},
        {"a relative XDG_CACHE_HOME is none", "xdg", "/home", true, "/home/.cache/orvanel", "; kept for next time"},
        {"HOME alone", nullptr, "/home", true, "/home/.cache/orvanel", "; kept for next time in "},
        {"--no-cache", "/xdg", "/home", false, nullptr, "; not kept (--no-cache)"},
        {"neither", nullptr, nullptr, true, nullptr, "; not kept (no cache folder: neither XDG_CACHE_HOME nor HOME"},
        {"a missing HOME is not made", nullptr, "/gone", true, nullptr, "/gone/.cache: cannot make the folder"},
        {"a file in the cache's place", "/file", "/home", true, nullptr, "/file: cannot make the folder: Not a directory"},
    };
    fixture::write_bytes(root + "/file", {'x'});
    for (const Where& w : cases) {
        for (auto [name, value] : {std::pair{"XDG_CACHE_HOME", w.xdg}, std::pair{"HOME", w.home}}) {
            std::string v = value && value[0] == '/' ? root + value : value ? value : "";
            value ? setenv(name, v.c_str(), 1) : unsetenv(name);
        }
        importer::PlaceRequest p = ask(46.5, 7.5, 20000);
        p.use_cache = w.use_cache;
        ImportResult r;
        std::string error;
        ASSERT_TRUE(import_place(p, r, error)) << w.what << ": " << error;
        std::string summary = importer::summary(r);
        EXPECT_NE(summary.find(w.says), std::string::npos) << w.what << ":\n" << summary;
        EXPECT_EQ(r.cut.kept, w.kept_in != nullptr) << w.what;
        if (w.kept_in) {
            EXPECT_EQ(r.cut.cache_path.rfind(root + w.kept_in + "/", 0), 0u) << w.what << ": " << r.cut.cache_path;
            EXPECT_TRUE(exists(r.cut.cache_path)) << w.what;
            fixture::remove_tree(root + w.kept_in);
        }
        EXPECT_FALSE(exists(root + "/gone")) << w.what << ": a missing home was made";
        EXPECT_FALSE(exists(root + "/xdg/orvanel") && !w.use_cache) << w.what;
    }
}

// a kill while a cut was being kept leaves a temporary in the cache; the next keeping removes it, not a live one
TEST_F(CacheTest, StaleTemporariesInTheCacheGoOnTheNextRunLiveOnesStay)
{
    ImportResult r;
    std::string error;
    importer::PlaceRequest p = ask(46.5, 7.5, 20000);
    ASSERT_TRUE(import_place(p, r, error)) << error;
    std::string dir = r.cut.cache_path.substr(0, r.cut.cache_path.rfind('/'));
    std::string name = r.cut.cache_path.substr(dir.size() + 1);
    std::string stale = dir + "/." + name + ".Ab12Cd";
    fixture::write_bytes(stale, {1, 2, 3});
    std::string live_temp;
    int live = -1;
    ASSERT_TRUE(importer::write_temporary(dir, "other.tif", {4, 5}, live_temp, live, error)) << error;
    p.size = 10000;  // another cut, so that one is kept
    ASSERT_TRUE(import_place(p, r, error)) << error;
    EXPECT_FALSE(exists(stale)) << "a killed import's temporary stayed";
    EXPECT_TRUE(exists(live_temp)) << "a live writer's temporary was taken";
    importer::close_temporary(live);
}

// ---- the summary's account of a cut ------------------------------------------------------------------------

// from the cache, kept, not kept, and the tiles' resolution: each said as it was
TEST(CacheSummary, SaysHowTheCutWasFetchedKeptAndRead)
{
    struct Case {
        const char* what;
        bool from_cache, kept;
        const char* not_kept;
        int reduction;
        const char* says;
        const char* never;
    };
    const Case cases[] = {
        {"kept", false, true, "", 1, "; kept for next time in /c/cut.tif", "not kept"},
        {"--no-cache", false, false, "--no-cache", 1, "; not kept (--no-cache)", "kept for next time"},
        {"a failure", false, false, "/c: cannot make the folder: Not a directory", 1,
         "; not kept (/c: cannot make the folder: Not a directory)", "kept for next time"},
        {"from the cache", true, false, "", 1, "nothing: the cut was kept by an earlier import", "not kept"},
        {"full resolution", false, true, "", 1, "one warp (average) of one mosaic of the tiles\n", "read at 1/"},
        {"overviews", false, true, "", 4, "read at 1/4 of their resolution (their overviews)", "read at 1/1"},
    };
    for (const Case& c : cases) {
        ImportResult r;
        r.cut.done = true;
        r.cut.source = "glo30";
        r.cut.resampling = "average";
        r.cut.cache_path = "/c/cut.tif";
        r.cut.from_cache = c.from_cache;
        r.cut.kept = c.kept;
        r.cut.not_kept = c.not_kept;
        r.cut.reduction = c.reduction;
        std::string s = importer::summary(r);
        EXPECT_NE(s.find(c.says), std::string::npos) << c.what << ":\n" << s;
        EXPECT_EQ(s.find(c.never), std::string::npos) << c.what << ":\n" << s;
    }
}

}  // namespace
