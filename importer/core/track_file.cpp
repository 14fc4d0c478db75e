// SPDX-License-Identifier: MIT
// track_file.cpp -- the round side of a track's square and the text of track.txt.
#include "importer/core/track_file.h"

#include "importer/core/text.h"

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

constexpr double MARGIN_SHARE = 0.1;  // of the track's reach, on each side
constexpr double MIN_MARGIN = 200;    // metres: a few vertices beyond the ends even of a short walk
constexpr double ROUND[] = {1, 2, 3, 5};  // round figures of each power of ten

}  // namespace

double track_square_size(double half, double min_size, double max_size)
{
    double need = 2 * (half + std::max(MARGIN_SHARE * half, MIN_MARGIN));
    for (double power = 1; power <= max_size; power *= 10)
        for (double r : ROUND) {
            double size = r * power;
            if (size >= need && size >= min_size && size <= max_size)
                return size;
        }
    return 0;
}

std::vector<uint8_t> track_file(const std::vector<GridPoint>& points, const std::string& from)
{
    std::string text = "# track.txt -- a GPS track in world units, written by orvanel-import from " + from + "\n" +
                       "# x z: x the grid row (north to south), z the grid column (west to east), in the order walked\n";
    for (const GridPoint& p : points)
        text += fmt("%.6f %.6f\n", p.x, p.z);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace importer
