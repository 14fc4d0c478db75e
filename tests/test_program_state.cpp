// SPDX-License-Identifier: MIT
// test_program_state.cpp -- the tests' state reset knows every global the program can write.
//
// Tests share one process, so a table that reset_program_state forgets
// carries one test's state into the next unnoticed.  The core library's
// symbol table is the list of what exists; the reset's list must match it.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// writable data of the program that needs no reset, and why
const std::set<std::string> kNotReset = {
    "lod_levels",      // constant pointers to the five levels (their records are reset)
    "corner_in_view",  // scratch that mark_visible_nodes rewrites whole before reading
    "split_depth",     // error-test thresholds, rebuilt whenever lod_divisor differs from...
    "split_depth_divisor",  // ... the divisor they were made for
    "height_bounds_levels",  // constant pointers to the five levels of bounds (their records are reset)
    // the hidden-ground test's scratch, made afresh each frame before it is read
    "horizon", "parts", "entries", "next_entry", "entry_count", "to_test", "waiting",
};

// names of the data symbols (zeroed or initialised, global or file-local)
// defined in the library, as nm prints them demangled
std::set<std::string> data_symbols(const std::string& library)
{
    std::set<std::string> names;
    std::string cmd = std::string(ORVANEL_NM) + " --defined-only -C '" + library + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return names;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::string address, type, name;
        if (!(in >> address >> type) || !std::getline(in >> std::ws, name))
            continue;
        if (type.size() != 1 || std::string("BbDd").find(type[0]) == std::string::npos)
            continue;
        // the compiler's and sanitizers' own objects: guard variables, __asan_*, .L*
        if (name.empty() || name[0] == '_' || name[0] == '.' || name.find(' ') != std::string::npos)
            continue;
        names.insert(name);
    }
    pclose(p);
    return names;
}

TEST(ProgramState, EveryWritableGlobalOfTheCoreIsReset)
{
    std::set<std::string> symbols = data_symbols(ORVANEL_CORE_LIBRARY);
    ASSERT_TRUE(symbols.count("height_map")) << "nm found no data symbols in " << ORVANEL_CORE_LIBRARY;

    std::vector<std::string> reset = support::reset_global_names();
    for (const std::string& name : symbols)
        EXPECT_TRUE(std::count(reset.begin(), reset.end(), name) || kNotReset.count(name))
            << name << " is program state that reset_program_state does not restore";
    for (const std::string& name : reset)
        EXPECT_TRUE(symbols.count(name)) << name << " is reset but no longer exists in the program";
}

}  // namespace
