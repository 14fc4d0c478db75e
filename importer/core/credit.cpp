// SPDX-License-Identifier: MIT
// credit.cpp -- the text of CREDIT.txt for a place cut.
#include "importer/core/credit.h"

#include "importer/core/placement.h"
#include "importer/core/text.h"

#include <string>

namespace importer {

std::vector<uint8_t> credit_file(const PlaceCut& cut)
{
    std::string text = fmt("The heights of heightmap.bmp were cut from %s: %s,\nround %s, a %s square.\n\n",
                           cut.source.c_str(), cut.title.c_str(), cut.place.c_str(),
                           place::describe_length(cut.size).c_str());
    text += "Credit: " + cut.credit + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace importer
