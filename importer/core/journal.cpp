// SPDX-License-Identifier: MIT
// journal.cpp -- the folder journal's text, written and read.
#include "importer/core/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace importer {

namespace {

constexpr char HEAD[] = "orvanel-import journal 1";
constexpr char WRITING[] = "writing";
constexpr char PLACING[] = "placing";

}  // namespace

// The tab is written even when the temporary's name is empty, because find_journal drops lines
// without one.
std::string journal_text(const Journal& j)
{
    std::string t = std::string(HEAD) + "\n" + (j.placing ? PLACING : WRITING) + "\n";
    for (const auto& [name, temp] : j.files)
        t += name + "\t" + temp + "\n";
    return t;
}

bool read_journal(const std::string& dir, Journal& j)
{
    std::string why;
    // NONE and UNREADABLE both become false here and the reason is lost, so code that must tell
    // them apart calls find_journal, as recover does.
    return find_journal(dir, j, why) == JournalFound::READ;
}

namespace {

// the next line of f without its newline into line; false at the end
bool next_line(FILE* f, std::string& line)
{
    line.clear();
    for (int c; (c = fgetc(f)) != EOF;) {
        if (c == '\n')
            return true;
        line += (char)c;
    }
    // A last line without its newline still counts as a line.
    return !line.empty();
}

}  // namespace

// j is assigned only on READ. recover relies on this: with NONE its list of files stays empty.
JournalFound find_journal(const std::string& dir, Journal& j, std::string& why)
{
    std::string path = dir + "/" + JOURNAL_FILE_NAME;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        why = path + ": cannot read the journal of an earlier import: " + strerror(errno);
        // ENOTDIR means part of the path is no folder, so no journal can be there. why is filled
        // even for NONE.
        return errno == ENOENT || errno == ENOTDIR ? JournalFound::NONE : JournalFound::UNREADABLE;
    }
    std::string head, state, line;
    bool ours = next_line(f, head) && head == HEAD && next_line(f, state) && (state == WRITING || state == PLACING);
    Journal read;
    read.placing = state == PLACING;
    while (ours && next_line(f, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            read.files.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // next_line cannot tell a read error from the end of the file, so this check comes before the
    // header verdict and before the entries are used. Otherwise a half-read list would pass for a
    // whole one.
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        why = path + ": cannot read the journal of an earlier import: " + strerror(EIO);
        return JournalFound::UNREADABLE;
    }
    if (!ours)
        return JournalFound::NONE;
    j = read;
    return JournalFound::READ;
}

}  // namespace importer
