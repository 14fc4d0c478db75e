// SPDX-License-Identifier: MIT
// atomic_file.cpp -- temporaries written, flushed and locked beside their file, renamed over it; stale ones removed.
#include "importer/core/atomic_file.h"

#include "importer/core/stop.h"
#include "importer/core/text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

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

// a new temporary of pattern, locked and still named so (a cleaner may have taken it between); -1 with errno
int locked_temporary(const std::string& pattern, std::string& temp)
{
    for (int attempt = 0; attempt < 8; attempt++) {
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat held, named;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && stat(path.data(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            temp = path.data();
            return fd;
        }
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// is the temporary at path left by a process that is gone (its lock free)?
bool abandoned(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ELOOP;  // a link in a temporary's name is none of ours to keep
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

}  // namespace

bool write_temporary(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                     std::string& temp, int& fd, std::string& error)
{
    fd = locked_temporary(join_path(dir, "." + name + ".XXXXXX"), temp);
    if (fd < 0) {
        error = join_path(dir, name) + ": cannot write: " + strerror(errno);
        return false;
    }
    bool ok = write_all(fd, bytes) && fchmod(fd, file_mode()) == 0 && fsync(fd) == 0;
    if (!ok) {
        error = join_path(dir, name) + ": cannot write: " + strerror(errno);
        unlink(temp.c_str());
        close_temporary(fd);
        fd = -1;
        temp.clear();
    }
    return ok;
}

void close_temporary(int fd)
{
    if (fd >= 0)
        close(fd);
}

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

bool replace_file(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                  std::string& error)
{
    DiskWork work;
    std::string temp;
    int fd = -1;
    if (!write_temporary(dir, name, bytes, temp, fd, error))
        return false;
    bool ok = stop_signal() == 0;
    if (!ok)
        error = join_path(dir, name) + ": not written: " + stopped_text(dir, false);
    if (ok && rename(temp.c_str(), join_path(dir, name).c_str()) != 0) {
        error = join_path(dir, name) + ": cannot rename the new file into place: " + strerror(errno);
        ok = false;
    }
    if (!ok)
        unlink(temp.c_str());
    close_temporary(fd);
    return ok && sync_folder(dir, error);
}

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

void remove_stale_temporaries(const std::string& dir, const std::vector<std::string>& names)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        for (const std::string& name : names)
            if (is_temporary_of(e->d_name, name) && abandoned(join_path(dir, e->d_name)))
                unlink(join_path(dir, e->d_name).c_str());
    }
    closedir(d);
}

void remove_all_stale_temporaries(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        size_t dot = entry.rfind('.');
        if (entry.size() > 8 && entry[0] == '.' && dot != std::string::npos && dot > 1 &&
            is_temporary_of(entry, entry.substr(1, dot - 1)) && abandoned(join_path(dir, entry)))
            unlink(join_path(dir, entry).c_str());
    }
    closedir(d);
}

}  // namespace importer
