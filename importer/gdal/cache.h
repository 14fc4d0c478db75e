// SPDX-License-Identifier: MIT
// cache.h -- place cuts kept on disk, so that importing the same place again makes no request.
//
// A kept cut is a small Float32 GeoTIFF (gdalinfo reads it) followed by a
// line of our own: a 64-bit checksum of every byte before it, its header,
// its key and its cells.  A cut whose checksum, key, size or cells do not
// hold is never taken: it is fetched again and replaced.  A cut is kept
// through atomic_file.h, so a reader sees the old file or the whole new
// one, and a write that fails anywhere (a full disk, a file in the way)
// keeps nothing and says so.
#pragma once

#include "importer/core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

// Where cuts are kept: $XDG_CACHE_HOME/orvanel (an absolute one), else
// ~/.cache/orvanel; empty, with why, when neither is known.
std::string cache_folder(std::string& why);

// the same, without why
std::string cache_folder();

// the source's base as the cache tells sources apart: a folder made absolute (symbolic links resolved), a URL as it is
std::string absolute_base(const std::string& base_url);

// the file a cut of this source (at this base), centre and size is kept in, below folder; its name holds the size
std::string cache_file(const std::string& folder, const std::string& source, const std::string& base_url,
                       double lat, double lon, double size);

// the key a kept cut must carry to be taken: everything its heights depend on, the base made absolute
std::string cache_key(const std::string& source, const std::string& base_url, double lat, double lon, double size);

// A cut kept at path under key: the field and what its first import
// fetched (into cut's first_requests and first_bytes, and its tile
// counts).  False when there is none (why empty) or it is not sound (why
// says what is wrong: damaged, of another request, cells without data).
bool read_kept_cut(const std::string& path, const std::string& key, Grid& field, PlaceCut& cut, std::string& why);

// the same, without why
bool read_kept_cut(const std::string& path, const std::string& key, Grid& field, PlaceCut& cut);

// the bytes of a kept cut: field, a north-up grid in srs_wkt with geotransform gt, under key with cut's counts,
// checksum last; false with error
bool kept_cut_bytes(const std::string& key, const Grid& field, const PlaceCut& cut, const std::string& srs_wkt,
                    const double* gt, std::vector<uint8_t>& bytes, std::string& error);

// Keep field at path (see kept_cut_bytes), all or nothing, the cache's
// folder made if missing (never the home above it), the stale temporaries
// of killed imports removed first.  False with error.
bool keep_cut(const std::string& path, const std::string& key, const Grid& field, const PlaceCut& cut,
              const std::string& srs_wkt, const double* gt, std::string& error);

// Before a cut is fetched: the cache's part of it.  Sets cut.cache_path
// (empty, with cut.not_kept, when there is no cache or use_cache is
// false) and key; takes a sound kept cut into field and cut (from_cache,
// true); else notes in cut.cache_damage why the one there is not taken.
bool take_kept_cut(bool use_cache, double lat, double lon, double size, Grid& field, PlaceCut& cut,
                   std::string& key);

}  // namespace importer
