// SPDX-License-Identifier: MIT
// summary.h -- the lines an import prints about what it read, mapped and wrote.
#pragma once

#include "importer/core/records.h"

#include <string>

namespace importer {

// the summary printed after an import
std::string summary(const ImportResult& r);

}  // namespace importer
