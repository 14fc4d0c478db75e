// SPDX-License-Identifier: MIT
// mosaic.cpp -- the VRT mosaic of the tiles under a square: one-degree tiles on the finest grid, or pyramid tiles.
//
// The tiles that exist go into one VRT mosaic in /vsimem/, laid side by
// side in their own grid (the western tiles 360 degrees east where the
// square crosses the antimeridian, so the mosaic is continuous), and the
// mosaic is warped once onto the 257 x 257 vertices.  One warp of one
// mosaic matters: warping several tiles in one call computes the pixels
// along a seam from one tile only.
//
// The pyramid's tiles hold heights in their colours; the mosaic's one band
// is the sum of each tile's red, green and blue scaled by 256, 1 and 1/256
// (less 32768 once), so the warp resamples metres, never colours.
#include "importer/gdal/mosaic.h"

#include "importer/core/text.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

// a VRT source of band `band` of path into the mosaic's pixels (x, y, w, h), with its scaling when asked
std::string vrt_source(const char* kind, const std::string& path, int band, int width, int height, double x,
                       double y, double w, double h, const std::string& extra)
{
    char* escaped = CPLEscapeString(path.c_str(), -1, CPLES_XML);
    std::string s = fmt("    <%s%s>\n      <SourceFilename relativeToVRT=\"0\">%s</SourceFilename>\n"
                        "      <SourceBand>%d</SourceBand>\n",
                        kind, extra.c_str(), escaped, band);
    CPLFree(escaped);
    return s + fmt("      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"%d\" ySize=\"%d\"/>\n"
                   "      <DstRect xOff=\"%.12g\" yOff=\"%.12g\" xSize=\"%.12g\" ySize=\"%.12g\"/>\n",
                   width, height, x, y, w, h);
}

// the mosaic's frame: the VRT header up to its band
std::string vrt_head(int width, int height, const std::string& wkt, const double* gt)
{
    char* escaped = CPLEscapeString(wkt.c_str(), -1, CPLES_XML);
    std::string s = fmt("<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n", width, height);
    s += std::string("  <SRS>") + escaped + "</SRS>\n";
    CPLFree(escaped);
    return s + fmt("  <GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>\n", gt[0], gt[1], gt[3], gt[5]);
}

// xml written to path (in /vsimem/) and path added to the files to remove; false when it cannot be
bool write_vsimem(const std::string& path, const std::string& xml, std::vector<std::string>& files)
{
    VSILFILE* f = VSIFOpenL(path.c_str(), "wb");
    if (!f)
        return false;
    files.push_back(path);
    bool ok = VSIFWriteL(xml.data(), 1, xml.size(), f) == xml.size();
    return VSIFCloseL(f) == 0 && ok;
}

// a grid over whole degrees west .. east, south .. north: cells dx by dy, offset (ox, oy) from the degree lines
struct DegreeFrame {
    double gt[6];
    int width, height;
};
DegreeFrame degree_frame(int west, int east, int south, int north, double dx, double dy, double ox, double oy)
{
    DegreeFrame f = {{west + ox, dx, 0, north + 1 + oy, 0, -dy},
                     (int)std::lround((east + 1 - west) / dx),
                     (int)std::lround((north + 1 - south) / dy)};
    return f;
}

// a VRT of tiles of one cell size side by side on frame f; absent tiles are 0 m
std::string tiles_vrt(const DegreeFrame& f, const std::vector<const OpenedTile*>& tiles)
{
    std::string xml = vrt_head(f.width, f.height, tiles[0]->wkt, f.gt) +
                      "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n";
    for (const OpenedTile* t : tiles) {
        xml += vrt_source("SimpleSource", t->ref->path, 1, t->width, t->height, (t->gt[0] - f.gt[0]) / f.gt[1],
                          (f.gt[3] - t->gt[3]) / -f.gt[5], t->width, t->height, "");
        if (t->level >= 0)
            xml += fmt("      <OpenOptions><OOI key=\"OVERVIEW_LEVEL\">%d</OOI></OpenOptions>\n", t->level);
        xml += "    </SimpleSource>\n";
    }
    return xml + "  </VRTRasterBand>\n</VRTDataset>\n";
}

