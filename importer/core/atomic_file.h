// SPDX-License-Identifier: MIT
// atomic_file.h -- files written whole or not at all: a flushed temporary beside the file, renamed over it.
//
// The cache and the target folder both write this way.  A temporary is
// named ".NAME.XXXXXX" beside NAME and held under flock while it is
// written, so that whoever finds one later can tell a live writer's (the
// lock is taken) from one a killed process left (the lock is free).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

// bytes into a new temporary of name in dir, flushed to disk and still
// locked; its path into temp and its open descriptor into fd (close it
// with close_temporary).  False with error naming dir/name; nothing is
// left behind then.
bool write_temporary(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                     std::string& temp, int& fd, std::string& error);

// let go of a temporary written by write_temporary (after its rename, or before removing it)
void close_temporary(int fd);

// flush dir's entries (its renames and removals) to disk; false with error
bool sync_folder(const std::string& dir, std::string& error);

// bytes as dir/name, all or nothing: a temporary flushed to disk, renamed
// over name, then dir flushed.  False with error; on failure name is as it
// was and no temporary is left.
bool replace_file(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                  std::string& error);

// is entry a temporary of name, as write_temporary makes them (".name.XXXXXX")?
bool is_temporary_of(const std::string& entry, const std::string& name);

// remove from dir each temporary of these names that no live writer holds
void remove_stale_temporaries(const std::string& dir, const std::vector<std::string>& names);

// remove from dir each temporary of any name that no live writer holds
void remove_all_stale_temporaries(const std::string& dir);

}  // namespace importer
