// SPDX-License-Identifier: MIT
// file_bytes.h -- a file's bytes written whole, for the bitmap and PNG writers' callers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_files {

// bytes to path; false when the file cannot be written whole
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace image_files
