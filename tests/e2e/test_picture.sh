#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_picture.sh -- the first frame over the sample island shows what a person expects: sky, terrain, water.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

e2e_make_data "$WORK/data"
# the generator reports a folder it cannot write into
if "$MAKE_DATA" "$WORK/no-such-folder" 2>"$WORK/make-data.err"; then
    e2e_fail "make_sample_data succeeded on a folder that does not exist"
fi
[ -s "$WORK/make-data.err" ] || e2e_fail "make_sample_data failed silently on a missing folder"
mkdir "$WORK/default"
(cd "$WORK/default" && "$MAKE_DATA") || e2e_fail "make_sample_data without a folder argument failed"
for f in heightmap.bmp waves.bmp ground.bmp; do
    cmp -s "$WORK/default/$f" "$WORK/data/$f" || e2e_fail "make_sample_data without a folder argument did not write $f into the current folder"
done
e2e_note "make_sample_data writes into the current folder by default and fails on a missing one"
# the sample files are plain bitmaps that an ordinary image tool reads
for entry in "heightmap.bmp 257x257" "waves.bmp 128x128" "ground.bmp 128x128"; do
    read -r file size <<<"$entry"
    info=$(identify "$WORK/data/$file" 2>&1) || e2e_fail "identify cannot read $file: $info"
    grep -q "BMP.* $size " <<<"$info" || e2e_fail "identify sees $file as: $info (expected a $size BMP)"
done
e2e_note "identify reads the three bitmaps"

e2e_launch "$WORK/data"
shot="$WORK/first.png"

# The start pose looks from the shallow sea toward the island: from the top
# down the frame shows sky, the island with its peaks, then open water.
e2e_expect_colour "$shot" 640x30+0+0 "sky at the top" 'B >= 230 && B >= R + 60 && B >= G + 60 && R - G <= 10 && G - R <= 10'
top_r=$R
e2e_expect_colour "$shot" 640x30+0+160 "sky nearer the horizon" 'B >= 230 && B >= R + 30'
((R >= top_r + 8)) || e2e_fail "the sky does not pale toward the horizon: red/green $top_r at the top, $R lower down ($shot)"
e2e_note "the sky pales toward the horizon"
e2e_expect_colour "$shot" 640x25+0+250 "island below the horizon" 'G >= R + 40 && G >= B + 40'
e2e_expect_colour "$shot" 640x60+0+420 "water in the foreground" 'B >= G + 20 && G >= R + 20 && B <= 240'
# snowy summits stand on the skyline: white, unlike the sky's saturated blue
e2e_count "$shot" 640x60+0+190 'r > 0.7 && g > 0.7 && b - r < 0.12'
((COUNT >= 800)) || e2e_fail "only $COUNT snow-white pixels on the skyline (rows 190..249 of $shot); expected peaks"
e2e_note "$COUNT snow-white pixels of peaks on the skyline"
