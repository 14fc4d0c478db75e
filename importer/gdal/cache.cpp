// SPDX-License-Identifier: MIT
// cache.cpp -- place cuts kept as small GeoTIFFs, written atomically, checked against their key when read.
#include "importer/gdal/cache.h"

#include "importer/gdal/gdal_messages.h"
#include "importer/core/text.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

constexpr char KEY_ITEM[] = "ORVANEL_CUT_KEY";
constexpr char COUNTS_ITEM[] = "ORVANEL_CUT_COUNTS";  // requests bytes tiles missing zoom resampling reduction

// 64-bit FNV-1a of text, as 16 hex digits: a short, stable name for a base URL
std::string short_hash(const std::string& text)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return fmt("%016llx", (unsigned long long)h);
}

// mkdir -p of a folder below an existing home or cache folder
bool make_path(const std::string& dir)
{
    for (size_t at = 1; at != std::string::npos;) {
        at = dir.find('/', at + 1);
        std::string prefix = dir.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// flush a written file to disk
bool flush_file(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// the grid written as a one-band Float32 GeoTIFF at path; false with error
bool write_tiff(const std::string& path, const std::string& key, const Grid& field, const PlaceCut& cut,
                const std::string& srs_wkt, const double* gt, std::string& error)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), field.width, field.height, 1,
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
    if (!ok)
        error = "cannot write" + gdal_last_reason();
    return ok;
}

}  // namespace

std::string cache_folder()
{
    const char* xdg = getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/orvanel";
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/orvanel";
    return "";
}

std::string cache_key(const std::string& source, const std::string& base_url, double lat, double lon, double size)
{
    return fmt("%s %s %.7f %.7f %.3f", source.c_str(), base_url.c_str(), lat, lon, size);
}

std::string cache_file(const std::string& folder, const std::string& source, const std::string& base_url,
                       double lat, double lon, double size)
{
    return folder + "/" +
           fmt("%s-%s-%c%.6f-%c%.6f-%.0fm.tif", source.c_str(), short_hash(base_url).c_str(), lat < 0 ? 'S' : 'N',
               std::fabs(lat), lon < 0 ? 'W' : 'E', std::fabs(lon), size);
}

bool read_kept_cut(const std::string& path, const std::string& key, Grid& field, PlaceCut& cut)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    GdalMessages quiet;  // collected, never printed: failures become our one-liners
    const char* const tiff_only[] = {"GTiff", nullptr};
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, tiff_only, nullptr, nullptr);
    if (!ds)
        return false;
    const char* kept_key = GDALGetMetadataItem(ds, KEY_ITEM, nullptr);
    const char* counts = GDALGetMetadataItem(ds, COUNTS_ITEM, nullptr);
    Grid g;
    g.width = GDALGetRasterXSize(ds);
    g.height = GDALGetRasterYSize(ds);
    long requests = 0;
    long long bytes = 0;
    int tiles = 0, missing = 0, zoom = -1, reduction = 1;
    char resampling[16] = "";
    bool ok = kept_key && key == kept_key && counts &&
              sscanf(counts, "%ld %lld %d %d %d %15s %d", &requests, &bytes, &tiles, &missing, &zoom, resampling,
                     &reduction) == 7 &&
              g.width % GRID_SIDE == 0 && g.width == g.height && g.width > 0 && GDALGetRasterCount(ds) == 1;  // heights, or finer land cover
    if (ok) {
        g.cells.resize((size_t)g.width * g.height);
        ok = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, g.width, g.height, g.cells.data(), g.width,
                          g.height, GDT_Float32, 0, 0) == CE_None;
    }
    GDALClose(ds);
    for (size_t i = 0; ok && i < g.cells.size(); i++)
        ok = std::isfinite(g.cells[i]);
    if (!ok)
        return false;
    field = std::move(g);
    cut.first_requests = requests;
    cut.first_bytes = bytes;
    cut.tiles = tiles;
    cut.missing = missing;
    cut.zoom = zoom;
    cut.resampling = resampling;
    cut.reduction = reduction;
    return true;
}

bool keep_cut(const std::string& path, const std::string& key, const Grid& field, const PlaceCut& cut,
              const std::string& srs_wkt, const double* gt, std::string& error)
{
    std::string dir = path.substr(0, path.rfind('/'));
    if (!make_path(dir)) {
        error = dir + ": cannot make the folder: " + strerror(errno);
        return false;
    }
    std::string temp = dir + "/." + path.substr(dir.size() + 1) + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        error = dir + ": cannot write into the folder: " + strerror(errno);
        return false;
    }
    close(fd);
    GdalMessages quiet;  // collected, never printed: failures become our one-liners
    bool ok = write_tiff(temp, key, field, cut, srs_wkt, gt, error) && flush_file(temp);
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        error = std::string("cannot rename the new file into place: ") + strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        error = path + ": " + error;
    }
    return ok;
}

}  // namespace importer
