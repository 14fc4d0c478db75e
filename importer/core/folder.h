// SPDX-License-Identifier: MIT
// folder.h -- writing files into the target folder all or nothing, one import at a time, and mending one cut short.
#pragma once

#include "importer/core/atomic_file.h"
#include "importer/core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace importer {

// what an import changes in a folder
struct FolderChange {
    FileList files;                    // written (replacing any of the same name)
    std::vector<std::string> removed;  // files of ours that go with them (a credit no longer true)
};

// What an import decides from the folder as it is under the lock (which
// textures it keeps, which files of ours are stale), added to change.
// False with error.
using FolderPlan = std::function<bool(const std::string& dir, FolderChange& change, std::string& error)>;

// Write each (name, bytes) into dir, made first if missing, holding the
// folder's lock (LOCK_FILE_NAME) for the whole write, so that imports into
// one folder take turns: a second one waits for the first, and says so
// through report.  An import a kill cut short is completed first (see
// folder.cpp) and every stale temporary of ours removed; then every file
// goes to a temporary in dir, flushed to disk, and only when all are
// complete are they renamed over the old ones, then the folder is flushed.
// On failure before the renames nothing is left behind and no old file is
// touched.  The files named in `stale` (left by an earlier import, which
// this one does not replace) are removed with the renames, journalled.
bool write_files(const std::string& dir, const FileList& files, const Report& report, std::string& error,
                 const std::vector<std::string>& stale = {});

// As write_files, with plan asked under the lock, after the recovery, what
// else to write and remove; the removals are journalled with the renames,
// so that a kill between them is completed as they are.  A stop asked for
// (stop.h) before the renames fails with the folder as it was.
bool change_folder(const std::string& dir, const FileList& files, const FolderPlan& plan, const Report& report,
                   std::string& error);

// Complete in dir an import that was cut short while it replaced the files,
// and remove every stale temporary of ours, under the folder's lock.  False
// with error when dir is no folder or a file cannot be placed.
bool repair_folder(const std::string& dir, const Report& report, std::string& error);

}  // namespace importer
