// SPDX-License-Identifier: MIT
// test_names.cpp -- --place NAME against a stand-in search service on 127.0.0.1: the cut of its first result, the requests, the kept answers, the failures.
#include "importer/cli/cli.h"
#include "importer/core/geocoding.h"
#include "tests/import/fixtures.h"
#include "tests/import/place_fixtures.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// the tiles round the stand-in's places in the Alps, written once
std::string g_tiles;

struct NamesEnvironment : ::testing::Environment {
    void SetUp() override
    {
        g_tiles = fixture::temp_dir();
        place_fixture::write_degree_tiles(g_tiles + "/glo30", "10", 46, 46, 7, 8);
    }
    void TearDown() override { fixture::remove_tree(g_tiles); }
};
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new NamesEnvironment);

// tests/http/search_server.py with extra arguments; stopped when it goes
struct SearchServer {
    pid_t pid = -1;
    int port = 0;
    std::string log;

    // start it, its log and port file in work; false when it does not come up
    bool start(const std::string& work, const std::vector<std::string>& extra = {})
    {
        std::string port_file = work + "/search.port";
        log = work + "/search.log";
        std::vector<std::string> args = {"--port-file", port_file, "--log", log};
        args.insert(args.end(), extra.begin(), extra.end());
        return place_fixture::start_http_server("search_server.py", args, port_file, pid, port);
    }
    // SIGTERM, and wait for it
    void stop() { place_fixture::stop_http_server(pid); }
    ~SearchServer() { stop(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    // the log's lines, each split at its tabs: method, path, User-Agent, status, time
    std::vector<std::vector<std::string>> requests() const
    {
        std::vector<std::vector<std::string>> lines;
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) {
            std::vector<std::string> fields;
            std::stringstream s(l);
            for (std::string f; std::getline(s, f, '\t');)
                fields.push_back(f);
            lines.push_back(fields);
        }
        return lines;
    }
};

// a folder per test with its own cache, a server of the tiles and one of the names
struct NamesTest : fixture::ImportFolderTest {
    place_fixture::TileServer tiles;
    SearchServer names;
    std::string cache = root + "/cache";

    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        unsetenv(place::GEOCODER_ENV);
        VSICurlClearCache();
        ASSERT_TRUE(tiles.start(g_tiles, root)) << "the tile server did not start";
    }

    // the command line's run of args: its exit status, standard output and error
    int run(const std::vector<std::string>& args, std::string& stdout_text, std::string& stderr_text)
    {
        stdout_text.clear();
        stderr_text.clear();
        importer::Command c = importer::parse_arguments(args);
        c.import.report.progress = [](double, const char*, void*) {};  // the terminal's progress is not under test
        return importer::run(c, stdout_text, stderr_text);
    }

    // --place name of the stand-in into dir, a 5 km square from the tile server
    std::vector<std::string> place_args(const std::string& name, const std::string& dir,
                                        std::vector<std::string> more = {})
    {
        std::vector<std::string> a = {"--place", name, "--geocoder", names.url(), "--size", "5km",
                                      "--source", "glo30=" + tiles.url() + "glo30/"};
        a.insert(a.end(), more.begin(), more.end());
        a.push_back(dir);
        return a;
    }
};

// the number of lines of text
int lines_of(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// a name gives the heightmap --center gives at its first result, with one request naming the program, and the names' credit
TEST_F(NamesTest, NameGivesTheCutOfItsFirstResultWithOneRequestAndTheCredit)
{
    ASSERT_TRUE(names.start(root));
    std::string o, e;
    ASSERT_EQ(run(place_args("Eiger", out), o, e), 0) << e;
    for (const char* want : {"found      Eiger, Grindelwald", "at 46.5775 N, 8.0053 E, taken: --center 46.5775,8.0053",
                             "--center 46.5501,7.9801", "--center 46.9421,7.4502", "search     asked ",
                             "place      46.5775 N, 8.0053 E", "© OpenStreetMap contributors"})
        EXPECT_NE(o.find(want), std::string::npos) << want << " in\n" << o;
    auto asked = names.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][1], "/search?q=Eiger&format=jsonv2&limit=5");
    EXPECT_EQ(asked[0][2].rfind("orvanel-import/0.1.0 (+", 0), 0u) << asked[0][2];
    std::vector<uint8_t> credit = fixture::read_bytes(out + "/CREDIT.txt");
    EXPECT_NE(std::string(credit.begin(), credit.end()).find("Credit: © OpenStreetMap contributors (ODbL 1.0)"),
              std::string::npos);

    std::string centre = root + "/centre";
    ASSERT_EQ(run({"--center", "46.5775,8.0053", "--size", "5km", "--source", "glo30=" + tiles.url() + "glo30/",
                   "--no-cache", centre},
                  o, e),
              0)
        << e;
    EXPECT_EQ(fixture::read_bytes(out + "/heightmap.bmp"), fixture::read_bytes(centre + "/heightmap.bmp"));
}

