// SPDX-License-Identifier: MIT
// cache.cpp -- place cuts kept as small GeoTIFFs with a checksum, written atomically, checked whole when read.
#include "importer/gdal/cache.h"

#include "importer/core/atomic_file.h"
#include "importer/core/stop.h"
#include "importer/core/text.h"
#include "importer/gdal/gdal_messages.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

constexpr char KEY_ITEM[] = "ORVANEL_CUT_KEY";
constexpr char COUNTS_ITEM[] = "ORVANEL_CUT_COUNTS";  // requests bytes tiles missing zoom resampling reduction
constexpr char KEY_VERSION[] = "orvanel-cut 2";       // a new layout of the key or the file: no old cut matches
constexpr char SUM_HEAD[] = "\nORVANEL-CUT-FNV1A64 ";  // then 16 hex digits and a newline, the file's last bytes
constexpr size_t SUM_SIZE = sizeof SUM_HEAD - 1 + 16 + 1;
constexpr long long KEPT_CUT_MOST = 64 << 20;  // bytes: far more than the finest kept grid's Float32 TIFF

// 64-bit FNV-1a of n bytes: any one changed byte changes it (each step is a bijection of the state)
uint64_t fnv1a(const uint8_t* p, size_t n)
{
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return h;
}

// the checksum line of the bytes before it
std::string sum_line(const uint8_t* p, size_t n)
{
    return SUM_HEAD + fmt("%016llx", (unsigned long long)fnv1a(p, n)) + "\n";
}

