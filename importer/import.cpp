// SPDX-License-Identifier: MIT
// import.cpp -- reading, resampling, height mapping and atomic writing of the importer.
#include "importer/import.h"

#include "common/shared.h"
#include "importer/check.h"
#include "assets/bmp_file.h"
#include "assets/sample_terrain.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

constexpr double EARTH_RADIUS = 6371008.8;  // mean radius, metres
constexpr double DEGREE = M_PI / 180;

// printf into a std::string
std::string fmt(const char* f, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// a count with thousands separators, as the summary prints it
std::string grouped(long n)
{
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// GDAL's own messages stay quiet while this lives; failures become our one-liners
struct QuietGdal {
    QuietGdal()
    {
        static bool registered = false;
        if (!registered) {
            GDALAllRegister();
            registered = true;
        }
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// GDAL's last message as a suffix, or nothing
std::string gdal_reason()
{
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? std::string(": ") + m : std::string();
}

// progress in tenths on stderr: "reading: 10...20...100 %"
int CPL_STDCALL progress_to_stderr(double done, const char*, void* data)
{
    int* tenths = static_cast<int*>(data);
    if (*tenths < 0) {
        fputs("orvanel-import: reading ", stderr);
        *tenths = 0;
    }
    while (*tenths < (int)(done * 10 + 1e-9) && *tenths < 10) {
        ++*tenths;
        fprintf(stderr, *tenths == 10 ? "100 %%\n" : "%d...", *tenths * 10);
    }
    return TRUE;
}

// the whole of band b as floats, nodata and non-finite cells NaN, scale and offset applied
bool read_band(GDALRasterBandH b, int width, int height, GDALProgressFunc progress, void* progress_data,
               std::vector<float>& out, std::string& error)
{
    out.assign((size_t)width * height, 0.0f);
    GDALRasterIOExtraArg arg;
    INIT_RASTERIO_EXTRA_ARG(arg);
    arg.pfnProgress = progress;
    arg.pProgressData = progress_data;
    if (GDALRasterIOEx(b, GF_Read, 0, 0, width, height, out.data(), width, height, GDT_Float32, 0, 0, &arg) !=
        CE_None) {
        error = "cannot read its cells (truncated or damaged?)" + gdal_reason();
        return false;
    }
    int has_nodata = 0, has_scale = 0, has_offset = 0;
    double nodata = GDALGetRasterNoDataValue(b, &has_nodata);
    double scale = GDALGetRasterScale(b, &has_scale);
    double offset = GDALGetRasterOffset(b, &has_offset);
    if (!has_scale)
        scale = 1;
    if (!has_offset)
        offset = 0;
    float nodata_f = (float)nodata;
    bool nodata_nan = has_nodata && std::isnan(nodata);
    for (float& v : out) {
        if (!std::isfinite(v) || (has_nodata && !nodata_nan && v == nodata_f))
            v = NAN;
        else if (scale != 1 || offset != 0)
            v = (float)(v * scale + offset);
    }
    return true;
}

// ground extent of the raster in metres from its geotransform and coordinate system
void read_georeference(GDALDatasetH ds, Source& info)
{
    double gt[6];
    if (GDALGetGeoTransform(ds, gt) != CE_None)
        return;
    OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
    double across = std::hypot(gt[1], gt[4]) * info.width;  // in the raster's units
    double down = std::hypot(gt[2], gt[5]) * info.height;
    if (srs && OSRIsGeographic(srs)) {
        double centre_lat = gt[3] + gt[4] * info.width / 2 + gt[5] * info.height / 2;
        info.geographic = true;
        info.ground_width = across * DEGREE * EARTH_RADIUS * std::cos(centre_lat * DEGREE);
        info.ground_height = down * DEGREE * EARTH_RADIUS;
    } else {
        double unit = srs ? OSRGetLinearUnits(srs, nullptr) : 1;
        info.units_assumed = !srs;
        info.ground_width = across * unit;
        info.ground_height = down * unit;
    }
    info.georeferenced = info.ground_width > 0 && info.ground_height > 0;
}

// 0.2126 R + 0.7152 G + 0.0722 B: the luminance of linear colour weights
float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// GDAL's weighted sums would carry a NaN through a zero weight, so no data is this value while GDAL works
constexpr float NO_DATA = -3.0e38f;

// one GDAL resampling pass of in to width x height with alg; NO_DATA is no data, in and out
bool resample_pass(const Grid& in, int width, int height, GDALRIOResampleAlg alg, Grid& out, std::string& error)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", in.width, in.height, 0, GDT_Float32, nullptr);
    if (!ds) {
        error = "cannot resample" + gdal_reason();
        return false;
    }
    // the band reads our cells in place: no copy of a large input
    char pointer[64];
    snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", (void*)in.cells.data());
    char* band_options[] = {pointer, nullptr};
    bool ok = GDALAddBand(ds, GDT_Float32, band_options) == CE_None;
    Grid result;
    result.width = width;
    result.height = height;
    result.cells.assign((size_t)width * height, NO_DATA);
    if (ok) {
        GDALRasterBandH b = GDALGetRasterBand(ds, 1);
        GDALSetRasterNoDataValue(b, NO_DATA);
        GDALRasterIOExtraArg arg;
        INIT_RASTERIO_EXTRA_ARG(arg);
        arg.eResampleAlg = alg;
        ok = GDALRasterIOEx(b, GF_Read, 0, 0, in.width, in.height, result.cells.data(), width, height,
                            GDT_Float32, 0, 0, &arg) == CE_None;
    }
    GDALClose(ds);
    if (!ok) {
        error = "cannot resample" + gdal_reason();
        return false;
    }
    out = std::move(result);
    return true;
}

// resample with NO_DATA marking no data
bool resample_sentinel(const Grid& in, int width, int height, Grid& out, std::string& error)
{
    bool shrink_x = width < in.width, shrink_y = height < in.height;
    bool grow_x = width > in.width, grow_y = height > in.height;
    if (!grow_x && !grow_y)
        return resample_pass(in, width, height, GRIORA_Average, out, error);
    if (!shrink_x && !shrink_y)
        return resample_pass(in, width, height, GRIORA_Bilinear, out, error);
    // one axis shrinks, the other grows: average the first, then interpolate the second
    Grid averaged;
    if (!resample_pass(in, shrink_x ? width : in.width, shrink_y ? height : in.height, GRIORA_Average, averaged,
                       error))
        return false;
    return resample_pass(averaged, width, height, GRIORA_Bilinear, out, error);
}

// does this path name anything (a dangling link counts)?
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// mkdir -p, remembering the folders it made (outermost first)
bool make_folders(const std::string& dir, std::vector<std::string>& made, std::string& error)
{
    for (size_t at = 0; at != std::string::npos;) {
        at = dir.find('/', at + 1);
        std::string prefix = dir.substr(0, at);
        if (prefix.empty())
            continue;
        if (mkdir(prefix.c_str(), 0777) == 0) {
            made.push_back(prefix);
            continue;
        }
        struct stat st;
        if (errno == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        error = prefix + (errno == EEXIST ? ": exists and is not a folder" : ": cannot make the folder: " +
                                                                                  std::string(strerror(errno)));
        return false;
    }
    return true;
}

// the permissions a freshly created file gets under this process's umask
mode_t file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// bytes into a new temporary file in dir, its name in temp; false with error
bool write_temporary(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                     std::string& temp, std::string& error)
{
    std::vector<char> path_template(dir.begin(), dir.end());
    std::string tail = "/." + name + ".XXXXXX";
    path_template.insert(path_template.end(), tail.begin(), tail.end());
    path_template.push_back('\0');
    int fd = mkstemp(path_template.data());
    if (fd < 0) {
        error = dir + "/" + name + ": cannot write: " + strerror(errno);
        return false;
    }
    temp = path_template.data();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    int saved = errno;
    bool ok = done == bytes.size() && fchmod(fd, file_mode()) == 0;
    if (close(fd) != 0 && ok) {
        saved = errno;
        ok = false;
    }
    if (!ok)
        error = dir + "/" + name + ": cannot write: " + strerror(saved ? saved : EIO);
    return ok;
}

// range of the valid cells of g, left as it was when there are none; the number of valid cells
long range_of(const Grid& g, double& lowest, double& highest)
{
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    long valid = 0;
    for (float v : g.cells) {
        if (std::isnan(v))
            continue;
        valid++;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (valid > 0) {
        lowest = lo;
        highest = hi;
    }
    return valid;
}

// the texture for option image, or the sample when none was asked for and dir has none; false with error
bool plan_texture(const std::string& image, const std::string& dir, const char* name,
                  std::vector<uint8_t> (*sample_bytes)(), ImportResult& result,
                  std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::string& error)
{
    if (image.empty()) {
        std::string target = dir + "/" + name;
        if (exists(target)) {
            result.kept.push_back(name);
            if (!check_file(dir, name).empty())
                result.kept_unfit.push_back(name);
            return true;
        }
        files.emplace_back(name, sample_bytes());
        result.sampled.push_back(name);
        return true;
    }
    std::vector<Grid> rgb;
    Source info;
    if (!read_raster(image, 3, false, rgb, info, error)) {
        error = image + ": " + error;
        return false;
    }
    // 16-bit images come down to 8 bits; others are taken as 0..255
    float to_byte = info.data_type == "UInt16" ? 255.0f / 65535.0f : 1.0f;
    for (Grid& channel : rgb) {
        if (!resample(std::move(channel), FILE_TEXTURE_SIZE, FILE_TEXTURE_SIZE, channel, error)) {
            error = image + ": " + error;
            return false;
        }
        for (float& v : channel.cells)
            v *= to_byte;
    }
    files.emplace_back(name, texture_bmp(rgb));
    return true;
}

}  // namespace

bool read_raster(const std::string& path, int channels, bool report_progress, std::vector<Grid>& out, Source& info,
                 std::string& error)
{
    info = Source();
    info.path = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT ? "no such file" : std::string("cannot be read: ") + strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a raster";
        return false;
    }
    if (access(path.c_str(), R_OK) != 0) {
        error = std::string("cannot be read: ") + strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        error = "is empty, not a raster";
        return false;
    }
    QuietGdal quiet;
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!ds) {
        error = "not a raster GDAL can read";
        return false;
    }
    info.driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds));
    info.width = GDALGetRasterXSize(ds);
    info.height = GDALGetRasterYSize(ds);
    info.bands = GDALGetRasterCount(ds);
    if (info.bands < 1 || info.width < 1 || info.height < 1) {
        GDALClose(ds);
        error = "holds no raster band";
        return false;
    }
    read_georeference(ds, info);
    GDALRasterBandH first = GDALGetRasterBand(ds, 1);
    info.data_type = GDALGetDataTypeName(GDALGetRasterDataType(first));
    GDALColorTableH palette = GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex
                                  ? GDALGetRasterColorTable(first)
                                  : nullptr;
    bool colour = info.bands >= 3 && GDALGetRasterColorInterpretation(first) == GCI_RedBand;
    if (channels == 3 && info.bands >= 3 && !palette)
        colour = true;  // a texture takes the first three bands as red, green and blue
    info.luminance = channels == 1 && (colour || palette);

    int tenths = -1;
    bool progress = report_progress && (long)info.width * info.height > PROGRESS_PIXELS;
    int reads = colour ? 3 : 1;
    std::vector<std::vector<float>> bands((size_t)reads);
    bool ok = true;
    for (int i = 0; i < reads && ok; i++) {
        void* scaled = progress ? GDALCreateScaledProgress((double)i / reads, (double)(i + 1) / reads,
                                                           progress_to_stderr, &tenths)
                                : nullptr;
        ok = read_band(GDALGetRasterBand(ds, i + 1), info.width, info.height,
                       progress ? GDALScaledProgress : nullptr, scaled, bands[(size_t)i], error);
        if (scaled)
            GDALDestroyScaledProgress(scaled);
    }
    // palette entries as colours, indexed by the cell values
    std::vector<std::vector<float>> table(3);
    if (ok && palette) {
        for (int e = 0; e < GDALGetColorEntryCount(palette); e++) {
            const GDALColorEntry* c = GDALGetColorEntry(palette, e);
            table[0].push_back(c->c1);
            table[1].push_back(c->c2);
            table[2].push_back(c->c3);
        }
    }
    GDALClose(ds);
    if (!ok)
        return false;

    size_t n = (size_t)info.width * info.height;
    auto channel_from = [&](int c) {  // channel c (0 red, 1 green, 2 blue) of every cell
        Grid g;
        g.width = info.width;
        g.height = info.height;
        if (palette) {
            g.cells.resize(n);
            for (size_t i = 0; i < n; i++) {
                float v = bands[0][i];
                g.cells[i] = std::isnan(v) || v < 0 || v >= (float)table[(size_t)c].size()
                                 ? NAN
                                 : table[(size_t)c][(size_t)v];
            }
        } else {
            g.cells = bands[colour ? (size_t)c : 0];
        }
        return g;
    };
    out.clear();
    if (channels == 3) {
        for (int c = 0; c < 3; c++)
            out.push_back(channel_from(c));
    } else if (info.luminance) {
        std::vector<Grid> rgb;
        for (int c = 0; c < 3; c++)
            rgb.push_back(channel_from(c));
        bands.clear();
        Grid g = std::move(rgb[0]);
        for (size_t i = 0; i < n; i++)
            g.cells[i] = luminance(g.cells[i], rgb[1].cells[i], rgb[2].cells[i]);
        out.push_back(std::move(g));
    } else {
        Grid g;
        g.width = info.width;
        g.height = info.height;
        g.cells = std::move(bands[0]);
        out.push_back(std::move(g));
    }

    info.valid_cells = range_of(out[0], info.lowest, info.highest);
    info.nodata_cells = (long)n - info.valid_cells;
    return true;
}

