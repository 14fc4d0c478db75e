#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_coast.sh -- import a coast made here, start the program on it and see sky, land and sea; --check on good and broken folders.
source "$(dirname "$0")/lib.sh"
e2e_start "$1" "$2"
{ [ $# -ge 3 ] && [ -x "$3" ]; } || e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"
IMPORTER=$(realpath "$3")
e2e_need gdal_translate

# A 200 x 160 signed 16-bit coast on a 30 m grid: sea in the south, where
# the camera starts, and hills rising to the north.
awk -f "$(dirname "$0")/../../sample/coast.awk" >"$WORK/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$WORK/coast.asc" "$WORK/coast.tif" 2>"$WORK/translate.log" ||
    e2e_fail "gdal_translate cannot make the coast: $(head -c 400 "$WORK/translate.log")"

"$IMPORTER" "$WORK/coast.tif" "$WORK/data" >"$WORK/summary" 2>"$WORK/import.err" ||
    e2e_fail "orvanel-import failed on the coast: $(cat "$WORK/import.err")"
[ ! -s "$WORK/import.err" ] || e2e_fail "orvanel-import wrote to stderr: $(cat "$WORK/import.err")"
for want in "GTiff, Int16, 200 x 160 cells" "-573 .. 1292 m" "0 m, as the input goes down to -573 m" \
    "sea 3" "1 unit = 23.35 m west to east" "wrote      $WORK/data/heightmap.bmp"; do
    grep -qF -- "$want" "$WORK/summary" || e2e_fail "the summary lacks \"$want\": $(cat "$WORK/summary")"
done
e2e_note "the summary gives the input, the sea level, the share of sea and the scale"
for entry in "heightmap.bmp 198458" "waves.bmp 49206" "ground.bmp 49206"; do
    read -r file bytes <<<"$entry"
    [ "$(stat -c %s "$WORK/data/$file")" = "$bytes" ] || e2e_fail "$file is not $bytes bytes"
done
info=$(identify "$WORK/data/heightmap.bmp" 2>&1)
grep -q "BMP3 257x257 .*198458B" <<<"$info" || e2e_fail "identify sees heightmap.bmp as: $info"
"$IMPORTER" --check "$WORK/data" >"$WORK/check.out" || e2e_fail "--check rejects the imported folder: $(cat "$WORK/check.out")"
e2e_note "the imported files have the layout: $(cat "$WORK/check.out")"

# the picture the right way up: the sea (black, heights 0..5) along the bottom, land at the top
convert "$WORK/data/heightmap.bmp" "$WORK/heightmap.png"
e2e_expect_colour "$WORK/heightmap.png" 257x40+0+217 "sea along the bottom of the height picture" 'R <= 5'
e2e_expect_colour "$WORK/heightmap.png" 257x60+0+0 "land along its top" 'R >= 60'

e2e_launch "$WORK/data"
shot="$E2E_LOGS/first.png"
e2e_expect_stdout_banner
# From the sea toward the coast, at the raster's true height: sky above the
# hills, the lit land rising from the shore, water in front.
e2e_expect_colour "$shot" 640x60+0+0 "sky at the top" 'B >= 200 && B >= R + 40 && B >= G + 30'
e2e_expect_colour "$shot" 640x120+0+420 "water in the foreground" 'B >= R + 30 && B >= G + 10 && B <= 240'
e2e_count "$shot" 640x160+0+110 'g > b + 0.05 && g >= r'
((COUNT >= 20000)) || e2e_fail "only $COUNT pixels of land between rows 110 and 269 of $shot"
e2e_note "$COUNT pixels of land beyond the water"
# terrain, not noise: neighbouring pixels of the land band are alike
rough=$(convert "$shot" -crop 640x160+0+110 +repage -colorspace gray \( +clone -roll +1+0 \) -compose difference -composite \
    -format '%[fx:round(1000*mean)]' info:)
((rough <= 60)) || e2e_fail "the land band is rough (mean neighbour difference $rough/1000): noise, not terrain"
e2e_note "the land is smooth (mean neighbour difference $rough/1000)"
e2e_stop_program

# a broken folder: one line per problem, exit 1, and nothing changed
mkdir "$WORK/broken"
cp "$WORK/data/waves.bmp" "$WORK/broken/"
head -c 1000 "$WORK/data/ground.bmp" >"$WORK/broken/ground.bmp"
before=$(cd "$WORK/broken" && md5sum ./*)
status=0
"$IMPORTER" --check "$WORK/broken" >"$WORK/broken.out" || status=$?
[ "$status" = 1 ] || e2e_fail "--check on a broken folder exited with $status, expected 1"
[ "$(wc -l <"$WORK/broken.out")" = 2 ] || e2e_fail "--check printed other than two problems: $(cat "$WORK/broken.out")"
grep -q "^heightmap.bmp: missing" "$WORK/broken.out" || e2e_fail "no line for the missing height field: $(cat "$WORK/broken.out")"
grep -q "^ground.bmp: 1,000 bytes" "$WORK/broken.out" || e2e_fail "no line for the short ground.bmp: $(cat "$WORK/broken.out")"
[ "$(cd "$WORK/broken" && md5sum ./*)" = "$before" ] || e2e_fail "--check changed the folder"
e2e_note "--check names the two problems of a broken folder and exits 1"

# a bad input leaves an existing folder alone; wrong arguments are usage errors
before=$(cd "$WORK/data" && md5sum ./*)
status=0
"$IMPORTER" "$WORK/coast.asc.missing" "$WORK/data" >/dev/null 2>"$WORK/bad.err" || status=$?
[ "$status" = 1 ] || e2e_fail "a missing input exited with $status, expected 1"
{ [ "$(wc -l <"$WORK/bad.err")" = 1 ] && grep -qF "$WORK/coast.asc.missing" "$WORK/bad.err"; } ||
    e2e_fail "no one-line error naming the missing input: $(cat "$WORK/bad.err")"
[ "$(cd "$WORK/data" && md5sum ./*)" = "$before" ] || e2e_fail "a failed import changed the folder"
status=0
"$IMPORTER" --sea-level >/dev/null 2>"$WORK/usage.err" || status=$?
{ [ "$status" = 2 ] && grep -q "^usage: orvanel-import" "$WORK/usage.err"; } || e2e_fail "wrong arguments: status $status, $(head -c 300 "$WORK/usage.err")"
"$IMPORTER" --help | grep -q "^usage: orvanel-import" || e2e_fail "--help shows no usage"
e2e_note "bad input and wrong arguments fail clearly"