// 16 hex digits of text's FNV-1a: a short, stable name for a base URL
std::string short_hash(const std::string& text)
{
    return fmt("%016llx", (unsigned long long)fnv1a(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// make dir if missing, but never its parent: false (errno set) when it cannot be
bool make_one(const std::string& dir)
{
    struct stat st;
    if (mkdir(dir.c_str(), 0777) == 0)
        return true;
    if (errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    if (errno == EEXIST)
        errno = ENOTDIR;
    return false;
}

// the whole file at path, when it is a regular file of at most most bytes; false otherwise
bool read_whole(const std::string& path, long long most, std::vector<uint8_t>& bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= most;
    if (ok) {
        bytes.resize((size_t)st.st_size);
        size_t done = 0;
        for (ssize_t n = 1; ok && done < bytes.size() && n > 0; done += n > 0 ? (size_t)n : 0)
            ok = (n = read(fd, bytes.data() + done, bytes.size() - done)) >= 0 || errno == EINTR;
        ok = ok && done == bytes.size();
    }
    if (fd >= 0)
        close(fd);
    return ok;
}

// does bytes end in the checksum line of the bytes before it?
bool sum_holds(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() <= SUM_SIZE)
        return false;
    size_t body = bytes.size() - SUM_SIZE;
    std::string want = sum_line(bytes.data(), body);
    return std::equal(want.begin(), want.end(), bytes.begin() + (long)body);
}

// the counts of a kept cut into cut; false when they do not parse
bool take_counts(const char* counts, PlaceCut& cut)
{
    long requests = 0;
    long long bytes = 0;
    int tiles = 0, missing = 0, zoom = -1, reduction = 1;
    char resampling[16] = "";
    if (!counts || sscanf(counts, "%ld %lld %d %d %d %15s %d", &requests, &bytes, &tiles, &missing, &zoom,
                          resampling, &reduction) != 7)
        return false;
    cut.first_requests = requests;
    cut.first_bytes = bytes;
    cut.tiles = tiles;
    cut.missing = missing;
    cut.zoom = zoom;
    cut.resampling = resampling;
    cut.reduction = reduction;
    return true;
}

// the one band of ds into g when it is the grid's size or a whole multiple of it; false otherwise
bool read_cells(GDALDatasetH ds, Grid& g)
{
    g.width = GDALGetRasterXSize(ds);
    g.height = GDALGetRasterYSize(ds);
    // the heights, or a finer grid of the same square (the land cover's classes)
    if (g.width <= 0 || g.width % GRID_SIDE != 0 || g.height != g.width || GDALGetRasterCount(ds) != 1)
        return false;
    g.cells.resize((size_t)g.width * g.height);
    return GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, g.width, g.height, g.cells.data(), g.width,
                        g.height, GDT_Float32, 0, 0) == CE_None;
}

// the TIFF of a kept cut whose checksum holds, from memory; false with why
bool read_tiff(const std::vector<uint8_t>& bytes, const std::string& key, Grid& g, PlaceCut& counts,
               std::string& why)
{
    std::string name = fmt("/vsimem/orvanel-kept-%p.tif", (const void*)&bytes);
    VSIFCloseL(VSIFileFromMemBuffer(name.c_str(), const_cast<GByte*>(bytes.data()),
                                    (vsi_l_offset)(bytes.size() - SUM_SIZE), FALSE));
    GdalMessages quiet;  // collected, never printed: failures become our one-liners
    const char* const tiff_only[] = {"GTiff", nullptr};
    GDALDatasetH ds = GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, tiff_only, nullptr, nullptr);
    const char* kept_key = ds ? GDALGetMetadataItem(ds, KEY_ITEM, nullptr) : nullptr;
    bool ok = kept_key && key == kept_key;
    why = ds ? (ok ? "" : "it was kept for another request") : "GDAL cannot read it";
    if (ok && !(take_counts(GDALGetMetadataItem(ds, COUNTS_ITEM, nullptr), counts) && read_cells(ds, g))) {
        why = "its counts or cells cannot be read";
        ok = false;
    }
    if (ds)
        GDALClose(ds);
    VSIUnlink(name.c_str());
    return ok;
}

// the grid written as a one-band Float32 GeoTIFF into memory file name; false with error
bool write_tiff(const std::string& name, const std::string& key, const Grid& field, const PlaceCut& cut,
                const std::string& srs_wkt, const double* gt, std::string& error)
{
    CPLErrorReset();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), name.c_str(), field.width, field.height, 1,
                                 GDT_Float32, nullptr);
    if (!ds) {
        error = "cannot write" + gdal_last_reason();
        return false;
    }
    GDALSetProjection(ds, srs_wkt.c_str());
    GDALSetGeoTransform(ds, const_cast<double*>(gt));
    GDALSetMetadataItem(ds, KEY_ITEM, key.c_str(), nullptr);
    std::string counts = fmt("%ld %lld %d %d %d %s %d", cut.requests, cut.bytes, cut.tiles, cut.missing, cut.zoom,
                             cut.resampling.c_str(), cut.reduction);
    GDALSetMetadataItem(ds, COUNTS_ITEM, counts.c_str(), nullptr);
    bool ok = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, field.width, field.height,
                           const_cast<float*>(field.cells.data()), field.width, field.height, GDT_Float32, 0,
                           0) == CE_None;
    GDALClose(ds);
    ok = ok && CPLGetLastErrorType() != CE_Failure;  // a failure at closing is a cut not written
    if (!ok)
        error = "cannot write" + gdal_last_reason();
    return ok;
}

}  // namespace

std::string cache_folder(std::string& why)
{
    const char* xdg = getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/orvanel";
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/orvanel";
    why = "no cache folder: neither XDG_CACHE_HOME nor HOME names one";
    return "";
}

std::string cache_folder()
{
    std::string why;
    return cache_folder(why);
}

std::string absolute_base(const std::string& base_url)
{
    if (base_url.empty() || strncasecmp(base_url.c_str(), "http://", 7) == 0 ||
        strncasecmp(base_url.c_str(), "https://", 8) == 0)
        return base_url;
    char resolved[PATH_MAX];
    if (realpath(base_url.c_str(), resolved))
        return std::string(resolved) + "/";
    char cwd[PATH_MAX];
    if (base_url[0] != '/' && getcwd(cwd, sizeof cwd))
        return join_path(cwd, base_url);
    return base_url;
}

std::string cache_key(const std::string& source, const std::string& base_url, double lat, double lon, double size)
{
    return fmt("%s %s %s %.7f %.7f %.3f", KEY_VERSION, source.c_str(), absolute_base(base_url).c_str(), lat, lon,
               size);
}