// A warped VRT at path of the mosaic at from onto the columns of frame
// `onto` and the rows of f (the same lines): bilinear across, as it stands down.
bool widen(const std::string& from, const DegreeFrame& f, const DegreeFrame& onto, const std::string& path)
{
    std::string te[4] = {fmt("%.17g", onto.gt[0]), fmt("%.17g", f.gt[3] + f.height * f.gt[5]),
                         fmt("%.17g", onto.gt[0] + onto.width * onto.gt[1]), fmt("%.17g", f.gt[3])};
    std::string w = std::to_string(onto.width), h = std::to_string(f.height);
    const char* argv[] = {"-of", "VRT", "-te", te[0].c_str(), te[1].c_str(), te[2].c_str(), te[3].c_str(), "-ts",
                          w.c_str(), h.c_str(), "-r", "bilinear", "-et", "0", nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(argv), nullptr);
    GDALDatasetH src = GDALOpenEx(from.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    GDALDatasetH out = src ? GDALWarp(path.c_str(), nullptr, 1, &src, opts, nullptr) : nullptr;
    GDALWarpAppOptionsFree(opts);
    bool ok = out != nullptr;
    if (out)
        GDALClose(out);
    if (src)
        GDALClose(src);
    return ok;
}

// the whole degrees under the square: its tiles' westernmost .. easternmost, southernmost .. northernmost
struct DegreeSpan {
    int west, east, south, north;
};
DegreeSpan degree_span(const std::vector<TileRef>& all)
{
    DegreeSpan d = {all[0].lon, all[0].lon, all[0].lat, all[0].lat};
    for (const TileRef& t : all) {
        d.west = std::min(d.west, t.lon);
        d.east = std::max(d.east, t.lon);
        d.south = std::min(d.south, t.lat);
        d.north = std::max(d.north, t.lat);
    }
    return d;
}

// the tiles by their cells' width, finest first
std::vector<std::vector<const OpenedTile*>> by_width(const std::vector<OpenedTile>& tiles)
{
    std::vector<std::vector<const OpenedTile*>> widths;
    for (const OpenedTile& t : tiles) {
        auto same = std::find_if(widths.begin(), widths.end(), [&](const std::vector<const OpenedTile*>& w) {
            return std::fabs(w[0]->gt[1] - t.gt[1]) < 1e-12;
        });
        if (same == widths.end())
            widths.push_back({&t});
        else
            same->push_back(&t);
    }
    std::sort(widths.begin(), widths.end(), [](const auto& a, const auto& b) { return a[0]->gt[1] < b[0]->gt[1]; });
    return widths;
}

// the frame of one width's tiles w across the span d, over its own rows of
// degrees (or all of d's), offset from the degree lines as its tiles are
DegreeFrame width_frame(const std::vector<const OpenedTile*>& w, const DegreeSpan& d, bool all_rows)
{
    int s = w[0]->ref->lat, n = s;
    for (const OpenedTile* t : w) {
        s = std::min(s, t->ref->lat);
        n = std::max(n, t->ref->lat);
    }
    const OpenedTile& t = *w[0];
    return degree_frame(d.west, d.east, all_rows ? d.south : s, all_rows ? d.north : n, t.gt[1], -t.gt[5],
                        t.gt[0] - t.ref->lon, t.gt[3] - (t.ref->lat + 1));
}

// the pyramid's columns and rows under the square, as placed
struct TileSpan {
    int x0, x1, y0, y1;
    bool wraps;        // the square crosses the antimeridian
    bool west_of_zero;  // some of its tiles are placed west of column 0
    int count;          // columns of the world at this zoom
    // tile t's column as placed: east of the last one where the square wraps
    int column(const TileRef& t) const { return t.pyramid.x + (west_of_zero ? count : 0); }
};
TileSpan tile_span(const std::vector<TileRef>& all)
{
    TileSpan s = {0, 0, all[0].pyramid.y, all[0].pyramid.y, false, false, 1 << all[0].pyramid.z};
    for (const TileRef& t : all) {
        s.wraps |= t.pyramid.x != t.pyramid.name_x;
        s.west_of_zero |= t.pyramid.x < 0;
    }
    s.x0 = s.x1 = s.column(all[0]);
    for (const TileRef& t : all) {
        s.x0 = std::min(s.x0, s.column(t));
        s.x1 = std::max(s.x1, s.column(t));
        s.y0 = std::min(s.y0, t.pyramid.y);
        s.y1 = std::max(s.y1, t.pyramid.y);
    }
    return s;
}

// The pyramid mosaic's coordinate system as WKT: Web Mercator, or across
// the antimeridian a Mercator of the same sphere whose central meridian is
// 180 degrees, where the tiles lie side by side (beyond the world's edge,
// the warp would find nothing).
std::string mercator_wkt(bool wraps)
{
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (wraps)
        OSRSetFromUserInput(srs, "+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=180 +x_0=0 +y_0=0 +k=1 +units=m "
                                 "+nadgrids=@null +wktext +no_defs");
    else
        OSRImportFromEPSG(srs, 3857);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    return text;
}

}  // namespace

