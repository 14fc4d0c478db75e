// SPDX-License-Identifier: MIT
// memory_probe.cpp -- the address-space probe: a mapping made and given back at once.
#include "importer/core/memory_probe.h"

#include <sys/mman.h>

namespace importer {

bool address_space_free(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, bytes);
    return true;
}

}  // namespace importer
