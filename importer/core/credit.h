// SPDX-License-Identifier: MIT
// credit.h -- the text of CREDIT.txt, which names where a place's heights came from and the credit its source asks for.
#pragma once

#include "importer/core/records.h"

#include <cstdint>
#include <vector>

namespace importer {

constexpr char CREDIT_FILE_NAME[] = "CREDIT.txt";  // beside the three files of a place; the program ignores it

// the bytes of CREDIT_FILE_NAME for a cut
std::vector<uint8_t> credit_file(const PlaceCut& cut);

}  // namespace importer