bool resample(Grid in, int width, int height, Grid& out, std::string& error)
{
    QuietGdal quiet;
    for (float& v : in.cells)
        if (std::isnan(v))
            v = NO_DATA;
    bool ok = resample_sentinel(in, width, height, out, error);
    for (float& v : out.cells)
        if (v == NO_DATA)
            v = NAN;
    return ok;
}

Mapping choose_mapping(const Source& input, const Grid& field, const ImportOptions& opts)
{
    Mapping m;
    if (range_of(field, m.lowest, m.highest) == 0) {
        m.lowest = input.lowest;
        m.highest = input.highest;
    }
    switch (opts.sea) {
    case ImportOptions::SEA_GIVEN:
        m.sea = true;
        m.sea_level = opts.sea_level;
        m.reason = "given (--sea-level)";
        break;
    case ImportOptions::SEA_NONE:
        m.reason = "none (--sea-level none)";
        break;
    case ImportOptions::SEA_AUTO:
        if (input.lowest < 0) {
            m.sea = true;
            m.sea_level = 0;
            m.reason = fmt("0 m, as the input goes down to %.6g m", input.lowest);
        } else {
            m.reason = "none, as nothing in the input lies below 0 m";
        }
        break;
    }
    if (!m.sea)
        m.metres_per_step = (m.highest - m.lowest) / (LAND_TOP - LAND_BOTTOM);
    else if (m.highest > m.sea_level)
        m.metres_per_step = (m.highest - m.sea_level) / (LAND_TOP - LAND_BOTTOM);
    else
        m.metres_per_step = std::max(0.0, m.sea_level - m.lowest) / SEA_TOP;
    return m;
}

