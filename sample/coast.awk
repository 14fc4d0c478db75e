# SPDX-License-Identifier: MIT
# coast.awk -- a 200 x 160 signed coast as an ASCII grid on a 30 m UTM grid: sea in the south, hills to the north.
# Used by the end-to-end test and the README picture: awk -f coast.awk >coast.asc
BEGIN {
    w = 200; h = 160
    printf "ncols %d\nnrows %d\nxllcorner 500000\nyllcorner 5000000\ncellsize 30\nNODATA_value -9999\n", w, h
    for (r = 0; r < h; r++) {
        line = ""
        for (c = 0; c < w; c++) {
            north = (h - 1 - r) / (h - 1)                      # 0 on the south edge, 1 on the north
            e = (north - 0.35 - 0.06 * sin(c / 13.0)) * 1400   # a wavy shore; below 0 south of it
            if (e > 0) e += 260 * sin(c / 9.0) * sin(r / 7.0) + 180 * sin(c / 23.0 + r / 17.0) + 120
            line = line (c ? " " : "") int(e)
        }
        print line
    }
}
