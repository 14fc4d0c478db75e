// SPDX-License-Identifier: MIT
// check.cpp -- the header and size checks behind orvanel-import --check.
#include "importer/check.h"

#include "common/bmp_layout.h"
#include "importer/text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace importer {

namespace {

// little-endian unsigned field of n bytes at byte at
uint32_t field(const uint8_t* h, int at, int n)
{
    // Works from the highest byte down, so the byte at position at ends up lowest: 36 00 00 00
    // (hex) gives 0x36, which is 54. n must be at most 4, or the first bytes shifted in fall off
    // the top.
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; k--)
        v = v << 8 | h[at + k];
    return v;
}

// what a file that is not a bitmap looks like, from its first bytes
std::string kind_of(const uint8_t* h, long size)
{
    // size is the count of bytes really read, not the file's size, so each signature is tested
    // only when all its bytes came from the file.
    if (size >= 4 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G')
        return "a PNG image";
    if (size >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return "a JPEG image";
    // TIFF names its byte order first (II little-endian, MM big-endian), then stores 42 as a
    // 16-bit number in that order, hence the two patterns.
    if (size >= 4 && ((h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
                      (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)))
        return "a TIFF image";
    return "not a bitmap";
}

// the name of a header of this many bytes, as image tools call it
std::string header_name(uint32_t bytes)
{
    // The names start with a space because the caller joins them straight onto "-byte header"; an
    // unknown size adds nothing.
    switch (bytes) {
    case 12: return " (OS/2, BMP2)";
    case 108: return " (BMP4)";
    case 124: return " (BMP5)";
    default: return "";
    }
}

// why a file of this compression code cannot be read as plain pixels
std::string compression_name(uint32_t code)
{
    // Code 0 means uncompressed and must not come here, since default would call it "method 0";
    // check_file calls this only for other codes.
    switch (code) {
    case 1: return "run-length compressed (RLE8)";
    case 2: return "run-length compressed (RLE4)";
    case 3: return "stored with bit-field masks";
    case 4: return "JPEG-compressed";
    case 5: return "PNG-compressed";
    case 6: return "stored with alpha bit-field masks";
    default: return "compressed (method " + std::to_string(code) + ")";
    }
}

}  // namespace

// An empty result means the file fits. A fault that leaves no complete header to read returns at
// once as the only line; header faults are collected together, and the size is compared only when
// there are none. Any name other than the height file's is judged as a texture.
std::vector<std::string> check_file(const std::string& dir, const std::string& name)
{
    bool height = name == HEIGHT_FILE_NAME;
    int side = height ? HEIGHT_FILE_SIDE : FILE_TEXTURE_SIZE;
    // For a side of 257, a row is 771 bytes padded to 772, since BMP rows fill whole groups of
    // four; 257 rows and the 54 header bytes make 198,458.
    long want = bmp_file_bytes(side, side);
    std::string what = height ? "terrain" : "texture";
    std::string fix = height ? "orvanel-import INPUT DIR"
                             : "orvanel-import --" + std::string(name == WAVES_FILE_NAME ? "waves" : "ground") +
                                   " IMAGE INPUT DIR";
    std::string layout = std::to_string(side) + " x " + std::to_string(side) + ", 24-bit, " + grouped(want) +
                         " bytes";
    std::vector<std::string> problems;
    auto report = [&](const std::string& text) { problems.push_back(name + ": " + text); };

    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            report(std::string("missing; the program would go without ") +
                   (height ? "terrain (sky and water only)" : "this texture") + "; make it with " + fix);
        else
            report(std::string("cannot be looked at: ") + strerror(errno));
        return problems;
    }
    // Must come before fopen: opening a named pipe for reading would wait for a writer. stat
    // follows links, so a link to a regular file passes.
    if (!S_ISREG(st.st_mode)) {
        report(std::string(S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file") +
               ", not a bitmap; remove it and make the file with " + fix);
        return problems;
    }
    long size = (long)st.st_size;
    if (size == 0) {
        report("empty (0 bytes); the program expects " + layout + "; make it with " + fix);
        return problems;
    }
    uint8_t h[BMP_HEADER_BYTES] = {};
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        report(std::string("cannot be read: ") + strerror(errno));
        return problems;
    }
    size_t got = fread(h, 1, sizeof h, f);
    fclose(f);
    // Tested before the length, so that a 20-byte piece of a PNG is called a PNG image and not a
    // bitmap that is too short.
    if (got < 2 || h[0] != 'B' || h[1] != 'M') {
        report(kind_of(h, (long)got) + " (it does not start with BM); the program expects a BMP of " + layout +
               "; convert it with " + fix);
        return problems;
    }
    // Past this point all 54 bytes are filled, which the fixed positions read below rely on.
    if (got < (size_t)BMP_HEADER_BYTES) {
        report("too short: " + grouped(size) + " bytes, less than the 54-byte header; the program expects " +
               layout + "; make it again with " + fix);
        return problems;
    }

    uint32_t offset = field(h, 10, 4), info = field(h, 14, 4);
    // the old 12-byte header has 16-bit sizes and no compression field
    bool core = info == 12;
    // The casts bring back the sign: a stored height of 0xFFFFFEFF becomes -257, which marks rows
    // stored top down. The short header keeps its height at byte 20, because its width takes only
    // two bytes.
    int32_t width = core ? (int16_t)field(h, 18, 2) : (int32_t)field(h, 18, 4);
    int32_t rows = core ? (int16_t)field(h, 20, 2) : (int32_t)field(h, 22, 4);
    uint32_t planes = field(h, core ? 22 : 26, 2), bits = field(h, core ? 24 : 28, 2);
    // The 12-byte header ends at byte 26, so byte 30 already belongs to colours or pixels and must
    // not be taken for a compression code.
    uint32_t compression = core ? 0 : field(h, 30, 4);

    if (info != (uint32_t)BMP_INFO_HEADER_BYTES)
        report(std::to_string(info) + "-byte header" + header_name(info) +
               "; the program expects the 40-byte BMP3 header, so the " + what +
               " would be shifted; write it with BMP3: or " + fix);
    // pixels right after the header and its colour table follow from the lines above; any other start is news
    long colours = bits <= 8 ? (core || field(h, 46, 4) == 0 ? 1L << bits : (long)field(h, 46, 4)) : 0;
    // A 40-byte header with 256 colours gives 14 + 40 + 256 * 4 = 1078; a 124-byte header without
    // a table gives 138. Colour entries take 3 bytes after the old header, otherwise 4.
    long expected_offset = BMP_FILE_HEADER_BYTES + (long)info + colours * (core ? 3 : 4);
    // An expected start other than 54 can stay unreported here, as it needs another header size or
    // a colour table, and each of those gets its own line.
    if (offset != (uint32_t)BMP_HEADER_BYTES && (long)offset != expected_offset)
        report("pixels start at byte " + std::to_string(offset) + ", not 54, so the " + what +
               " would be shifted; write it as a 24-bit BMP3 or with " + fix);
    if (width != side)
        report(std::to_string(width) + " pixels wide; the program expects " + std::to_string(side) +
               " and would read the rows out of step (noise); resize it to " + std::to_string(side) + " x " +
               std::to_string(side) + " or make it with " + fix);
    if (rows < 0)
        report("stored top down (height " + std::to_string(rows) +
               "); the program would show it mirrored north to south; write it bottom-up with " + fix);
    // Direction is reported above, so -257 rows for a side of 257 add nothing here, while -100
    // gets both lines.
    if (rows != side && rows != -side)
        report(std::to_string(rows < 0 ? -(long)rows : (long)rows) + " pixels tall; the program expects " +
               std::to_string(side) + "; resize it to " + std::to_string(side) + " x " + std::to_string(side) +
               " or make it with " + fix);
    if (planes != 1)
        report(std::to_string(planes) + " colour planes in the header; a BMP has 1; make it again with " + fix);
    if (bits == 8)
        report("8-bit pixels with a colour table (a palette image); the program expects 24-bit pixels and would "
               "take palette entries and indices as pixels; write it with -type TrueColor or " + fix);
    else if (bits == 32)
        report("32-bit pixels (with alpha); the program expects 24-bit pixels, so the " + what +
               " would be skewed; drop the alpha with -type TrueColor or make it with " + fix);
    else if (bits != 24)
        report(std::to_string(bits) + "-bit pixels; the program expects 24-bit pixels; write it with "
               "-type TrueColor or " + fix);
    // Not part of the chain on bits, so an RLE8 file is told about its palette and its
    // compression.
    if (compression != 0)
        report(compression_name(compression) + "; the program expects plain uncompressed pixels; write it with " +
               "-compress None or " + fix);
    // a wrong header explains a wrong size; with a right one, the size is the fault
    if (!problems.empty())
        return problems;
    // Only a file whose header fits gets here, so the size is its sole fault: with 198,458 wanted,
    // 198,000 bytes are reported as 458 short.
    if (size < want)
        report(grouped(size) + " bytes, " + grouped(want - size) + " short of the " + grouped(want) +
               " of the layout (" + layout + "); the last rows would be missing; make it again with " + fix);
    else if (size > want)
        report(grouped(size) + " bytes, " + grouped(size - want) + " more than the " + grouped(want) +
               " of the layout (" + layout + "); the file holds more than the pixels the program reads; make it "
               "again with " + fix);
    return problems;
}

std::vector<std::string> check_folder(const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return {dir + ": no such folder; make the files with orvanel-import INPUT " + dir};
    // Without this test, each of the three files would be reported as one that cannot be looked
    // at, hiding the single cause.
    if (!S_ISDIR(st.st_mode))
        return {dir + ": not a folder; --check takes the folder that holds the three files"};
    std::vector<std::string> all;
    // A faulty file does not end the loop, so one run lists the problems of all three, in this
    // order.
    for (const char* name : {HEIGHT_FILE_NAME, WAVES_FILE_NAME, GROUND_FILE_NAME}) {
        std::vector<std::string> p = check_file(dir, name);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

}  // namespace importer
