// SPDX-License-Identifier: MIT
// vrt_sources.cpp -- the raw bands of a VRT file found in its XML and their files placed against its folder.
#include "importer/gdal/vrt_sources.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_string.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace importer {

namespace {

// does the file at path start as a VRT's XML?
bool looks_like_vrt(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char head[256] = "";
    size_t n = fread(head, 1, sizeof head - 1, f);
    fclose(f);
    head[n] = '\0';
    return strstr(head, "<VRTDataset") != nullptr;
}

// path with its symbolic links and dots resolved; empty when it does not exist
std::string resolved(const std::string& path)
{
    char out[PATH_MAX];
    return realpath(path.c_str(), out) ? std::string(out) : std::string();
}

// the raw source of band node, placed as GDAL places it (beside the VRT when relative to it)
std::string raw_file(CPLXMLNode* band, const std::string& folder)
{
    CPLXMLNode* name = CPLGetXMLNode(band, "SourceFilename");
    const char* file = name ? CPLGetXMLValue(name, nullptr, "") : "";
    bool relative = CPLTestBool(CPLGetXMLValue(name, "relativeToVRT", "0"));
    return relative ? folder + "/" + file : std::string(file);
}

}  // namespace

std::string raw_source_problem(const std::string& path)
{
    if (EQUAL(CPLGetConfigOption("GDAL_VRT_RAWRASTERBAND_ALLOWED_SOURCE", ""), "ALL") || !looks_like_vrt(path))
        return "";
    CPLXMLNode* root = CPLParseXMLFile(path.c_str());
    CPLXMLNode* vrt = root ? CPLGetXMLNode(root, "=VRTDataset") : nullptr;
    std::string folder = resolved(CPLGetPath(path.c_str())), problem;
    for (CPLXMLNode* n = vrt ? vrt->psChild : nullptr; n && problem.empty(); n = n->psNext) {
        if (n->eType != CXT_Element || !EQUAL(n->pszValue, "VRTRasterBand") ||
            !EQUAL(CPLGetXMLValue(n, "subClass", ""), "VRTRawRasterBand"))
            continue;
        std::string file = raw_file(n, folder), real = resolved(file);
        if (real.empty() || folder.empty() || real.compare(0, folder.size() + 1, folder + "/") != 0)
            problem = "its raw band reads " + file + ", outside the VRT's folder; allow that with --config "
                      "GDAL_VRT_RAWRASTERBAND_ALLOWED_SOURCE ALL";
    }
    if (root)
        CPLDestroyXMLNode(root);
    return problem;
}

}  // namespace importer
