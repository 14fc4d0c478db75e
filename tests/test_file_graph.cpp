// SPDX-License-Identifier: MIT
// test_file_graph.cpp -- the program's files depend on each other in one direction only.
//
// A file depends on another when it includes that file's header or uses
// a function or table that the other defines (read from the core
// library's symbol table, so a use through a header of a third folder
// counts too).  The graph of the program's own files must have no loop,
// and its arrows must point down: nothing includes tests/, bench/,
// harness/, docs/ or tools/, terrain/ and render/ never reach app/, math/
// reaches nothing; the film side (film/) is reached from the entry point
// alone and reaches nothing above the program's folders.  The importer's
// layers stack the same way: the command line (importer/cli/) over the GDAL steps (importer/gdal/) over the folder
// check (importer/check/) over the records and the logic without GDAL
// (importer/core/); only importer/gdal/ and importer/cli/ name a GDAL header.
// Around the program, the benchmarks may use the tests' stand-in, the tests
// never the benchmarks, and what both use lives in harness/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// the folders of the core library, whose members nm reads by file name
const char* const PRODUCT_FOLDERS[] = {"app", "terrain", "render", "math", "common", "image_files", "sample"};
// every folder whose includes are read: the core library's, the importer's layers, the platforms'
const char* const INCLUDE_FOLDERS[] = {"app",           "terrain",        "render",      "math",          "common",
                                       "image_files",   "sample",         "importer/core", "importer/check",
                                       "importer/gdal", "importer/cli",   "platform/web", "platform/windows",
                                       "harness",       "bench",          "tests",       "tests/import",  "tests/record",
                                       "tests/web",
                                       "film",          "platform/no_record"};
// the headers of GDAL and its portability library (cpl_*, ogr_*, gdal*.h)
bool is_gdal_header(const std::string& name)
{
    for (const char* prefix : {"gdal", "cpl_", "ogr_", "ogr/"})
        if (name.compare(0, std::string(prefix).size(), prefix) == 0)
            return true;
    return false;
}

// a file's module: its path from the source root, less the extension
// ("terrain/lighting" for both lighting.h and lighting.cpp)
using Module = std::string;
using Graph = std::map<Module, std::set<Module>>;

std::string module_of(const fs::path& relative) { return (relative.parent_path() / relative.stem()).string(); }

// every include of one of our headers, from every file of the program's folders
// ("gdal" stands for every GDAL header: the layers' rules name it)
void add_include_edges(const fs::path& root, Graph& graph)
{
    for (const char* folder : INCLUDE_FOLDERS)
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const fs::path file = entry.path();
            if (file.extension() != ".cpp" && file.extension() != ".h")
                continue;
            const Module from = module_of(fs::relative(file, root));
            graph[from];
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                const std::string system = "#include <";
                if (line.compare(0, system.size(), system) == 0 && is_gdal_header(line.substr(system.size())))
                    graph[from].insert("gdal");
                const std::string directive = "#include \"";
                if (line.compare(0, directive.size(), directive) != 0)
                    continue;
                const std::string header = line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
                if (module_of(header) != from)
                    graph[from].insert(module_of(header));
            }
        }
}

// module of each source file of the program's folders by its file name
// (the library's members are named after the source file alone)
std::map<std::string, Module> modules_by_file_name(const fs::path& root)
{
    std::map<std::string, Module> out;
    for (const char* folder : PRODUCT_FOLDERS)
        for (const auto& entry : fs::directory_iterator(root / folder))
            if (entry.path().extension() == ".cpp") {
                const std::string member = entry.path().filename().string() + ".o";
                // two sources of one name would be one member to nm
                EXPECT_FALSE(out.count(member)) << member << " names two files; this test cannot tell them apart";
                out[member] = module_of(fs::relative(entry.path(), root));
            }
    return out;
}

// one edge from each member to the member that defines a global symbol it uses
void add_use_edges(const std::string& library, const std::map<std::string, Module>& modules, Graph& graph)
{
    std::map<std::string, Module> defined_in;                  // symbol -> module
    std::vector<std::pair<Module, std::string>> uses;          // module, symbol
    const std::string cmd = std::string(ORVANEL_NM) + " '" + library + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    Module member;
    char text[2048];
    while (fgets(text, sizeof text, p)) {
        std::string line = text;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.size() > 1 && line.back() == ':') {  // "visibility.cpp.o:"
            auto it = modules.find(line.substr(0, line.size() - 1));
            member = it == modules.end() ? "" : it->second;
            continue;
        }
        std::istringstream in(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
        if (member.empty() || words.size() < 2)
            continue;
        const std::string& type = words[words.size() - 2];
        const std::string& name = words.back();
        if (type == "U")
            uses.push_back({member, name});
        else if (type == "T" || type == "B" || type == "D" || type == "R")
            defined_in[name] = member;  // inline and template copies (W, V) belong to no one file
    }
    pclose(p);
    for (const auto& [from, name] : uses) {
        auto it = defined_in.find(name);
        if (it != defined_in.end() && it->second != from)
            graph[from].insert(it->second);
    }
}

// the includes of the program's files, and the uses of the core library
Graph include_graph()
{
    Graph graph;
    add_include_edges(ORVANEL_SOURCE_DIR, graph);
    return graph;
}

