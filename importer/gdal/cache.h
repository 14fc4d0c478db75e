// SPDX-License-Identifier: MIT
// cache.h -- place cuts kept on disk, so that importing the same place again makes no request.
#pragma once

#include "importer/core/records.h"

#include <string>

namespace importer {

// where cuts are kept: $XDG_CACHE_HOME/orvanel, else ~/.cache/orvanel; empty when neither is known
std::string cache_folder();

// the file a cut of this source (at this base), centre and size is kept in, below folder
std::string cache_file(const std::string& folder, const std::string& source, const std::string& base_url,
                       double lat, double lon, double size);

// the key a kept cut must carry to be taken: what was asked for, in full
std::string cache_key(const std::string& source, const std::string& base_url, double lat, double lon, double size);

// A cut kept at path under key: the field and what its first import
// fetched (into cut's first_requests and first_bytes, and its tile
// counts).  False, with nothing said, when there is none or it is damaged.
bool read_kept_cut(const std::string& path, const std::string& key, Grid& field, PlaceCut& cut);

// Keep field, a north-up grid in the coordinate system srs_wkt with
// geotransform gt, at path under key with cut's counts: written to a
// temporary beside it, flushed and renamed over it, so a reader sees the
// old file or the whole new one.  False with error.
bool keep_cut(const std::string& path, const std::string& key, const Grid& field, const PlaceCut& cut,
              const std::string& srs_wkt, const double* gt, std::string& error);

}  // namespace importer