// the same name again asks nothing; another name waits its turn, a second after the last request; --no-cache asks again
TEST_F(NamesTest, SameNameAgainAsksNothingAndRequestsComeASecondApart)
{
    ASSERT_TRUE(names.start(root));
    std::string o, e;
    ASSERT_EQ(run(place_args("Eiger", out), o, e), 0) << e;
    std::string again = root + "/again";
    ASSERT_EQ(run(place_args("Eiger", again), o, e), 0) << e;
    EXPECT_NE(o.find("nothing asked: the answer was kept by an earlier search"), std::string::npos) << o;
    EXPECT_EQ(names.requests().size(), 1u);
    EXPECT_EQ(fixture::read_bytes(out + "/heightmap.bmp"), fixture::read_bytes(again + "/heightmap.bmp"));

    ASSERT_EQ(run(place_args("Table Mountain", root + "/cape", {"--size", "1km"}), o, e), 0) << e;  // open sea here
    ASSERT_EQ(run(place_args("Eiger", root + "/third", {"--no-cache"}), o, e), 0) << e;
    auto asked = names.requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1][1], "/search?q=Table%20Mountain&format=jsonv2&limit=5");
    for (size_t i = 1; i < asked.size(); i++)
        EXPECT_GE(std::stod(asked[i][4]) - std::stod(asked[i - 1][4]), 0.95) << "request " << i;
}

// a kept answer that is damaged, or that another service or name wrote, is not taken: the service is asked again
TEST_F(NamesTest, ADamagedOrForeignKeptAnswerIsAskedAgain)
{
    ASSERT_TRUE(names.start(root));
    std::string o, e;
    ASSERT_EQ(run(place_args("Eiger", out), o, e), 0) << e;
    std::string kept = cache + "/orvanel/names/";
    std::vector<std::string> files;
    for (const auto& entry : fixture::snapshot(kept))
        if (entry.first.size() > 5 && entry.first.compare(entry.first.size() - 5, 5, ".json") == 0)
            files.push_back(kept + entry.first);
    ASSERT_EQ(files.size(), 1u);
    std::string json = "[{\"lat\": \"10\", \"lon\": \"20\", \"name\": \"Elsewhere\"}]";
    const std::string damaged[] = {"", "search " + names.url() + " Eiger\n[{\"lat\": ", "[1, 2]",
                                   "search http://another.invalid/ Eiger\n" + json, "search " + names.url() + " Eigerx\n" + json};
    size_t asked = 1;
    for (const std::string& d : damaged) {
        fixture::write_bytes(files[0], std::vector<uint8_t>(d.begin(), d.end()));
        ASSERT_EQ(run(place_args("Eiger", out), o, e), 0) << d << ": " << e;
        EXPECT_EQ(names.requests().size(), ++asked) << d;
        EXPECT_NE(o.find("at 46.5775 N, 8.0053 E"), std::string::npos) << d << ": " << o;
    }
}

// no result, and every way the service can fail: one line naming what was asked, exit 1, the folder unchanged
TEST_F(NamesTest, NoResultAndAFailingServiceAreOneLineAndLeaveTheFolderAlone)
{
    struct Case {
        std::vector<std::string> server;  // its arguments; empty with refused
        bool refused;                     // a port where nothing listens
        const char* name;
        const char* said;
    } cases[] = {
        {{}, false, "Nowhere At All", "no place named 'Nowhere At All' found by http://127.0.0.1:"},
        {{"--fail", "403"}, false, "Eiger", "refused (HTTP 403 Forbidden)"},
        {{"--fail", "429"}, false, "Eiger", "refused (HTTP 429 Too Many Requests)"},
        {{"--fail", "500"}, false, "Eiger", "the service answered HTTP 500"},
        {{"--html"}, false, "Eiger", "the answer is not the search service's JSON"},
        {{"--hang"}, false, "Eiger", "no answer in time"},
        {{}, true, "Eiger", "the service cannot be reached"},
    };
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
    mkdir(out.c_str(), 0755);
    fixture::write_bytes(out + "/keep.txt", {'k'});
    auto before = fixture::snapshot(out);
    for (const Case& k : cases) {
        SearchServer server;
        int port = k.refused ? place_fixture::refused_port() : 0;
        if (!k.refused) {
            ASSERT_TRUE(server.start(root, k.server));
        }
        std::string url = k.refused ? "http://127.0.0.1:" + std::to_string(port) + "/" : server.url();
        std::string o, e;
        int status = run({"--place", k.name, "--geocoder", url, out}, o, e);
        EXPECT_EQ(status, 1) << k.said;
        EXPECT_EQ(lines_of(e), 1) << e;
        EXPECT_EQ(e.rfind("orvanel-import: ", 0), 0u) << e;
        EXPECT_NE(e.find(k.said), std::string::npos) << e;
        if (std::string(k.name) == "Eiger") {
            EXPECT_NE(e.find("search?q=Eiger&format=jsonv2&limit=5"), std::string::npos) << e;
        }
        EXPECT_EQ(fixture::snapshot(out), before) << k.said;
        std::remove((root + "/search.log").c_str());
    }
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", nullptr);
}

