// SPDX-License-Identifier: MIT
// file_bytes.cpp -- writing a file's bytes whole.
#include "image_files/file_bytes.h"

#include <cstdio>

namespace image_files {

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace image_files
