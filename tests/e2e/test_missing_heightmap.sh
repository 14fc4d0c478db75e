#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_missing_heightmap.sh -- without "heightmap.bmp" the program still prints its banner, opens its window and draws the sky.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

e2e_make_data "$WORK/data"
rm -f "$WORK/data/heightmap.bmp"
e2e_launch "$WORK/data"

e2e_expect_banner
e2e_note "banner on stdout"
e2e_expect_window_geometry
e2e_expect_running 3

# No terrain: the sky dome fills the upper half, the water plane (the wave
# texture over the black clear colour) the lower half, split at the horizon.
shot="$WORK/running.png"
e2e_expect_colour "$shot" 640x60+0+0 "sky at the top" 'B >= 230 && B >= R + 60 && B >= G + 60'
e2e_expect_colour "$shot" 640x40+0+190 "sky above the horizon" 'B >= 230 && R > 150 && G > 150'
e2e_expect_colour "$shot" 640x100+0+380 "water below the horizon" 'B >= 80 && B <= 220 && B >= R + 60'

e2e_stop_program
e2e_expect_banner
