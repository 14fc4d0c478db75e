// SPDX-License-Identifier: MIT
// folder.h -- writing files into the target folder all or nothing, one import at a time, and mending one cut short.
#pragma once

#include "importer/core/records.h"

#include <string>
#include <vector>

namespace importer {

// Write each (name, bytes) into dir, made first if missing, holding the
// folder's lock (LOCK_FILE_NAME) for the whole write, so that imports into
// one folder take turns: a second one waits for the first, and says so
// through report.  An import a kill cut short is completed first (see
// folder.cpp) and every stale temporary of ours removed; then every file
// goes to a temporary in dir, flushed to disk, and only when all are
// complete are they renamed over the old ones, then the folder is flushed.
// On failure before the renames nothing is left behind and no old file is
// touched.  Once every file is in place the files named in `stale` (left
// by an earlier import, which this one does not replace) are removed.
bool write_files(const std::string& dir, const FileList& files, const Report& report, std::string& error,
                 const std::vector<std::string>& stale = {});

// Complete in dir an import that was cut short while it replaced the files,
// and remove every stale temporary of ours, under the folder's lock.  False
// with error when dir is no folder or a file cannot be placed.
bool repair_folder(const std::string& dir, const Report& report, std::string& error);

// the temporary file name pattern of name, as write_files makes them: ".name.XXXXXX"
bool is_temporary_of(const std::string& entry, const std::string& name);

}  // namespace importer