uint8_t height_of(float elevation, const Mapping& m)
{
    if (std::isnan(elevation))
        return m.sea ? SEA_TOP : LAND_BOTTOM;
    double v = elevation;
    auto land = [&](double from) {  // from -> 6 .. highest -> 255
        if (m.highest <= from)
            return LAND_BOTTOM;
        long h = LAND_BOTTOM + std::lround((v - from) / (m.highest - from) * (LAND_TOP - LAND_BOTTOM));
        return (int)std::clamp(h, (long)LAND_BOTTOM, (long)LAND_TOP);
    };
    if (!m.sea)
        return (uint8_t)land(m.lowest);
    if (v > m.sea_level)
        return (uint8_t)land(m.sea_level);
    if (m.sea_level <= m.lowest)
        return SEA_TOP;
    long h = std::lround((v - m.lowest) / (m.sea_level - m.lowest) * SEA_TOP);
    return (uint8_t)std::clamp(h, 0L, (long)SEA_TOP);
}

std::vector<uint8_t> map_heights(const Grid& field, const Mapping& m)
{
    std::vector<uint8_t> h(field.cells.size());
    for (size_t i = 0; i < h.size(); i++)
        h[i] = height_of(field.cells[i], m);
    return h;
}

std::vector<uint8_t> heightmap_bmp(const std::vector<uint8_t>& heights)
{
    // stored row 0 is the bottom of the picture: the raster's last (southern) row
    return bmp::grey_file(GRID_SIDE, GRID_SIDE,
                          [&](int x, int y) { return heights[(size_t)(GRID_SIDE - 1 - y) * GRID_SIDE + x]; });
}

