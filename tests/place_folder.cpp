// SPDX-License-Identifier: MIT
// place_folder.cpp -- a fresh folder as the working directory, removed with what was written into it.
#include "tests/place_folder.h"

#include "tests/test_support.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

// Makes a fresh temporary folder the working directory of the whole process for the object's
// lifetime; the destructor changes back, then deletes the entries that write and make_folder
// recorded in names_, and last the folder itself.
Folder::Folder() : dir_(make_temp_dir())
{
    char buf[4096];
    old_ = getcwd(buf, sizeof buf) ? buf : "";
    ok_ = chdir(dir_.c_str()) == 0;
}

Folder::~Folder()
{
    if (ok_ && chdir(old_.c_str()) != 0)
        std::perror("chdir back");
    for (const std::string& n : names_) {
        std::remove((dir_ + "/" + n).c_str());
        rmdir((dir_ + "/" + n).c_str());
    }
    rmdir(dir_.c_str());
}

void Folder::write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // A trailing slash asks for a folder: "sub/" creates "sub" and the bytes are ignored.
    if (!name.empty() && name.back() == '/') {
        make_folder(name.substr(0, name.size() - 1));
        return;
    }
    write_file(dir_ + "/" + name, bytes);
    names_.push_back(name);
}

void Folder::make_folder(const std::string& name)
{
    mkdir((dir_ + "/" + name).c_str(), 0700);
    names_.push_back(name);
}

void Folder::remove(const std::string& name) { std::remove((dir_ + "/" + name).c_str()); }

}  // namespace support
