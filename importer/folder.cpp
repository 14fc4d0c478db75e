// SPDX-License-Identifier: MIT
// folder.cpp -- writing the files into the target folder all or nothing, one import at a time.
#include "importer/folder.h"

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
int lock_folder(const std::string& dir, std::string& error)
{
    std::string path = dir + "/" + LOCK_FILE_NAME;
    for (bool told = false;;) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = dir + ": cannot write into the folder: " + strerror(errno);
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (!told)
                fprintf(stderr, "orvanel-import: another import is writing into %s; waiting for it\n", dir.c_str());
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
    unlink((dir + "/" + LOCK_FILE_NAME).c_str());
    close(fd);
}

// remove the temporaries of these names that a killed import left in dir
void remove_stale_temporaries(const std::string& dir, const FileList& files)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        for (const auto& f : files)
            if (is_temporary_of(e->d_name, f.first))
                unlink((dir + "/" + e->d_name).c_str());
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
    std::string pattern = dir + "/." + name + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) {
        error = dir + "/" + name + ": cannot write: " + strerror(errno);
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
        error = dir + "/" + name + ": cannot write: " + strerror(saved);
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
        std::string target = dir + "/" + files[i].first;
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

bool write_files(const std::string& dir, const FileList& files, std::string& error)
{
    std::vector<std::string> made, temps;
    if (!make_folders(dir, made, error))
        return false;
    int lock = lock_folder(dir, error);
    bool ok = lock >= 0, placed = false;
    if (ok) {
        remove_stale_temporaries(dir, files);
        ok = write_temporaries(dir, files, temps, error) && rename_all(dir, files, temps, placed, error);
        if (placed)
            made.clear();  // some files are in place: the folders stay
        for (const std::string& t : temps)
            unlink(t.c_str());
        ok = ok && sync_folder(dir, error);
        unlock_folder(dir, lock);
    }
    if (!ok)
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            rmdir(it->c_str());
    return ok;
}

}  // namespace importer