std::vector<uint8_t> texture_bmp(const std::vector<Grid>& rgb)
{
    auto byte = [](float v) { return std::isnan(v) ? 0u : (uint32_t)std::clamp(std::lround(v), 0L, 255L); };
    return bmp::file(FILE_TEXTURE_SIZE, FILE_TEXTURE_SIZE, [&](int x, int y) {
        size_t i = (size_t)(FILE_TEXTURE_SIZE - 1 - y) * FILE_TEXTURE_SIZE + x;
        return byte(rgb[0].cells[i]) << 16 | byte(rgb[1].cells[i]) << 8 | byte(rgb[2].cells[i]);
    });
}

WorldScale scale_of(const Source& input, const Mapping& m)
{
    WorldScale s;
    s.vertical_metres_per_unit = m.metres_per_step / HEIGHT_SCALE;
    if (!input.georeferenced)
        return s;
    // the GRID_SIDE samples cover the whole extent, one unit apart
    s.horizontal_known = true;
    s.x_metres_per_unit = input.ground_width / GRID_SIDE;
    s.z_metres_per_unit = input.ground_height / GRID_SIDE;
    if (s.vertical_metres_per_unit > 0) {
        s.exaggeration_x = s.x_metres_per_unit / s.vertical_metres_per_unit;
        s.exaggeration_z = s.z_metres_per_unit / s.vertical_metres_per_unit;
    }
    return s;
}

