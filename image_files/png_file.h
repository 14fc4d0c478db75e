// SPDX-License-Identifier: MIT
// png_file.h -- writing 8-bit RGB PNG files, for the launcher icon and the pictures in docs/.
//
// The one PNG writer of the project: filtered rows, deflate with LZ77 and
// Huffman codes made for each image, the zlib and PNG checksums.  Nothing
// but this code makes the files.
#pragma once

#include <cstdint>
#include <vector>

namespace png {

// A whole PNG file of a width x height 8-bit RGB image, no metadata (so the
// same pixels give the same bytes).  rgb holds the rows top row first, each
// width * 3 bytes red, green, blue.  Empty when the sizes do not fit: width
// or height below 1, or rgb not width * height * 3 bytes.
std::vector<uint8_t> file(int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace png
