#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_real_dem.sh -- import a real elevation model (Luxembourg, from Debian's r-cran-terra) and fly over it; skips when it cannot be fetched.
source "$(dirname "$0")/lib.sh"
e2e_start "$1" "$2"
{ [ $# -ge 3 ] && [ -x "$3" ]; } || e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"
IMPORTER=$(realpath "$3")

# the package only carries the file; it is unpacked here, never installed
dem="$WORK/x/usr/lib/R/site-library/terra/ex/elev.tif"
if ! command -v apt-get >/dev/null || ! (cd "$WORK" && timeout 120 apt-get download -qq r-cran-terra >/dev/null 2>&1) ||
    ! dpkg-deb -x "$WORK"/r-cran-terra_*.deb "$WORK/x" 2>/dev/null || [ ! -s "$dem" ]; then
    echo "SKIP: the r-cran-terra package (and its elev.tif) cannot be fetched here"
    exit 77
fi

"$IMPORTER" "$dem" "$WORK/data" >"$WORK/summary" 2>"$WORK/import.err" ||
    e2e_fail "orvanel-import failed on $dem: $(cat "$WORK/import.err")"
for want in "GTiff, Int16, 95 x 90 cells" "141 .. 547 m over 4,608 cells; 3,942 nodata cells" \
    "none, as nothing in the input lies below 0 m" "from degrees at the centre's latitude" "become the lowest ground (6)"; do
    grep -qF -- "$want" "$WORK/summary" || e2e_fail "the summary lacks \"$want\": $(cat "$WORK/summary")"
done
e2e_note "summary of the real model: $(grep '^world' "$WORK/summary")"
"$IMPORTER" --check "$WORK/data" >"$WORK/check.out" || e2e_fail "--check rejects the import: $(cat "$WORK/check.out")"

# the height picture matches GDAL's own rendering of the model, not its mirror image
gdal_translate -q -of PNG -ot Byte -scale 141 547 6 255 -outsize 257 257 -r bilinear "$dem" "$WORK/gdal.png" 2>/dev/null ||
    e2e_fail "gdal_translate cannot render $dem"
convert "$WORK/data/heightmap.bmp" -colorspace gray "$WORK/ours.png"
convert "$WORK/ours.png" -flip "$WORK/flipped.png"
same=$(compare -metric NCC "$WORK/ours.png" "$WORK/gdal.png" null: 2>&1) || true
flipped=$(compare -metric NCC "$WORK/flipped.png" "$WORK/gdal.png" null: 2>&1) || true
awk -v s="$same" -v f="$flipped" 'BEGIN { exit !(s > 0.9 && s > f + 0.2) }' ||
    e2e_fail "the height picture does not match the model the right way up (correlation $same, mirrored $flipped)"
e2e_note "the height picture is the model the right way up (correlation $same; mirrored $flipped)"

e2e_launch "$WORK/data"
shot="$E2E_LOGS/first.png"
e2e_expect_colour "$shot" 640x60+0+0 "sky at the top" 'B >= 200 && B >= R + 40'
# land in its own colours (an altitude tint or the land cover), neither sky nor water
e2e_count "$shot" 640x300+0+180 'g > b + 0.05 && g >= r'
((COUNT >= 5000)) || e2e_fail "only $COUNT pixels of land below the horizon of $shot"
e2e_note "$COUNT pixels of land"