// Tiles narrow towards the poles: where the square meets tiles of two
// widths, each width first gets its own mosaic, continuous from west to
// east, and a warped view of that onto the finest columns goes into the
// mosaic.  Resampling the tiles one by one inside the mosaic would
// interpolate each tile's edge without its neighbour.  Rows stay as they
// are: every tile has the same.
bool degree_mosaic(const std::vector<TileRef>& all, const std::vector<OpenedTile>& tiles, const std::string& stem,
                   std::vector<std::string>& files)
{
    DegreeSpan d = degree_span(all);
    std::vector<std::vector<const OpenedTile*>> widths = by_width(tiles);
    DegreeFrame top = width_frame(widths[0], d, true);
    if (widths.size() == 1)
        return write_vsimem(stem + ".vrt", tiles_vrt(top, widths[0]), files);
    std::string xml = vrt_head(top.width, top.height, widths[0][0]->wkt, top.gt) +
                      "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n";
    for (size_t k = 0; k < widths.size(); k++) {
        DegreeFrame f = width_frame(widths[k], d, false);
        std::string own = fmt("%s-%zu-tiles.vrt", stem.c_str(), k), onto = fmt("%s-%zu.vrt", stem.c_str(), k);
        if (!write_vsimem(own, tiles_vrt(f, widths[k]), files))
            return false;
        if (k > 0) {
            files.push_back(onto);
            if (!widen(own, f, top, onto))
                return false;
        }
        xml += vrt_source("SimpleSource", k > 0 ? onto : own, 1, top.width, f.height, 0,
                          (top.gt[3] - f.gt[3]) / -top.gt[5], top.width, f.height, "") +
               "    </SimpleSource>\n";
    }
    return write_vsimem(stem + ".vrt", xml + "  </VRTRasterBand>\n</VRTDataset>\n", files);
}

bool pyramid_mosaic(const std::vector<TileRef>& all, const std::vector<const TileRef*>& present,
                    const std::string& stem, std::vector<std::string>& files)
{
    TileSpan s = tile_span(all);
    int n = place::PYRAMID_TILE;
    double tile_metres = 2 * place::WEB_MERCATOR_HALF / s.count;
    double west = -place::WEB_MERCATOR_HALF + s.x0 * tile_metres - (s.wraps ? place::WEB_MERCATOR_HALF : 0);
    double mgt[6] = {west, tile_metres / n, 0, place::WEB_MERCATOR_HALF - s.y0 * tile_metres, 0, -tile_metres / n};
    std::string xml = vrt_head((s.x1 - s.x0 + 1) * n, (s.y1 - s.y0 + 1) * n, mercator_wkt(s.wraps), mgt);
    xml += "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTDerivedRasterBand\">\n"
           "    <PixelFunctionType>sum</PixelFunctionType>\n"
           "    <SourceTransferType>Float32</SourceTransferType>\n";
    // metres = R * 256 + G + B / 256 - 32768, the offset carried by the red source
    const char* scaling[3] = {"      <ScaleOffset>-32768</ScaleOffset>\n      <ScaleRatio>256</ScaleRatio>\n",
                              "      <ScaleRatio>1</ScaleRatio>\n", "      <ScaleRatio>0.00390625</ScaleRatio>\n"};
    for (const TileRef* t : present)
        for (int band = 1; band <= 3; band++) {
            xml += vrt_source("ComplexSource", t->path, band, n, n, (s.column(*t) - s.x0) * n,
                              (t->pyramid.y - s.y0) * n, n, n, "");
            xml += std::string(scaling[band - 1]) + "    </ComplexSource>\n";
        }
    return write_vsimem(stem + ".vrt", xml + "  </VRTRasterBand>\n</VRTDataset>\n", files);
}

}  // namespace importer
