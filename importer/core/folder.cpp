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
// only some imports write rides along), and of the journal itself.
#include "importer/core/folder.h"

#include "common/bmp_layout.h"
#include "importer/core/journal.h"
#include "importer/core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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

// The folder's lock, held until unlock_folder: a file in dir under flock.
// Its holder removes it before letting go, so a waiter that wakes on a
// removed file opens the new one and tries again.  -1 with error.
int lock_folder(const std::string& dir, const Report& report, std::string& error)
{
    std::string path = join_path(dir, LOCK_FILE_NAME);
    for (bool told = false;;) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = dir + ": cannot write into the folder: " + strerror(errno);
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (!told)
                report_notice(report, "another import is writing into " + dir + "; waiting for it");
            told = true;
            flock(fd, LOCK_EX);
        }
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

// remove the temporaries of these names that a killed import left in dir
void remove_stale_temporaries(const std::string& dir, const std::vector<std::string>& names)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        for (const std::string& name : names)
            if (is_temporary_of(e->d_name, name))
                unlink(join_path(dir, e->d_name).c_str());
    }
    closedir(d);
}

// the permissions a freshly created file gets under this process's umask
mode_t file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// all of bytes to fd; false (errno set) when the write stops short
bool write_all(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

// bytes into a new temporary file in dir, flushed to disk, its name in temp; false with error
bool write_temporary(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                     std::string& temp, std::string& error)
{
    std::string pattern = join_path(dir, "." + name + ".XXXXXX");
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) {
        error = join_path(dir, name) + ": cannot write: " + strerror(errno);
        return false;
    }
    temp = path.data();
    bool ok = write_all(fd, bytes) && fchmod(fd, file_mode()) == 0 && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        saved = errno;
        ok = false;
    }
    if (!ok)
        error = join_path(dir, name) + ": cannot write: " + strerror(saved);
    return ok;
}

// flush the folder's entries (the renames) to disk
bool sync_folder(const std::string& dir, std::string& error)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);  // EINVAL: a file system that cannot
    if (!ok)
        error = dir + ": the files are in place but could not be flushed to disk: " + strerror(errno);
    if (fd >= 0)
        close(fd);
    return ok;
}

// every file to a temporary in dir; the ones made go to temps; false with error
bool write_temporaries(const std::string& dir, const FileList& files, std::vector<std::string>& temps,
                       std::string& error)
{
    for (const auto& [name, bytes] : files) {
        std::string temp;
        bool ok = write_temporary(dir, name, bytes, temp, error);
        if (!temp.empty())
            temps.push_back(temp);
        if (!ok)
            return false;
    }
    return true;
}

// rename each temporary over its file; on failure the ones not yet renamed stay in temps
bool rename_all(const std::string& dir, const FileList& files, std::vector<std::string>& temps, bool& placed,
                std::string& error)
{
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
    return true;
}

// the file name part of path
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// j as dir's journal, through a temporary flushed to disk and renamed; false with error
bool write_journal(const std::string& dir, const Journal& j, std::string& error)
{
    std::string text = journal_text(j), temp;
    bool ok = write_temporary(dir, JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()), temp, error);
    if (ok && rename(temp.c_str(), join_path(dir, JOURNAL_FILE_NAME).c_str()) != 0) {
        error = join_path(dir, JOURNAL_FILE_NAME) + ": cannot write: " + strerror(errno);
        ok = false;
    }
    if (!ok && !temp.empty())
        unlink(temp.c_str());
    return ok;
}

// the journal of an import writing files: their names, and their temporaries once placing
Journal journal_of(const FileList& files, const std::vector<std::string>& temps)
{
    Journal j;
    j.placing = !temps.empty();
    for (size_t i = 0; i < files.size(); i++)
        j.files.emplace_back(files[i].first, j.placing ? base_name(temps[i]) : "");
    return j;
}

// is name a plain file name of the folder (no path, no parent)?
bool plain_name(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Finish what an import cut short left in dir: a journal left placing
// has its temporaries still there renamed into place; then the journal and
// every stale temporary of ours (of the three files, of the journal's and
// of files' names) go.  False with error when a temporary cannot be placed.
bool recover(const std::string& dir, const FileList& files, std::string& error)
{
    Journal j;
    bool journal = read_journal(dir, j);
    std::vector<std::string> names = {HEIGHT_FILE_NAME, WAVES_FILE_NAME, GROUND_FILE_NAME, JOURNAL_FILE_NAME};
    for (const auto& f : files)
        names.push_back(f.first);
    for (const auto& [name, temp] : journal ? j.files : decltype(j.files)()) {
        names.push_back(name);
        if (!j.placing || !plain_name(name) || !is_temporary_of(temp, name) ||
            access(join_path(dir, temp).c_str(), F_OK) != 0)
            continue;
        if (rename(join_path(dir, temp).c_str(), join_path(dir, name).c_str()) != 0) {
            error = join_path(dir, name) + ": cannot complete the import that was cut short: " + strerror(errno);
            return false;
        }
    }
    remove_stale_temporaries(dir, names);
    if (journal) {
        unlink(join_path(dir, JOURNAL_FILE_NAME).c_str());
        return sync_folder(dir, error);
    }
    return true;
}

// Under the lock: recover, then the journal, the temporaries, the journal
// placing, the renames and the flush of the folder.  On failure before a
// rename nothing of ours is left; after one, the journal stays placing with
// the temporaries not yet renamed, for the next import to complete.
bool write_locked(const std::string& dir, const FileList& files, const std::vector<std::string>& stale, bool& placed,
                  std::string& error)
{
    if (!recover(dir, files, error))
        return false;
    std::vector<std::string> temps;
    // the journal placing is on disk before the first rename, whatever happens to the machine
    bool ok = write_journal(dir, journal_of(files, temps), error) && write_temporaries(dir, files, temps, error) &&
              write_journal(dir, journal_of(files, temps), error) && sync_folder(dir, error) &&
              rename_all(dir, files, temps, placed, error);
    if (ok || !placed) {
        for (const std::string& t : temps)
            unlink(t.c_str());
        unlink(join_path(dir, JOURNAL_FILE_NAME).c_str());
    }
    for (const std::string& name : ok ? stale : std::vector<std::string>())
        unlink(join_path(dir, name).c_str());
    return ok && sync_folder(dir, error);
}

}  // namespace

bool is_temporary_of(const std::string& entry, const std::string& name)
{
    std::string head = "." + name + ".";
    if (entry.size() != head.size() + 6 || entry.compare(0, head.size(), head) != 0)
        return false;
    for (size_t i = head.size(); i < entry.size(); i++)
        if (!isalnum((unsigned char)entry[i]))
            return false;
    return true;
}

bool write_files(const std::string& dir, const FileList& files, const Report& report, std::string& error,
                 const std::vector<std::string>& stale)
{
    std::vector<std::string> made;
    if (!make_folders(dir, made, error))
        return false;
    int lock = lock_folder(dir, report, error);
    bool ok = lock >= 0, placed = false;
    if (ok) {
        ok = write_locked(dir, files, stale, placed, error);
        unlock_folder(dir, lock);
    }
    if (!ok && !placed)
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            rmdir(it->c_str());
    return ok;
}

bool repair_folder(const std::string& dir, const Report& report, std::string& error)
{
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
