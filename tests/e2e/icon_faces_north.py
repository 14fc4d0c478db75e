#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# icon_faces_north.py -- an icon of the island shows it as the height field lies: north at the top, east to the right.
#
# Usage: python3 icon_faces_north.py ICON HEIGHTMAP
# ICON is anything ImageMagick reads (an ICO's largest image is taken);
# HEIGHTMAP the sample's heightmap.bmp, whose picture has north at the top
# (file row i is grid column i, and the camera starts at column 0, the
# south, looking north).  Land in the icon is what is not water blue; land
# in the heights is above the sea's 0..5.  The icon must agree with the
# heights on nearly every pixel, and better than in any turned or mirrored
# way (south at the top, say).  Exit status 1, saying how, when it does not.
import subprocess
import sys

SIDE = 128           # both pictures are compared at this size
AT_LEAST = 95.0      # per cent of pixels on which the icon must agree with the heights
MARGIN = 2.0         # points by which the right way must beat every other
SEA_TOP = 5          # the highest sea level of the height field


def raw(picture, channels):
    """The picture's pixels at SIDE x SIDE, one byte per channel."""
    kind = "rgb" if channels == 3 else "gray"
    out = subprocess.run(["convert", picture, "-filter", "box", "-resize", "%dx%d!" % (SIDE, SIDE), "-depth", "8",
                          kind + ":-"], check=True, capture_output=True).stdout
    if len(out) != SIDE * SIDE * channels:
        sys.exit("icon_faces_north: cannot read %s as a picture" % picture)
    return out


def largest_image(path):
    """path, or its largest image when it holds several (an ICO)."""
    sizes = subprocess.run(["identify", "-format", "%w\n", path], check=True, capture_output=True, text=True).stdout
    widths = [int(w) for w in sizes.split()]
    return path if len(widths) <= 1 else "%s[%d]" % (path, widths.index(max(widths)))


# the eight ways to lay a square picture down: where pixel (x, y) of the icon comes from
WAYS = {
    "as the heights lie": lambda x, y: (x, y),
    "south at the top": lambda x, y: (x, SIDE - 1 - y),
    "east and west swapped": lambda x, y: (SIDE - 1 - x, y),
    "turned half round": lambda x, y: (SIDE - 1 - x, SIDE - 1 - y),
    "rows and columns swapped": lambda x, y: (y, x),
    "turned a quarter left": lambda x, y: (y, SIDE - 1 - x),
    "turned a quarter right": lambda x, y: (SIDE - 1 - y, x),
    "swapped across the other diagonal": lambda x, y: (SIDE - 1 - y, SIDE - 1 - x),
}


def main():
    if len(sys.argv) != 3:
        print("usage: python3 icon_faces_north.py ICON HEIGHTMAP", file=sys.stderr)
        sys.exit(2)
    icon = raw(largest_image(sys.argv[1]), 3)
    heights = raw(sys.argv[2], 1)
    # water is the blended wave texture: clearly bluer than green
    icon_land = [not (icon[3 * k + 2] > icon[3 * k + 1] + 20) for k in range(SIDE * SIDE)]
    land = [h > SEA_TOP for h in heights]
    agree = {}
    for way, source in WAYS.items():
        same = 0
        for y in range(SIDE):
            for x in range(SIDE):
                sx, sy = source(x, y)
                same += icon_land[y * SIDE + x] == land[sy * SIDE + sx]
        agree[way] = 100.0 * same / (SIDE * SIDE)
    right = agree.pop("as the heights lie")
    best_wrong = max(agree, key=agree.get)
    if right < AT_LEAST or right < agree[best_wrong] + MARGIN:
        sys.exit("icon_faces_north: %s agrees with the heights on %.1f%% of its pixels, but %.1f%% with them laid %s"
                 % (sys.argv[1], right, agree[best_wrong], best_wrong))
    print("the icon agrees with the heights on %.1f%% of its pixels; laid any other way at most %.1f%% (%s)"
          % (right, agree[best_wrong], best_wrong))


main()
