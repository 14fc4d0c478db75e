// SPDX-License-Identifier: MIT
// journal.h -- the folder's journal: which files an import is writing, and when it is replacing them.
//
// An import writes its journal into the target folder before its first
// temporary and rewrites it, as "placing" with each temporary's name,
// before its first rename; it removes it once every file is in place.  A
// journal left "placing" means the folder may hold files of two imports;
// one left "writing" only that temporaries of its files may be left over.
// No GDAL here: the folder check reads it too.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace importer {

constexpr char JOURNAL_FILE_NAME[] = ".orvanel-import.journal";  // in the target folder while an import writes

constexpr char JOURNAL_REMOVED[] = "-";  // in place of a temporary's name: the file is removed, not replaced

// what a journal says
struct Journal {
    bool placing = false;  // false: the temporaries were still being written
    // (name, temporary's name; empty while writing; JOURNAL_REMOVED for a file of ours the import removes)
    std::vector<std::pair<std::string, std::string>> files;
};

// what reading a folder's journal found
enum class JournalFound { NONE, READ, UNREADABLE };

// the journal's text
std::string journal_text(const Journal& j);

// the journal of dir into j; false when there is none (or none we wrote), or it cannot be read
bool read_journal(const std::string& dir, Journal& j);

// the journal of dir into j: NONE when there is none (or none we wrote);
// UNREADABLE, with why, when one is there but cannot be opened or read
// (too many open files...): never to be taken for its absence
JournalFound find_journal(const std::string& dir, Journal& j, std::string& why);

}  // namespace importer
