// SPDX-License-Identifier: MIT
// geocoding.cpp -- the search request of a name, the key of its kept answer and the lines that show what was found.
#include "importer/core/geocoding.h"

#include "importer/core/placement.h"

#include <cctype>
#include <cstdio>

namespace place {

namespace {

// a labelled line as the importer's summary lays them out
std::string labelled(const char* label, const std::string& text)
{
    char pad[16];
    snprintf(pad, sizeof pad, "%-11s", label);
    return pad + text + "\n";
}

// a result's name and what it is: "Eiger (natural peak)"
std::string named(const FoundPlace& p)
{
    std::string name = p.display.empty() ? p.name : p.display;
    return p.kind.empty() ? name : name + " (" + p.kind + ")";
}

}  // namespace

std::string url_encoded(const std::string& text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::string geocoder_base(const std::string& given, const char* environment)
{
    std::string base = !given.empty()                          ? given
                       : environment && environment[0] != '\0' ? std::string(environment)
                                                               : std::string(DEFAULT_GEOCODER);
    if (base.back() != '/')
        base += '/';
    return base;
}

std::string search_url(const std::string& base, const std::string& name)
{
    return base + "search?q=" + url_encoded(name) + "&format=jsonv2&limit=" + std::to_string(SEARCH_LIMIT);
}

std::string answer_key(const std::string& base, const std::string& name) { return "search " + base + " " + name; }

std::string center_option(double lat, double lon)
{
    char buf[80];
    snprintf(buf, sizeof buf, "--center %.7g,%.7g", lat, lon);
    return buf;
}

std::string found_lines(const std::vector<FoundPlace>& found)
{
    if (found.empty())
        return "";
    const FoundPlace& first = found[0];
    std::string out = labelled("found", named(first)) +
                      labelled("", "at " + describe({first.lat, first.lon}) + ", taken: " +
                                       center_option(first.lat, first.lon));
    for (size_t i = 1; i < found.size(); i++)
        out += labelled(i == 1 ? "or" : "", center_option(found[i].lat, found[i].lon) + "   " + named(found[i]));
    return out;
}

}  // namespace place