// the service is --geocoder's, else the environment's, else the public one; a failure is not kept
TEST_F(NamesTest, TheServiceComesFromTheOptionOrTheEnvironment)
{
    ASSERT_TRUE(names.start(root));
    EXPECT_EQ(place::geocoder_base("", nullptr), "https://nominatim.openstreetmap.org/");
    EXPECT_EQ(place::geocoder_base("", "http://127.0.0.1:9/x"), "http://127.0.0.1:9/x/");
    EXPECT_EQ(place::geocoder_base("http://a/", "http://b/"), "http://a/");
    setenv(place::GEOCODER_ENV, names.url().c_str(), 1);
    std::string o, e;
    std::vector<std::string> args = {"--place", "Eiger", "--size", "5km", "--source",
                                     "glo30=" + tiles.url() + "glo30/", out};
    EXPECT_EQ(run(args, o, e), 0) << e;
    EXPECT_EQ(names.requests().size(), 1u);
    unsetenv(place::GEOCODER_ENV);
}

// names reach the service as the query's value, whatever they hold
TEST(SearchUrl, NamesAreEncodedAsTheQuerysValue)
{
    struct Case {
        const char* name;
        const char* url;
    } cases[] = {
        {"Eiger", "http://h/search?q=Eiger&format=jsonv2&limit=5"},
        {"Table Mountain", "http://h/search?q=Table%20Mountain&format=jsonv2&limit=5"},
        {"Zürich & Co=1#2", "http://h/search?q=Z%C3%BCrich%20%26%20Co%3D1%232&format=jsonv2&limit=5"},
        {"a+b/c?d", "http://h/search?q=a%2Bb%2Fc%3Fd&format=jsonv2&limit=5"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(place::search_url("http://h/", k.name), k.url);
}

// the place options with the others: what is taken, and a clear problem for what is not
TEST(PlaceNameArguments, TakenOrRefusedWithAClearProblem)
{
    struct Case {
        std::vector<std::string> args;
        const char* problem;  // nullptr: taken
    } cases[] = {
        {{"--place", "Eiger", "d"}, nullptr},
        {{"--place", "Eiger", "--size", "5km", "--geocoder", "http://127.0.0.1:1/", "--source", "glo90", "d"}, nullptr},
        {{"--center", "46°33'N 7°59'E", "d"}, nullptr},
        {{"--track", "walk.gpx", "d"}, nullptr},
        {{"--track", "walk.gpx", "in.tif", "d"}, nullptr},
        {{"--center", "46 33 7", "d"}, "--center takes LAT,LON: '46 33 7' is not a position: 3 numbers"},
        {{"--center", "46.55N 7.98N", "d"}, "two latitudes"},
        {{"--place", "Eiger", "--center", "1,2", "d"}, "--center and --place: one or the other"},
        {{"--place", "Eiger", "--track", "w.gpx", "d"}, "--place and --track: one or the other"},
        {{"--place", "Eiger"}, "--place needs DIR"},
        {{"--place", "Eiger", "in.tif", "d"}, "--place takes DIR alone"},
        {{"--place", "", "d"}, "--place needs a value"},
        {{"--place"}, "--place needs a value"},
        {{"--geocoder", "http://x/", "--center", "1,2", "d"}, "--geocoder goes with --place"},
        {{"--place", "Eiger", "--geocoder", "ftp://x/", "d"}, "--geocoder takes the search service's http://"},
        {{"--track", "w.gpx", "--size", "5km", "d"}, "--size does not go with --track"},
        {{"--track", "w.gpx", "--source", "glo90", "in.tif", "d"}, "--source goes with --center"},
        {{"--track", "w.gpx"}, "--track needs DIR"},
        {{"--track", "w.gpx", "--srs", "EPSG:4326", "d"}, "--srs is for an input raster, not for --track"},
        {{"--place", "Eiger", "--srs", "EPSG:4326", "d"}, "--srs is for an input raster, not for --place"},
    };
    for (const Case& k : cases) {
        importer::Command c = importer::parse_arguments(k.args);
        std::string line;
        for (const std::string& a : k.args)
            line += a + " ";
        if (!k.problem) {
            EXPECT_EQ(c.what, importer::Command::IMPORT) << line << ": " << c.problem;
            EXPECT_EQ(c.import.dir, "d") << line;
        } else {
            EXPECT_EQ(c.what, importer::Command::BAD) << line;
            EXPECT_NE(c.problem.find(k.problem), std::string::npos) << line << ": " << c.problem;
        }
    }
    std::string o, e;  // a refused position is a usage error: exit status 2, the problem first
    EXPECT_EQ(importer::run(importer::parse_arguments({"--center", "46.55N 7.98N", "d"}), o, e), 2);
    EXPECT_EQ(e.rfind("orvanel-import: --center takes LAT,LON: '46.55N 7.98N' is not a position: two latitudes", 0), 0u)
        << e;
}

}  // namespace
