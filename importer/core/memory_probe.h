// SPDX-License-Identifier: MIT
// memory_probe.h -- whether address space can be had now, asked before a read rather than met inside GDAL.
#pragma once

#include <cstddef>

namespace importer {

// Can this many more bytes of address space be had now?  A probe that keeps
// nothing, so that a read under a memory limit fails in our hands, before
// GDAL meets the limit somewhere it cannot recover from.
bool address_space_free(size_t bytes);

}  // namespace importer
