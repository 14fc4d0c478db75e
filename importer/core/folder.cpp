// SPDX-License-Identifier: MIT
// folder.cpp -- writing the files into the target folder all or nothing, one import at a time.
//
// Each file goes to a temporary in the folder, flushed to disk, and only
// when all are complete are they renamed over the old ones.  The renames
// are the one moment the folder can be caught mixed, so around them runs
// the folder's journal (journal.h): written as "writing" with the names
// before the first temporary, rewritten as "placing" with each temporary's
// name once all are on disk, removed when all are in place.  Whatever
// kills an import, the next one into the folder (or --repair) finds the
// journal under the lock: left "placing", it renames the temporaries still
// there, completing the import that was cut short; left "writing", the old
// files were never touched.  Then it removes every stale temporary of ours:
// of the program's three files, of the names the journal lists (a file
// only some imports write rides along), and of the journal itself.  A
// file of ours that the new heights make untrue (a credit) is journalled
// as removed and goes with the renames.  The journal is only ever removed
// by the import that wrote it or by one that completed it.
#include "importer/core/folder.h"

#include "common/bmp_layout.h"
#include "importer/core/journal.h"
#include "importer/core/stop.h"
#include "importer/core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

// mkdir -p, remembering the folders it made (outermost first)
bool make_folders(const std::string& dir, std::vector<std::string>& made, std::string& error)
{
    for (size_t at = 0; at != std::string::npos;) {
        at = dir.find('/', at + 1);
        std::string prefix = dir.substr(0, at);
        if (prefix.empty())
            continue;
        if (mkdir(prefix.c_str(), 0777) == 0) {
            made.push_back(prefix);
            continue;
        }
        struct stat st;
        if (errno == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        error = prefix + (errno == EEXIST ? ": exists and is not a folder"
                                          : ": cannot make the folder: " + std::string(strerror(errno)));
        return false;
    }
    return true;
}

// flock(fd, LOCK_EX), told once through report when it must wait; false with error when a stop is asked meanwhile
bool wait_for_lock(int fd, const std::string& dir, const Report& report, std::string& error)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    report_notice(report, "another import is writing into " + dir + "; waiting for it");
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR || stop_signal() != 0) {
            error = errno == EINTR ? stopped_text(dir, false) : dir + ": cannot lock the folder: " + strerror(errno);
            return false;
        }
    }
    return true;
}

// The folder's lock, held until unlock_folder: a file in dir under flock.
// Its holder removes it before letting go, so a waiter that wakes on a
// removed file opens the new one and tries again.  -1 with error.
int lock_folder(const std::string& dir, const Report& report, std::string& error)
{
    std::string path = join_path(dir, LOCK_FILE_NAME);
    for (Report told = report;;) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = dir + ": cannot write into the folder: " + strerror(errno);
            return -1;
        }
        if (!wait_for_lock(fd, dir, told, error)) {
            close(fd);
            return -1;
        }
        told = Report();
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return fd;
        close(fd);  // the file was removed while we waited: lock its successor
    }
}

// let go of the folder's lock, removing its file first
void unlock_folder(const std::string& dir, int fd)
{
    unlink(join_path(dir, LOCK_FILE_NAME).c_str());
    close(fd);
}

// the temporaries written so far: their paths and their open, locked descriptors
struct Temporaries {
    std::vector<std::string> paths;
    std::vector<int> fds;
    ~Temporaries()
    {
        for (int fd : fds)
            close_temporary(fd);
    }
};

// every file to a temporary in dir, into temps; false with error
bool write_temporaries(const std::string& dir, const FileList& files, Temporaries& temps, std::string& error)
{
    for (const auto& [name, bytes] : files) {
        std::string temp;
        int fd = -1;
        if (!write_temporary(dir, name, bytes, temp, fd, error))
            return false;
        temps.paths.push_back(temp);
        temps.fds.push_back(fd);
    }
    return true;
}

// rename each temporary over its file, then remove the removed; on failure the ones not yet renamed stay in temps
bool rename_all(const std::string& dir, const FolderChange& change, std::vector<std::string>& temps, bool& placed,
                std::string& error)
{
    const FileList& files = change.files;
    for (size_t i = 0; i < files.size(); i++) {
        std::string target = join_path(dir, files[i].first);
        if (rename(temps[i].c_str(), target.c_str()) != 0) {
            error = target + ": cannot replace it: " + strerror(errno);
            temps.erase(temps.begin(), temps.begin() + (long)i);  // the ones before are in place
            placed = i > 0;
            return false;
        }
    }
    temps.clear();
    placed = true;
    for (const std::string& name : change.removed)
        if (unlink(join_path(dir, name).c_str()) != 0 && errno != ENOENT) {
            error = join_path(dir, name) + ": cannot remove it: " + strerror(errno);
            return false;
        }
    return true;
}

// the file name part of path
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// j as dir's journal, through a temporary flushed to disk and renamed; false with error
bool write_journal(const std::string& dir, const Journal& j, std::string& error)
{
    std::string text = journal_text(j), temp;
    int fd = -1;
    bool ok = write_temporary(dir, JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()), temp, fd,
                              error);
    if (ok && rename(temp.c_str(), join_path(dir, JOURNAL_FILE_NAME).c_str()) != 0) {
        error = join_path(dir, JOURNAL_FILE_NAME) + ": cannot write: " + strerror(errno);
        unlink(temp.c_str());
        ok = false;
    }
    close_temporary(fd);
    return ok;
}

