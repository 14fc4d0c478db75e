// SPDX-License-Identifier: MIT
// check.cpp -- the header and size checks behind orvanel-import --check.
#include "importer/check/check.h"

#include "common/bmp_layout.h"
#include "importer/core/journal.h"
#include "importer/core/records.h"
#include "importer/core/text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace importer {

namespace {

// little-endian unsigned field of n bytes at byte at
uint32_t field(const uint8_t* h, int at, int n)
{
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; k--)
        v = v << 8 | h[at + k];
    return v;
}

// what a file that is not a bitmap looks like, from its first bytes
std::string kind_of(const uint8_t* h, long size)
{
    if (size >= 4 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G')
        return "a PNG image";
    if (size >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return "a JPEG image";
    if (size >= 4 && ((h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
                      (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)))
        return "a TIFF image";
    return "not a bitmap";
}

// the name of a header of this many bytes, as image tools call it
std::string header_name(uint32_t bytes)
{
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

// What a file must be, and how the user makes it.
struct Rules {
    std::string name;
    bool height = false;
    int side = 0;
    long want = 0;       // bytes
    std::string what;    // "terrain" or "texture"
    std::string fix;     // the command that makes it
    std::string layout;  // "257 x 257, 24-bit, 198,458 bytes"
};

// the rules of file name, one of the three
Rules rules_for(const std::string& name)
{
    Rules r;
    r.name = name;
    r.height = name == HEIGHT_FILE_NAME;
    r.side = r.height ? HEIGHT_FILE_SIDE : FILE_TEXTURE_SIZE;
    r.want = bmp_file_bytes(r.side, r.side);
    r.what = r.height ? "terrain" : "texture";
    r.fix = r.height ? "orvanel-import INPUT DIR"
                     : "orvanel-import --" + std::string(name == WAVES_FILE_NAME ? "waves" : "ground") +
                           " IMAGE INPUT DIR";
    r.layout = std::to_string(r.side) + " x " + std::to_string(r.side) + ", 24-bit, " + grouped(r.want) + " bytes";
    return r;
}

// The fields of a bitmap header that matter here; the old 12-byte header
// has 16-bit sizes and no compression field.
struct Header {
    uint32_t offset, info, planes, bits, compression;
    int32_t width, rows;
    bool core;
    long colours;  // entries of the colour table before the pixels
};

// the header fields of the first 54 bytes
Header parse_header(const uint8_t* h)
{
    Header f;
    f.offset = field(h, 10, 4);
    f.info = field(h, 14, 4);
    f.core = f.info == 12;
    f.width = f.core ? (int16_t)field(h, 18, 2) : (int32_t)field(h, 18, 4);
    f.rows = f.core ? (int16_t)field(h, 20, 2) : (int32_t)field(h, 22, 4);
    f.planes = field(h, f.core ? 22 : 26, 2);
    f.bits = field(h, f.core ? 24 : 28, 2);
    f.compression = f.core ? 0 : field(h, 30, 4);
    f.colours = f.bits <= 8 ? (f.core || field(h, 46, 4) == 0 ? 1L << f.bits : (long)field(h, 46, 4)) : 0;
    return f;
}

// Is the path a regular, non-empty file?  Says what it is instead when not.
bool present(const std::string& path, const Rules& r, std::vector<std::string>& problems, long& size)
{
    auto report = [&](const std::string& text) { problems.push_back(r.name + ": " + text); };
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            report(std::string("missing; the program would go without ") +
                   (r.height ? "terrain (sky and water only)" : "this texture") + "; make it with " + r.fix);
        else
            report(std::string("cannot be looked at: ") + strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        report(std::string(S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file") +
               ", not a bitmap; remove it and make the file with " + r.fix);
        return false;
    }
    size = (long)st.st_size;
    if (size == 0)
        report("empty (0 bytes); the program expects " + r.layout + "; make it with " + r.fix);
    return size > 0;
}

// The first 54 bytes into h, when the file starts as a bitmap and holds them; says why not instead.
bool read_header(const std::string& path, const Rules& r, long size, uint8_t* h, std::vector<std::string>& problems)
{
    auto report = [&](const std::string& text) { problems.push_back(r.name + ": " + text); };
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        report(std::string("cannot be read: ") + strerror(errno));
        return false;
    }
    size_t got = fread(h, 1, BMP_HEADER_BYTES, f);
    fclose(f);
    if (got < 2 || h[0] != 'B' || h[1] != 'M') {
        report(kind_of(h, (long)got) + " (it does not start with BM); the program expects a BMP of " + r.layout +
               "; convert it with " + r.fix);
        return false;
    }
    if (got < (size_t)BMP_HEADER_BYTES) {
        report("too short: " + grouped(size) + " bytes, less than the 54-byte header; the program expects " +
               r.layout + "; make it again with " + r.fix);
        return false;
    }
    return true;
}

// where the header and the pixel start differ from the layout
void check_placement(const Header& f, const Rules& r, std::vector<std::string>& problems)
{
    auto report = [&](const std::string& text) { problems.push_back(r.name + ": " + text); };
    if (f.info != (uint32_t)BMP_INFO_HEADER_BYTES)
        report(std::to_string(f.info) + "-byte header" + header_name(f.info) +
               "; the program expects the 40-byte BMP3 header, so the " + r.what +
               " would be shifted; write it with BMP3: or " + r.fix);
    // pixels right after the header and its colour table follow from the line above; any other start is news
    long expected_offset = BMP_FILE_HEADER_BYTES + (long)f.info + f.colours * (f.core ? 3 : 4);
    if (f.offset != (uint32_t)BMP_HEADER_BYTES && (long)f.offset != expected_offset)
        report("pixels start at byte " + std::to_string(f.offset) + ", not 54, so the " + r.what +
               " would be shifted; write it as a 24-bit BMP3 or with " + r.fix);
}

// where the picture's size and direction differ from the layout
void check_shape(const Header& f, const Rules& r, std::vector<std::string>& problems)
{
    auto report = [&](const std::string& text) { problems.push_back(r.name + ": " + text); };
    std::string side = std::to_string(r.side), square = side + " x " + side;
    if (f.width != r.side)
        report(std::to_string(f.width) + " pixels wide; the program expects " + side +
               " and would read the rows out of step (noise); resize it to " + square + " or make it with " + r.fix);
    if (f.rows < 0)
        report("stored top down (height " + std::to_string(f.rows) +
               "); the program would show it mirrored north to south; write it bottom-up with " + r.fix);
    if (f.rows != r.side && f.rows != -r.side)
        report(std::to_string(f.rows < 0 ? -(long)f.rows : (long)f.rows) + " pixels tall; the program expects " +
               side + "; resize it to " + square + " or make it with " + r.fix);
}

// where the pixels' format differs from plain 24-bit
void check_pixels(const Header& f, const Rules& r, std::vector<std::string>& problems)
{
    auto report = [&](const std::string& text) { problems.push_back(r.name + ": " + text); };
    if (f.planes != 1)
        report(std::to_string(f.planes) + " colour planes in the header; a BMP has 1; make it again with " + r.fix);
    if (f.bits == 8)
        report("8-bit pixels with a colour table (a palette image); the program expects 24-bit pixels and would "
               "take palette entries and indices as pixels; write it with -type TrueColor or " + r.fix);
    else if (f.bits == 32)
        report("32-bit pixels (with alpha); the program expects 24-bit pixels, so the " + r.what +
               " would be skewed; drop the alpha with -type TrueColor or make it with " + r.fix);
    else if (f.bits != 24)
        report(std::to_string(f.bits) + "-bit pixels; the program expects 24-bit pixels; write it with "
               "-type TrueColor or " + r.fix);
    if (f.compression != 0)
        report(compression_name(f.compression) + "; the program expects plain uncompressed pixels; write it with " +
               "-compress None or " + r.fix);
}

// with a right header, a wrong size is the fault
void check_size(long size, const Rules& r, std::vector<std::string>& problems)
{
    auto report = [&](const std::string& text) { problems.push_back(r.name + ": " + text); };
    if (size < r.want)
        report(grouped(size) + " bytes, " + grouped(r.want - size) + " short of the " + grouped(r.want) +
               " of the layout (" + r.layout + "); the last rows would be missing; make it again with " + r.fix);
    else if (size > r.want)
        report(grouped(size) + " bytes, " + grouped(size - r.want) + " more than the " + grouped(r.want) +
               " of the layout (" + r.layout + "); the file holds more than the pixels the program reads; make it "
               "again with " + r.fix);
}

}  // namespace

std::vector<std::string> check_file(const std::string& dir, const std::string& name)
{
    Rules r = rules_for(name);
    std::string path = join_path(dir, name);
    std::vector<std::string> problems;
    long size = 0;
    uint8_t h[BMP_HEADER_BYTES] = {};
    if (!present(path, r, problems, size) || !read_header(path, r, size, h, problems))
        return problems;
    Header f = parse_header(h);
    check_placement(f, r, problems);
    check_shape(f, r, problems);
    check_pixels(f, r, problems);
    // a wrong header explains a wrong size
    if (problems.empty())
        check_size(size, r, problems);
    return problems;
}

namespace {

// does a live import hold dir's lock (so that its journal and temporaries are its own, not left over)?
bool import_running(const std::string& dir)
{
#if defined(_WIN32)
    (void)dir;
    return false;
#else
    int fd = open((dir + "/" + LOCK_FILE_NAME).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
#endif
}

}  // namespace

std::vector<std::string> check_folder(const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return {dir + ": no such folder; make the files with orvanel-import INPUT " + dir};
    if (!S_ISDIR(st.st_mode))
        return {dir + ": not a folder; give the folder that holds the three files"};
    std::vector<std::string> all;
    // files that each fit may still be of two imports
    if (import_running(dir))
        return {dir + ": an import is writing into it now; check it again when that import is done"};
    Journal j;
    std::string why;
    JournalFound found = find_journal(dir, j, why);
    if (found == JournalFound::UNREADABLE)
        all.push_back(why + "; whether an import was cut short is not known");
    if (found == JournalFound::READ && j.placing)
        all.push_back(dir + ": an import into it was cut short while it replaced the files, which may now be of two "
                            "imports; orvanel-import --repair " + dir + " (or the next import into it) completes it");
    for (const char* name : {HEIGHT_FILE_NAME, WAVES_FILE_NAME, GROUND_FILE_NAME}) {
        std::vector<std::string> p = check_file(dir, name);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

int report_folder(const std::string& dir, std::string& out)
{
    std::vector<std::string> problems = check_folder(dir);
    for (const std::string& p : problems)
        out += p + "\n";
    if (problems.empty())
        out += dir + ": heightmap.bmp, waves.bmp and ground.bmp fit the layout the program reads\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace importer
