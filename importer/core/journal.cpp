// SPDX-License-Identifier: MIT
// journal.cpp -- the folder journal's text, written and read.
#include "importer/core/journal.h"

#include <fstream>
#include <sstream>

namespace importer {

namespace {

constexpr char HEAD[] = "orvanel-import journal 1";
constexpr char WRITING[] = "writing";
constexpr char PLACING[] = "placing";

}  // namespace

std::string journal_text(const Journal& j)
{
    std::string t = std::string(HEAD) + "\n" + (j.placing ? PLACING : WRITING) + "\n";
    for (const auto& [name, temp] : j.files)
        t += name + "\t" + temp + "\n";
    return t;
}

bool read_journal(const std::string& dir, Journal& j)
{
    std::ifstream f(dir + "/" + JOURNAL_FILE_NAME);
    std::string head, state, line;
    if (!std::getline(f, head) || head != HEAD || !std::getline(f, state) || (state != WRITING && state != PLACING))
        return false;
    j = Journal();
    j.placing = state == PLACING;
    while (std::getline(f, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            j.files.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return true;
}

}  // namespace importer