bool write_files(const std::string& dir, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                 std::string& error)
{
    std::vector<std::string> made, temps;
    auto undo = [&]() {
        for (const std::string& t : temps)
            unlink(t.c_str());
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            rmdir(it->c_str());
    };
    if (!make_folders(dir, made, error)) {
        undo();
        return false;
    }
    for (const auto& [name, bytes] : files) {
        std::string temp;
        bool ok = write_temporary(dir, name, bytes, temp, error);
        if (!temp.empty())
            temps.push_back(temp);
        if (!ok) {
            undo();
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); i++) {
        std::string target = dir + "/" + files[i].first;
        if (rename(temps[i].c_str(), target.c_str()) != 0) {
            error = target + ": cannot replace it: " + strerror(errno);
            temps.erase(temps.begin(), temps.begin() + (long)i);  // the ones before are in place
            made.clear();
            undo();
            return false;
        }
    }
    return true;
}

bool import_terrain(const ImportOptions& opts, ImportResult& result, std::string& error)
{
    result = ImportResult();
    result.dir = opts.dir;
    std::vector<Grid> channel;
    if (!read_raster(opts.input, 1, true, channel, result.input, error)) {
        error = opts.input + ": " + error;
        return false;
    }
    if (result.input.valid_cells == 0) {
        error = opts.input + ": band 1 holds no elevation: every cell is nodata";
        return false;
    }
    Grid field;
    if (!resample(std::move(channel[0]), GRID_SIDE, GRID_SIDE, field, error)) {
        error = opts.input + ": " + error;
        return false;
    }
    channel.clear();
    result.map = choose_mapping(result.input, field, opts);
    result.heights = map_heights(field, result.map);
    for (size_t i = 0; i < field.cells.size(); i++) {
        result.no_data_cells += std::isnan(field.cells[i]);
        result.sea_cells += result.heights[i] <= SEA_TOP;
    }
    result.scale = scale_of(result.input, result.map);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    files.emplace_back(HEIGHT_FILE_NAME, heightmap_bmp(result.heights));
    if (!plan_texture(opts.waves, opts.dir, WAVES_FILE_NAME, sample::waves_bmp, result, files, error) ||
        !plan_texture(opts.ground, opts.dir, GROUND_FILE_NAME, sample::ground_bmp, result, files, error))
        return false;
    if (!write_files(opts.dir, files, error))
        return false;
    for (const auto& f : files)
        result.written.push_back(f.first);
    return true;
}