Graph use_graph()
{
    Graph graph;
    add_use_edges(ORVANEL_CORE_LIBRARY, modules_by_file_name(ORVANEL_SOURCE_DIR), graph);
    return graph;
}

// both kinds of edge in one graph
Graph program_graph()
{
    Graph graph = include_graph();
    for (const auto& [from, edges] : use_graph())
        graph[from].insert(edges.begin(), edges.end());
    return graph;
}

// a loop of the graph as "a -> b -> a", or "" when there is none
std::string find_loop(const Graph& graph)
{
    std::map<Module, int> state;  // absent: not seen; 1: on the path; 2: done
    std::vector<Module> path;
    std::string loop;
    std::function<void(const Module&)> visit = [&](const Module& m) {
        state[m] = 1;
        path.push_back(m);
        auto it = graph.find(m);
        if (it != graph.end())
            for (const Module& next : it->second) {
                if (!loop.empty())
                    break;
                if (state[next] == 1) {
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
                        loop += *at + " -> ";
                    loop += next;
                } else if (state[next] == 0) {
                    visit(next);
                }
            }
        path.pop_back();
        state[m] = 2;
    };
    for (const auto& [m, _] : graph)
        if (loop.empty() && state[m] == 0)
            visit(m);
    return loop;
}

TEST(FileGraph, FindsALoopWhereOneIsPlanted)
{
    const Graph planted = {{"a/x", {"a/y"}}, {"a/y", {"b/z"}}, {"b/z", {"a/x"}}, {"c/w", {"a/x"}}};
    EXPECT_EQ(find_loop(planted), "a/x -> a/y -> b/z -> a/x");
    const Graph tree = {{"a/x", {"a/y", "b/z"}}, {"a/y", {"b/z"}}, {"b/z", {}}};
    EXPECT_EQ(find_loop(tree), "");
}

TEST(FileGraph, TheProgramsFilesFormNoLoop)
{
    // both kinds of edge were read
    const Graph includes = include_graph(), uses = use_graph();
    ASSERT_TRUE(includes.count("render/refine") && includes.at("render/refine").count("render/visibility"))
        << "no includes read under " << ORVANEL_SOURCE_DIR;
    ASSERT_TRUE(uses.count("render/visibility") && uses.at("render/visibility").count("common/shared"))
        << "nm found no uses of the camera in " << ORVANEL_CORE_LIBRARY;
    EXPECT_EQ(find_loop(program_graph()), "");
}

TEST(FileGraph, ArrowsPointDown)
{
    // the tools, the tests and what pictures or measures the program sit above every product folder
    const std::vector<std::string> above = {"tests/", "bench/", "harness/", "docs/", "tools/"};
    auto with_above = [&](std::vector<std::string> folders) {
        folders.insert(folders.end(), above.begin(), above.end());
        return folders;
    };
    // folders and what none of their files may include or use
    const std::vector<std::pair<std::string, std::vector<std::string>>> rules = {
        {"math/", with_above({"app/", "terrain/", "render/", "common/", "image_files/", "sample/"})},
        {"terrain/", with_above({"app/", "render/"})},
        {"render/", with_above({"app/"})},
        {"app/", above},
        {"common/", with_above({"image_files/", "sample/"})},
        {"image_files/", with_above({"app/", "terrain/", "render/", "sample/"})},
        {"sample/", above},
        {"common/", with_above({"platform/", "importer/"})},
        {"importer/core/", with_above({"importer/check/", "importer/gdal/", "importer/cli/", "gdal", "platform/"})},
        {"importer/check/", with_above({"importer/gdal/", "importer/cli/", "gdal", "platform/"})},
        {"importer/gdal/", with_above({"importer/cli/", "platform/"})},
        {"importer/cli/", with_above({"platform/"})},
        {"importer/", with_above({"app/", "terrain/", "render/"})},
        {"platform/web/", with_above({"importer/gdal/", "importer/cli/", "gdal"})},
        // the tools that picture or measure the program, and the tests: the benchmarks use the tests'
        // stand-in, never the other way round; both use harness/
        {"harness/", {"tests/", "bench/", "docs/", "tools/"}},
        {"tests/", {"bench/", "docs/", "tools/"}},
        {"bench/", {"docs/", "tools/"}},
        // the film side sits over the program's folders and under its entry point alone
        {"film/", with_above({"sample/", "importer/", "platform/", "gdal"})},
        {"platform/no_record/", with_above({"app/", "terrain/", "render/", "importer/"})},
        {"app/camera", {"film/"}},
        {"app/window", {"film/"}},
        {"app/ground", {"film/"}},
        {"terrain/", {"film/"}},
        {"render/", {"film/"}},
        {"math/", {"film/"}},
        {"common/", {"film/"}},
        {"image_files/", {"film/"}},
        {"sample/", {"film/"}},
        {"importer/", {"film/"}},
        {"platform/web/", {"film/"}},
    };
    for (const auto& [from, edges] : program_graph())
        for (const Module& to : edges)
            for (const auto& [folder, forbidden] : rules)
                if (from.compare(0, folder.size(), folder) == 0) {
                    for (const std::string& below : forbidden)
                        EXPECT_NE(to.compare(0, below.size(), below), 0) << from << " depends on " << to;
                }
}

}  // namespace
