#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_network.sh -- orvanel-import against servers on 127.0.0.1 that never answer, at its own 30 s: one line saying it timed out and where, well within two minutes, the folder unchanged; a wrong base refused, a template taken, an open sea said so.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
# the importer's own timeouts: none of GDAL's HTTP settings from the caller's environment
unset GDAL_HTTP_LOW_SPEED_TIME GDAL_HTTP_LOW_SPEED_LIMIT GDAL_HTTP_CONNECTTIMEOUT GDAL_HTTP_TIMEOUT GDAL_HTTP_MAX_RETRY \
    GDAL_HTTP_RETRY_DELAY CPL_DEBUG
e2e_importer "${@:3}"
LIMIT=120  # seconds: a stall of 30 s, with room for a loaded machine

# start the tile server with arguments into $WORK/$name.port; its pid in SERVED
serve()
{
    local name=$1
    shift
    e2e_serve tile_server.py "$name" --root "$WORK/tiles" "$@"
    SERVED=$E2E_SERVED
}

# a folder holding an earlier import, whose sums a failed import must leave as they are
mkdir "$WORK/place"
printf 'an earlier heightmap' >"$WORK/place/heightmap.bmp"
sums=$(md5sum "$WORK/place"/*)

# run the importer with arguments into $WORK/$name.{out,err,rc,secs}, in the background; its pid in RUNNING
import_bg()
{
    local name=$1
    shift
    (
        start=$SECONDS
        rc=0
        "$IMPORTER" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" || rc=$?
        echo "$rc" >"$WORK/$name.rc"
        echo $((SECONDS - start)) >"$WORK/$name.secs"
    ) &
    RUNNING=$!
}

# the import named name failed with one line holding want, within LIMIT, the folder unchanged
expect_failure()
{
    local name=$1 want=$2
    [ "$(cat "$WORK/$name.rc")" = 1 ] || e2e_fail "$name: exit $(cat "$WORK/$name.rc"), not 1: $(cat "$WORK/$name.err")"
    local last
    last=$(grep -v -E '^orvanel-import: [a-z ]+ ([0-9]+\.\.\.)*(100 %)?$' "$WORK/$name.err")
    [ "$(printf '%s\n' "$last" | wc -l)" -eq 1 ] || e2e_fail "$name: not one line: $(cat "$WORK/$name.err")"
    grep -qF -- "$want" <<<"$last" || e2e_fail "$name: no \"$want\" in: $last"
    ! grep -q "Retrying" "$WORK/$name.err" || e2e_fail "$name: a retry notice: $(cat "$WORK/$name.err")"
    [ "$(cat "$WORK/$name.secs")" -lt "$LIMIT" ] || e2e_fail "$name: took $(cat "$WORK/$name.secs") s"
    [ "$(md5sum "$WORK/place"/*)" = "$sums" ] || e2e_fail "$name: the failed import changed the folder"
    e2e_note "$name in $(cat "$WORK/$name.secs") s: $last"
}

# a server that takes every connection and never answers: a place and a raster by URL, side by side
serve silent --fault 'silent:/*'
silent_pid=$SERVED
port=$(cat "$WORK/silent.port") host="127.0.0.1:$port"  # the silent server this script started
tile="glo30/Copernicus_DSM_COG_10_N46_00_E007_00_DEM/Copernicus_DSM_COG_10_N46_00_E007_00_DEM.tif"
import_bg place --center 46.55,7.98 --source "glo30=http://127.0.0.1:$port/glo30/" --no-cache "$WORK/place"
place_job=$RUNNING
import_bg raster "http://127.0.0.1:$port/$tile" "$WORK/place"
raster_job=$RUNNING
wait "$place_job" "$raster_job"
e2e_end "$silent_pid"
expect_failure place "timed out: no byte from $host for 30 s"
expect_failure raster "orvanel-import: http://127.0.0.1:$port/$tile: timed out: no byte from $host for 30 s"

# the tiles as they are: a wrong base, the pyramid's template, a square of open sea
serve good
port=$(cat "$WORK/good.port") host="127.0.0.1:$port"  # the tiles this script serves
rc=0
"$IMPORTER" --center 46.55,7.98 --source "glo30=http://127.0.0.1:$port/glo3O/" --no-cache "$WORK/place" \
    >"$WORK/typo.out" 2>"$WORK/typo.err" || rc=$?
echo "$rc" >"$WORK/typo.rc"
echo 0 >"$WORK/typo.secs"
expect_failure typo "none of the tiles under the square is at http://127.0.0.1:$port/glo3O/"
"$IMPORTER" --center 46.55,7.98 --size 5km --source "terrarium=http://127.0.0.1:$port/terrarium/{z}/{x}/{y}.png" --no-cache \
    "$WORK/template" >"$WORK/template.out" 2>"$WORK/template.err" ||
    e2e_fail "the pyramid's template was not taken for its base: $(cat "$WORK/template.err")"
grep -qF "from http://127.0.0.1:$port/terrarium/" "$WORK/template.out" ||
    e2e_fail "the summary's base is not the template's: $(grep '^source' "$WORK/template.out")"
e2e_note "a template taken for its base: $(grep -F 'under the square' "$WORK/template.out" | sed 's/^ *//')"
"$IMPORTER" --center 40.5,-30.5 --source "glo30=http://127.0.0.1:$port/glo30/" --no-cache "$WORK/sea" >"$WORK/sea.out" \
    2>"$WORK/sea.err" || e2e_fail "a square of open sea failed: $(cat "$WORK/sea.err")"
grep -qF "1 tile under the square, not there: the square is open sea" "$WORK/sea.out" ||
    e2e_fail "the open sea is not said so: $(cat "$WORK/sea.out")"
e2e_note "open sea said so: $(grep -F 'under the square' "$WORK/sea.out" | sed 's/^ *//')"
e2e_end "$SERVED"
echo "PASS"