std::string summary(const ImportResult& r)
{
    const Source& in = r.input;
    const Mapping& m = r.map;
    const WorldScale& s = r.scale;
    const double cells = (double)GRID_SIDE * GRID_SIDE;
    std::string out;
    auto line = [&](const char* label, const std::string& text) { out += fmt("%-11s%s\n", label, text.c_str()); };

    line("input", fmt("%s (%s, %s, %d x %d cells%s)", in.path.c_str(), in.driver.c_str(), in.data_type.c_str(),
                      in.width, in.height, in.luminance ? ", colour taken as luminance" : ""));
    line("elevation", fmt("%.6g .. %.6g m over %s cells; %s nodata cells", in.lowest, in.highest,
                          grouped(in.valid_cells).c_str(), grouped(in.nodata_cells).c_str()));
    std::string how = in.width > GRID_SIDE && in.height > GRID_SIDE ? "averaged down"
                      : in.width < GRID_SIDE && in.height < GRID_SIDE ? "enlarged (bilinear)"
                      : in.width == GRID_SIDE && in.height == GRID_SIDE ? "taken as it is"
                                                                         : "averaged or enlarged per axis";
    line("grid", fmt("%d x %d, %s%s", GRID_SIDE, GRID_SIDE, how.c_str(),
                     in.width != in.height ? "; the raster is not square and is stretched to the square" : ""));
    line("", fmt("grid range %.6g .. %.6g m; the grid's highest point is height %d%s", m.lowest, m.highest,
                 m.sea && m.highest <= m.sea_level ? SEA_TOP : LAND_TOP,
                 m.highest < in.highest ? fmt(" (the input's peak, %.6g m, comes to %.6g m in the grid)", in.highest,
                                              m.highest)
                                              .c_str()
                                        : ""));
    line("sea level", m.reason);
    if (m.sea) {
        line("mapping", fmt("%.4g m per height step above the sea level (6 .. 255); %.6g m and below is sea "
                            "(0 .. 5)",
                            m.metres_per_step, m.sea_level));
    } else {
        line("mapping", fmt("%.4g m per height step; the lowest ground, %.6g m, is height 6, just above the water",
                            m.metres_per_step, m.lowest));
        if (m.lowest == 0)
            line("", "the lowest ground is exactly 0 m: if that is sea, run again with --sea-level 0");
    }
    line("", fmt("sea %.1f %% of the grid", 100.0 * r.sea_cells / cells));
    if (r.no_data_cells > 0)
        line("", fmt("%s grid cells have no data under them and become %s", grouped(r.no_data_cells).c_str(),
                     m.sea ? "sea (5)" : "the lowest ground (6)"));
    if (s.horizontal_known) {
        line("world", fmt("256 x 256 units; 1 unit = %.4g m west to east (x), %.4g m south to north (-z)%s",
                          s.x_metres_per_unit, s.z_metres_per_unit,
                          in.geographic ? ", from degrees at the centre's latitude"
                          : in.units_assumed ? ", taking the unlabelled cell size as metres"
                                             : ""));
        line("", fmt("ground %.4g x %.4g km", in.ground_width / 1000, in.ground_height / 1000));
    } else {
        line("world", "256 x 256 units; horizontal scale unknown (the input is not georeferenced)");
    }
    if (s.vertical_metres_per_unit > 0) {
        std::string ex = s.horizontal_known ? fmt("; vertical exaggeration %.3g (x), %.3g (z)", s.exaggeration_x,
                                                  s.exaggeration_z)
                                            : "";
        line("vertical", fmt("1 unit = %.4g m, the full 12.75 units = %.4g m%s", s.vertical_metres_per_unit,
                             s.vertical_metres_per_unit * 12.75, ex.c_str()));
    } else {
        line("vertical", "flat: every cell is at the same height");
    }
    std::string wrote;
    for (const std::string& f : r.written) {
        bool sample = std::find(r.sampled.begin(), r.sampled.end(), f) != r.sampled.end();
        wrote += (wrote.empty() ? "" : ", ") + r.dir + "/" + f + (sample ? " (our sample texture)" : "");
    }
    line("wrote", wrote);
    for (const std::string& f : r.kept) {
        bool unfit = std::find(r.kept_unfit.begin(), r.kept_unfit.end(), f) != r.kept_unfit.end();
        line("kept", r.dir + "/" + f + " as it was" +
                         (unfit ? " (it does not fit the layout: see orvanel-import --check)" : ""));
    }
    return out;
}

}  // namespace importer
