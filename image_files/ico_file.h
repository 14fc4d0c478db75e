// SPDX-License-Identifier: MIT
// ico_file.h -- writing Windows icon (ICO) files, for the .exe files' icon.
//
// Each picture is stored as an opaque 32-bit device-independent bitmap
// with its (all clear) mask, the layout every Windows since XP reads at
// any size up to 256 x 256.
#pragma once

#include <cstdint>
#include <vector>

namespace ico {

// One square picture of an icon: side x side 8-bit RGB, rows top row first,
// each side * 3 bytes red, green, blue.
struct Picture {
    int side;
    std::vector<uint8_t> rgb;
};

// A whole ICO file holding the pictures, in their order.  Empty when one
// does not fit: side below 1 or above 256, or rgb not side * side * 3 bytes.
std::vector<uint8_t> file(const std::vector<Picture>& pictures);

}  // namespace ico