std::string cache_file(const std::string& folder, const std::string& source, const std::string& base_url,
                       double lat, double lon, double size)
{
    return folder + "/" +
           fmt("%s-%s-%c%.6f-%c%.6f-%.0fm.tif", source.c_str(), short_hash(absolute_base(base_url)).c_str(),
               lat < 0 ? 'S' : 'N', std::fabs(lat), lon < 0 ? 'W' : 'E', std::fabs(lon), size);
}

bool read_kept_cut(const std::string& path, const std::string& key, Grid& field, PlaceCut& cut, std::string& why)
{
    why.clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    std::vector<uint8_t> bytes;
    if (!read_whole(path, KEPT_CUT_MOST, bytes) || !sum_holds(bytes)) {
        why = "it is damaged (its checksum does not hold)";
        return false;
    }
    Grid g;
    PlaceCut counts;
    if (!read_tiff(bytes, key, g, counts, why))
        return false;
    for (float v : g.cells)
        if (!std::isfinite(v)) {
            why = "it holds cells without a height";
            return false;
        }
    field = std::move(g);
    cut.first_requests = counts.first_requests;
    cut.first_bytes = counts.first_bytes;
    cut.tiles = counts.tiles;
    cut.missing = counts.missing;
    cut.zoom = counts.zoom;
    cut.resampling = counts.resampling;
    cut.reduction = counts.reduction;
    return true;
}

bool read_kept_cut(const std::string& path, const std::string& key, Grid& field, PlaceCut& cut)
{
    std::string why;
    return read_kept_cut(path, key, field, cut, why);
}

bool kept_cut_bytes(const std::string& key, const Grid& field, const PlaceCut& cut, const std::string& srs_wkt,
                    const double* gt, std::vector<uint8_t>& bytes, std::string& error)
{
    std::string name = fmt("/vsimem/orvanel-keep-%p.tif", (const void*)&bytes);
    GdalMessages quiet;  // collected, never printed: failures become our one-liners
    bool ok = write_tiff(name, key, field, cut, srs_wkt, gt, error);
    vsi_l_offset size = 0;
    GByte* data = ok ? VSIGetMemFileBuffer(name.c_str(), &size, FALSE) : nullptr;
    if (ok && !data) {
        error = "cannot write: GDAL made no file";
        ok = false;
    }
    if (ok) {
        bytes.assign(data, data + size);
        std::string sum = sum_line(bytes.data(), bytes.size());
        bytes.insert(bytes.end(), sum.begin(), sum.end());
    }
    VSIUnlink(name.c_str());
    return ok;
}

bool keep_cut(const std::string& path, const std::string& key, const Grid& field, const PlaceCut& cut,
              const std::string& srs_wkt, const double* gt, std::string& error)
{
    DiskWork work;
    std::string dir = path.substr(0, path.rfind('/')), parent = dir.substr(0, dir.rfind('/'));
    std::vector<uint8_t> bytes;
    if (!kept_cut_bytes(key, field, cut, srs_wkt, gt, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    for (const std::string& d : {parent, dir})
        if (!make_one(d)) {
            error = d + ": cannot make the folder: " + strerror(errno);
            return false;
        }
    remove_all_stale_temporaries(dir);
    return replace_file(dir, path.substr(dir.size() + 1), bytes, error);
}

bool take_kept_cut(bool use_cache, double lat, double lon, double size, Grid& field, PlaceCut& cut,
                   std::string& key)
{
    key = cache_key(cut.source, cut.base_url, lat, lon, size);
    std::string folder = use_cache ? cache_folder(cut.not_kept) : "";
    if (!use_cache)
        cut.not_kept = "--no-cache";
    cut.cache_path = folder.empty() ? "" : cache_file(folder, cut.source, cut.base_url, lat, lon, size);
    if (cut.cache_path.empty())
        return false;
    cut.from_cache = read_kept_cut(cut.cache_path, key, field, cut, cut.cache_damage);
    return cut.from_cache;
}

}  // namespace importer
