#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_place.sh -- orvanel-import --center against a local server of tiles in the real names: the summary, --check, offline again from the cache, a failure, and the program drawing the place.
source "$(dirname "$0")/lib.sh"
e2e_start "$1" "$2"
if [ $# -lt 3 ] || [ ! -x "$3" ]; then e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"; fi
IMPORTER=$(realpath "$3")
TILES_TOOL=$(dirname "$IMPORTER")/make_place_tiles
[ -x "$TILES_TOOL" ] || e2e_fail "no make_place_tiles beside $IMPORTER"
SERVER=$(dirname "$0")/../http/tile_server.py
e2e_need python3 md5sum

"$TILES_TOOL" "$WORK/tiles" || e2e_fail "make_place_tiles could not write the tiles"
export XDG_CACHE_HOME="$WORK/cache"

# the server of the tiles on a free port of 127.0.0.1, ended with the script
python3 "$SERVER" --root "$WORK/tiles" --port-file "$WORK/port" --log "$WORK/requests" >/dev/null 2>"$WORK/server.err" &
server=$!
e2e_track "$server"
end=$((SECONDS + E2E_WAIT))
until [ -s "$WORK/port" ] || [ $SECONDS -ge $end ]; do sleep 0.1; done
[ -s "$WORK/port" ] || e2e_fail "the tile server did not start: $(head -c 400 "$WORK/server.err")"
base="http://127.0.0.1:$(cat "$WORK/port")/glo30/"

# a new user's one command, here pointed at the local copy
"$IMPORTER" --center 46.55,7.98 --source "glo30=$base" "$WORK/place" >"$WORK/summary" 2>"$WORK/import.err" ||
    e2e_fail "orvanel-import --center failed: $(cat "$WORK/import.err")"
# standard error holds the steps' progress lines, each ended, and nothing else
! grep -qvE '^orvanel-import: (finding tiles|opening tiles|cutting) ([0-9]+\.\.\.)*100 %$' "$WORK/import.err" ||
    e2e_fail "orvanel-import wrote more than its progress to stderr: $(cat "$WORK/import.err")"
for want in "place      46.55 N, 7.98 E, a 20 km square" "source     glo30: Copernicus DEM GLO-30" "from $base" \
    "2 tiles under the square" "credit     produced using Copernicus WorldDEM-30" \
    "0 m, as the source's heights are above mean sea level" "wrote      $WORK/place/heightmap.bmp, $WORK/place/CREDIT.txt"; do
    grep -qF -- "$want" "$WORK/summary" || e2e_fail "the summary lacks \"$want\": $(cat "$WORK/summary")"
done
requests=$(wc -l <"$WORK/requests")
grep -qE "^fetched    $requests requests, " "$WORK/summary" ||
    e2e_fail "the summary's requests are not the server's $requests: $(grep ^fetched "$WORK/summary")"
e2e_note "the summary names the place, the source, the credit and the server's $requests requests"
"$IMPORTER" --check "$WORK/place" >"$WORK/check.out" || e2e_fail "--check rejects the place: $(cat "$WORK/check.out")"
grep -qF "Credit: produced using Copernicus WorldDEM-30" "$WORK/place/CREDIT.txt" ||
    e2e_fail "CREDIT.txt lacks the credit line: $(cat "$WORK/place/CREDIT.txt")"

# the folder knows where it lies: GDAL reads heightmap.bmp's projection and corners, centred on the place
for f in place.txt heights.pgm colors.bmp heightmap.bmp.aux.xml; do
    [ -s "$WORK/place/$f" ] || e2e_fail "the place's folder has no $f"
done
if command -v gdalinfo >/dev/null; then
    gdalinfo "$WORK/place/heightmap.bmp" >"$WORK/gdalinfo" 2>&1 || e2e_fail "gdalinfo heightmap.bmp: $(cat "$WORK/gdalinfo")"
    for want in 'Azimuthal Equidistant' 'Upper Left  (  -10039.062,   10039.062)' \
        'Center      (   0.0000000,   0.0000000) (  7d58'"'"'48.00"E, 46d33'"'"' 0.00"N)'; do
        grep -qF -- "$want" "$WORK/gdalinfo" || e2e_fail "gdalinfo heightmap.bmp lacks \"$want\": $(cat "$WORK/gdalinfo")"
    done
    e2e_note "gdalinfo heightmap.bmp shows the place's projection and corners"
fi
# the land cover from the same server when asked for; a cover that does not answer: one line, exit 1, folder unchanged
cover="http://127.0.0.1:$(cat "$WORK/port")/worldcover/v200/2021/map/"
"$IMPORTER" --center 46.55,7.98 --source "glo30=$base" --cover "worldcover=$cover" "$WORK/covered" \
    >"$WORK/covered.out" 2>"$WORK/covered.err" || e2e_fail "--cover worldcover=URL failed: $(cat "$WORK/covered.err")"
grep -q "^colours    land cover: ESA WorldCover 10 m 2021 (v200), 1 of 1 tiles" "$WORK/covered.out" ||
    e2e_fail "the summary does not say the land cover coloured the ground: $(cat "$WORK/covered.out")"
grep -qF "Credit: ESA WorldCover project 2021" "$WORK/covered/CREDIT.txt" ||
    e2e_fail "CREDIT.txt lacks the land cover's credit: $(cat "$WORK/covered/CREDIT.txt")"
sums=$(md5sum "$WORK/covered"/*)
rc=0
"$IMPORTER" --center 46.55,7.98 --source "glo30=$base" --cover "worldcover=http://127.0.0.1:1/" "$WORK/covered" \
    >/dev/null 2>"$WORK/nocover.err" || rc=$?
grep -v '^orvanel-import: [a-z ]* \([0-9]*\.\.\.\)*100 %$' "$WORK/nocover.err" >"$WORK/nocover.line" || true
if [ "$rc" -ne 1 ] || [ "$(wc -l <"$WORK/nocover.line")" -ne 1 ] ||
    ! grep -qF "orvanel-import: --cover: http://127.0.0.1:1/ESA_WorldCover_10m_2021_v200_N45E006_Map.tif" "$WORK/nocover.line" ||
    ! grep -qF "(no answer: the connection was refused" "$WORK/nocover.line"; then
    e2e_fail "a cover that does not answer: status $rc, $(cat "$WORK/nocover.err")"
fi
[ "$(md5sum "$WORK/covered"/*)" = "$sums" ] || e2e_fail "the failed cover changed the folder"
e2e_note "the land cover colours the place when asked for; one that does not answer: $(cat "$WORK/nocover.line")"

# offline: the server gone, the same place with another sea level comes from the cache
e2e_end "$server"
"$IMPORTER" --center 46.55,7.98 --source "glo30=$base" --sea-level 200 "$WORK/again" >"$WORK/again.out" 2>&1 ||
    e2e_fail "the second import needed the server: $(cat "$WORK/again.out")"
grep -qF "fetched    nothing: the cut was kept by an earlier import" "$WORK/again.out" ||
    e2e_fail "the second import does not say it fetched nothing: $(cat "$WORK/again.out")"
e2e_note "a second import of the place runs offline"

# with nothing to answer: one line naming the tile's URL, exit status 1, the folder as it was
sums=$(md5sum "$WORK/place"/*)
rc=0
"$IMPORTER" --center 46.55,7.98 --source "glo30=$base" --no-cache "$WORK/place" >"$WORK/fail.out" 2>"$WORK/fail.err" || rc=$?
[ "$rc" -eq 1 ] || e2e_fail "a refused connection exited with $rc, not 1: $(cat "$WORK/fail.err")"
if [ "$(wc -l <"$WORK/fail.err")" -ne 1 ] || ! grep -qF "orvanel-import: ${base}Copernicus_DSM_COG_10_N46_00_E00" "$WORK/fail.err"; then
    e2e_fail "the failure is not one line naming the tile: $(cat "$WORK/fail.err")"
fi
[ "$(md5sum "$WORK/place"/*)" = "$sums" ] || e2e_fail "the failed import changed the folder"
rc=0
"$IMPORTER" --center 46.55,7.98 --size 600km "$WORK/place" >/dev/null 2>"$WORK/usage.err" || rc=$?
if [ "$rc" -ne 2 ] || ! grep -qF "from 1 km to 500 km" "$WORK/usage.err"; then
    e2e_fail "--size 600km: status $rc, $(cat "$WORK/usage.err")"
fi
e2e_note "no answer: $(cat "$WORK/fail.err")"

# the program draws the place: sky, land, and not the sample's terrain
e2e_make_data "$WORK/sample"
e2e_launch "$WORK/sample"
cp "$E2E_LOGS/first.png" "$WORK/sample.png"
e2e_stop_program
e2e_launch "$WORK/place"
shot="$E2E_LOGS/first.png"
e2e_expect_stdout_banner
e2e_expect_colour "$shot" 640x60+0+0 "sky at the top" 'B >= 200 && B >= R + 40'
# land in its own colours (an altitude tint or the land cover), neither sky nor water
e2e_count "$shot" 640x300+0+180 'g > b + 0.05 && g >= r'
((COUNT >= 5000)) || e2e_fail "only $COUNT pixels of land below the horizon of $shot"
e2e_diff "$WORK/sample.png" "$shot"
((DIFF >= 20000)) || e2e_fail "the place's first frame is within $DIFF pixels of the sample's"
e2e_note "the program draws the place: $COUNT pixels of land, $DIFF pixels from the sample's frame"
