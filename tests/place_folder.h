// SPDX-License-Identifier: MIT
// place_folder.h -- a fresh folder as the working directory, for tests of the files beside the three.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

// A fresh folder made the working directory; the files and folders
// written into it are removed with it, and the old directory restored.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // whether the folder was made and entered
    bool ok() const { return ok_; }
    // a file of bytes, or with a name ending in '/' an empty folder of that name
    void write(const std::string& name, const std::vector<uint8_t>& bytes);
    // a folder where a file is looked for
    void make_folder(const std::string& name);
    // a file written before, gone
    void remove(const std::string& name);

private:
    std::string dir_, old_;
    std::vector<std::string> names_;
    bool ok_ = false;
};

}  // namespace support