// the journal of an import writing files: their names, their temporaries once placing, and the files it removes
Journal journal_of(const FolderChange& change, const std::vector<std::string>& temps)
{
    Journal j;
    j.placing = !temps.empty() || (change.files.empty() && !change.removed.empty());
    for (size_t i = 0; i < change.files.size(); i++)
        j.files.emplace_back(change.files[i].first, j.placing ? base_name(temps[i]) : "");
    for (const std::string& name : change.removed)
        j.files.emplace_back(name, JOURNAL_REMOVED);
    return j;
}

// is name a plain file name of the folder (no path, no parent)?
bool plain_name(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// one entry of a journal left placing done: its temporary renamed over it, or it removed; false with error
bool complete_entry(const std::string& dir, const std::string& name, const std::string& temp, std::string& error)
{
    if (!plain_name(name))
        return true;
    if (temp == JOURNAL_REMOVED) {
        if (unlink(join_path(dir, name).c_str()) == 0 || errno == ENOENT)
            return true;
    } else if (!is_temporary_of(temp, name) || access(join_path(dir, temp).c_str(), F_OK) != 0 ||
               rename(join_path(dir, temp).c_str(), join_path(dir, name).c_str()) == 0) {
        return true;
    }
    error = join_path(dir, name) + ": cannot complete the import that was cut short: " + strerror(errno);
    return false;
}

// Finish what an import cut short left in dir: a journal left placing
// has its temporaries still there renamed into place (and its removals
// done); then the journal and every stale temporary of ours (of the three
// files, of the journal's and of files' names) go.  False with error when
// a temporary cannot be placed or the journal cannot be read.
bool recover(const std::string& dir, const FileList& files, std::string& error)
{
    Journal j;
    JournalFound found = find_journal(dir, j, error);
    if (found == JournalFound::UNREADABLE)
        return false;
    std::vector<std::string> names = {HEIGHT_FILE_NAME, WAVES_FILE_NAME, GROUND_FILE_NAME, JOURNAL_FILE_NAME};
    for (const auto& f : files)
        names.push_back(f.first);
    for (const auto& [name, temp] : j.files) {
        names.push_back(name);
        if (j.placing && !complete_entry(dir, name, temp, error))
            return false;
    }
    remove_stale_temporaries(dir, names);
    if (found == JournalFound::READ) {
        unlink(join_path(dir, JOURNAL_FILE_NAME).c_str());
        return sync_folder(dir, error);
    }
    error.clear();
    return true;
}

// false with error when a stop has been asked for: the last moment the folder can stay as it was
bool not_stopped(const std::string& dir, std::string& error)
{
    if (stop_signal() == 0)
        return true;
    error = stopped_text(dir, false);
    return false;
}

// The journal, the temporaries, the journal placing, the flush of the
// folder (so the journal is on disk before the first rename, whatever
// happens to the machine), the renames and removals, and the flush again.
// On failure before a rename nothing of ours is left (and the journal only
// if this import wrote it); after one, the journal stays placing with the
// temporaries not yet renamed, for the next import to complete.
bool write_change(const std::string& dir, const FolderChange& change, std::string& error)
{
    Temporaries temps;
    bool placed = false, journalled = write_journal(dir, journal_of(change, {}), error);
    bool ok = journalled && write_temporaries(dir, change.files, temps, error) && not_stopped(dir, error) &&
              write_journal(dir, journal_of(change, temps.paths), error) && sync_folder(dir, error) &&
              not_stopped(dir, error) && rename_all(dir, change, temps.paths, placed, error);
    if (ok || !placed) {
        for (const std::string& t : temps.paths)
            unlink(t.c_str());
        if (journalled)
            unlink(join_path(dir, JOURNAL_FILE_NAME).c_str());
    }
    return ok && sync_folder(dir, error);
}

// under the lock: recover, ask plan what else to change, and write it all
bool write_locked(const std::string& dir, const FileList& files, const FolderPlan& plan, std::string& error)
{
    if (!recover(dir, files, error))
        return false;
    FolderChange change;
    change.files = files;
    if (plan && !plan(dir, change, error))
        return false;
    return not_stopped(dir, error) && write_change(dir, change, error);
}

}  // namespace

bool write_files(const std::string& dir, const FileList& files, const Report& report, std::string& error,
                 const std::vector<std::string>& stale)
{
    auto plan = [&stale](const std::string& d, FolderChange& change, std::string&) {
        for (const std::string& name : stale)
            if (access(join_path(d, name).c_str(), F_OK) == 0)
                change.removed.push_back(name);
        return true;
    };
    return change_folder(dir, files, plan, report, error);
}

bool change_folder(const std::string& dir, const FileList& files, const FolderPlan& plan, const Report& report,
                   std::string& error)
{
    DiskWork work;
    std::vector<std::string> made;
    if (!make_folders(dir, made, error))
        return false;
    int lock = lock_folder(dir, report, error);
    bool ok = lock >= 0;
    if (ok) {
        ok = write_locked(dir, files, plan, error);
        unlock_folder(dir, lock);
    }
    if (ok)
        note_folder_written();  // before the work ends: a stop now cannot say nothing was written
    struct stat st;
    bool placed = stat(join_path(dir, HEIGHT_FILE_NAME).c_str(), &st) == 0;
    if (!ok && !placed)
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            rmdir(it->c_str());
    return ok;
}

bool repair_folder(const std::string& dir, const Report& report, std::string& error)
{
    DiskWork work;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir + ": not a folder";
        return false;
    }
    int lock = lock_folder(dir, report, error);
    if (lock < 0)
        return false;
    bool ok = recover(dir, FileList(), error);
    unlock_folder(dir, lock);
    return ok;
}

}  // namespace importer
