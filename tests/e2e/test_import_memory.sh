#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_memory.sh -- orvanel-import on a 10801 x 10801 raster under a table of address-space limits: the same bytes, or our one line.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
{ [ $# -ge 3 ] && [ -x "$3" ]; } || e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"
IMPORTER=$(realpath "$3")
e2e_need gdal_translate md5sum timeout

# ASan reserves terabytes of address space, so that build cannot run under ulimit -v
if ldd "$IMPORTER" | grep -q libasan; then
    echo "skipped: AddressSanitizer cannot run under ulimit -v"
    exit 77
fi

# a tiled, compressed signed 16-bit raster of 10801 x 10801 cells: our coast, enlarged
awk -f "$(dirname "$0")/../../sample/coast.awk" >"$WORK/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 -outsize 10801 10801 -r bilinear -co TILED=YES -co COMPRESS=DEFLATE \
    "$WORK/coast.asc" "$WORK/big.tif" 2>/dev/null || e2e_fail "gdal_translate cannot make the raster"
"$IMPORTER" "$WORK/big.tif" "$WORK/free" >/dev/null 2>&1 || e2e_fail "the import without a limit failed"
want=$(md5sum <"$WORK/free/heightmap.bmp")

# the lowest limit (KB) the program starts under at all
start=""
for kb in $(seq 100000 10000 1000000); do
    if (ulimit -v "$kb" && "$IMPORTER" --formats >/dev/null 2>&1); then start=$kb; break; fi
done
[ -n "$start" ] || e2e_fail "orvanel-import does not start under 1 GB of address space"

# Above the start, by these many MB: each run either writes the same bytes
# or says out of memory in one line; none hangs (the timeout), aborts,
# crashes or blames the file.  The last is plenty, and must succeed.
outcomes=""
for extra in 0 20 40 60 80 120 200 350 1500; do
    kb=$((start + extra * 1024))
    rm -rf "$WORK/limited"
    status=0
    (ulimit -v "$kb" && exec timeout 120 "$IMPORTER" "$WORK/big.tif" "$WORK/limited") >/dev/null 2>"$WORK/err" ||
        status=$?
    case $status in
    0)
        [ "$(md5sum <"$WORK/limited/heightmap.bmp")" = "$want" ] ||
            e2e_fail "under $kb KB: other bytes than without a limit"
        outcomes+=" +${extra}MB:done" ;;
    1)
        { [ "$(grep -vc '^orvanel-import: reading ' "$WORK/err")" = 1 ] &&
            grep -q "^orvanel-import: $WORK/big.tif: out of memory; free some, or raise the limit (ulimit -v)$" "$WORK/err"; } ||
            e2e_fail "under $kb KB: not our one out-of-memory line: $(head -c 600 "$WORK/err")"
        [ ! -e "$WORK/limited" ] || e2e_fail "under $kb KB: a failed import left $WORK/limited"
        outcomes+=" +${extra}MB:oom" ;;
    124) e2e_fail "under $kb KB: still running after 120 s (a hang)" ;;
    *) e2e_fail "under $kb KB: exit status $status: $(head -c 600 "$WORK/err")" ;;
    esac
done
[ "${outcomes##* }" = "+1500MB:done" ] || e2e_fail "no success even with plenty of memory:$outcomes"
e2e_note "from the start at $start KB:$outcomes"
