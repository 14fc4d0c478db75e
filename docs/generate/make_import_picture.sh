#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make_import_picture.sh -- docs/imported.png and docs/place.png: the program's start view over our generated coast, and over a place of our synthetic Earth in its own colours, both imported with orvanel-import.
# Usage: bash docs/generate/make_import_picture.sh [build-dir]
#   (the build holds orvanel, make_sample_data, orvanel-import and
#   make_place_tiles; needs Xvfb, xdotool, ImageMagick and gdal_translate:
#   bash tools/install_deps.sh test)
# The window is grabbed once its first drawn frame holds still, as the
# end-to-end tests wait for it (tests/e2e/lib.sh); on a failure the work
# folder is kept with its logs.
# The place is cut with --center from our fixture's tiles (tests/import/
# make_place_tiles: heights and a land cover of our own, in the real
# layout, read from a folder, never from the network), so docs/place.png
# shows an imported place at its true height (where the program reads
# place.txt) in the colours of its land cover (colors.bmp).
# not set -e: the end-to-end helpers test statuses themselves
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build}")
source tests/e2e/lib.sh
e2e_start "$build/orvanel" "$build/make_sample_data"
e2e_need gdal_translate
for tool in orvanel-import make_place_tiles; do
    [ -x "$build/$tool" ] || e2e_fail "no $build/$tool; build it first"
done

# the program in folder $1 on a private X server, until its first frame holds still; its picture to $2
picture()
{
    e2e_spawn "$1"
    e2e_wait_window
    e2e_settle "$WORK/shot.png"
    e2e_stop_program || e2e_fail "the program did not end when asked"
    mkdir -p docs
    convert "$WORK/shot.png" -strip "$2" || e2e_fail "cannot write $2"
    echo "wrote $2"
}

awk -f sample/coast.awk >"$WORK/coast.asc" || e2e_fail "sample/coast.awk failed"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$WORK/coast.asc" "$WORK/coast.tif" || e2e_fail "gdal_translate failed"
"$build/orvanel-import" "$WORK/coast.tif" "$WORK/data" >"$WORK/import.log" || e2e_fail "orvanel-import failed: $(cat "$WORK/import.log")"
picture "$WORK/data" docs/imported.png

"$build/make_place_tiles" "$WORK/tiles" || e2e_fail "make_place_tiles failed"
"$build/orvanel-import" --center 47.30,7.60 --size 20km --no-cache --source "glo30=$WORK/tiles/glo30" \
    --cover "worldcover=$WORK/tiles/worldcover/v200/2021/map" "$WORK/place" >"$WORK/place.log" ||
    e2e_fail "orvanel-import --center failed: $(cat "$WORK/place.log")"
grep -q "^colours    land cover" "$WORK/place.log" || e2e_fail "the place is not coloured by its land cover: $(cat "$WORK/place.log")"
picture "$WORK/place" docs/place.png
