#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_low_memory.sh -- orvanel-import from the loader's lowest address space up: done or our one line, never an abort; a raster 2^31 cells wide refused within bounded memory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
e2e_importer "$3"  # IMPORTER, the tiles in $WORK/tiles, XDG_CACHE_HOME
e2e_need gdal_translate md5sum timeout

# ASan reserves terabytes of address space, so that build cannot run under ulimit -v
if ldd "$IMPORTER" | grep -q libasan; then
    echo "skipped: AddressSanitizer cannot run under ulimit -v"
    exit 77
fi

awk -f "$(dirname "$0")/../../sample/coast.awk" >"$WORK/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$WORK/coast.asc" "$WORK/coast.tif" 2>/dev/null ||
    e2e_fail "gdal_translate cannot make the coast"
# the same tiles over HTTP: GDAL's network reads and libcurl meet the limit in threads of their own
e2e_serve tile_server.py tiles --root "$WORK/tiles"
"$IMPORTER" "$WORK/coast.tif" "$WORK/free" >/dev/null 2>&1 || e2e_fail "the import without a limit failed"
want=$(md5sum <"$WORK/free/heightmap.bmp")

# The lowest limit (KB) at which the program starts at all: the loader maps
# it and its libraries, and their own initialisation (before main) runs;
# from there on it does its work or says out of memory.  First in steps of
# 4 MB, then down again in steps of 64 KB.
starts()
{
    local status=0
    { (ulimit -v "$1" && exec "$IMPORTER" --version) >/dev/null 2>&1 || status=$?; } 2>/dev/null
    [ "$status" = 0 ] || [ "$status" = 1 ]
}
loader=""
for kb in $(seq 20000 4000 1000000); do starts "$kb" && loader=$kb && break; done
[ -n "$loader" ] || e2e_fail "orvanel-import does not start under 1 GB of address space"
while starts $((loader - 64)); do loader=$((loader - 64)); done

# what GDAL's threading and allocation layers and libcurl print themselves, unasked, when they cannot
# allocate (no handler of ours can take those)
GDAL_OWN='^(CPLGetTLSList\(\) failed to allocate TLS list!|CPLCreateMutexInternal\(\) failed\.|CPLMutexHolder: Failed to acquire mutex!|Out of memory attempting to report error\.|Unexpected error\.|FATAL: CPLMalloc\(\): Out of memory allocating .*)$'
# our one line: out of memory, or (where a library that cannot fail softly met the limit) its crash
OUR_LINE="^orvanel-import: \(.*: \)\?\(out of memory\|most likely out of memory\); free some, or raise the limit (ulimit -v)$"
gdal_own=0
# $1 limit, $2 what, then the command: done, or one line of ours saying out of memory; never an abort or a crash
under()
{
    local kb=$1 what=$2 status=0
    shift 2
    (ulimit -v "$kb" && exec timeout 60 "$@") >/dev/null 2>"$WORK/err" || status=$?
    case $status in
    0) outcome="done" ;;
    1)
        # our line last, before it only our notices (a cut not kept, say); besides them at most the lines
        # the libraries print themselves (GDAL_OWN)
        local ours
        ours=$(grep -v '^orvanel-import: [a-z ]* [0-9. %]*$' "$WORK/err" | grep -vE "$GDAL_OWN")
        { tail -n 1 <<<"$ours" | grep -q "$OUR_LINE" && ! grep -qv '^orvanel-import: ' <<<"$ours"; } ||
            e2e_fail "$what under $kb KB: not our one out-of-memory line: $(head -c 600 "$WORK/err")"
        grep -qE "$GDAL_OWN" "$WORK/err" && gdal_own=$((gdal_own + 1))
        outcome=oom ;;
    127) grep -q "error while loading shared libraries" "$WORK/err" || e2e_fail "$what under $kb KB: exit 127"
        outcome=loader ;;
    *) e2e_fail "$what under $kb KB: exit status $status: $(head -c 600 "$WORK/err")" ;;
    esac
}
# from there, in steps of 128 KB over the first 4 MB (GDAL's registration), then of 2 MB
seen=""
for extra in $(seq 0 128 4096) $(seq 6144 2048 122880) 204800; do
    kb=$((loader + extra))
    rm -rf "$WORK/limited" "$WORK/place" "$WORK/cache"
    under "$kb" "a raster" "$IMPORTER" "$WORK/coast.tif" "$WORK/limited"
    raster=$outcome
    [ "$raster" != "done" ] || [ "$(md5sum <"$WORK/limited/heightmap.bmp")" = "$want" ] ||
        e2e_fail "under $kb KB: other bytes than without a limit"
    under "$kb" "a place" "$IMPORTER" --center "46.55,7.98" --source "glo30=$WORK/tiles/glo30" "$WORK/place"
    rm -rf "$WORK/place" "$WORK/cache"
    under "$kb" "a place over HTTP" "$IMPORTER" --center "46.55,7.98" --source "glo30=http://127.0.0.1:$E2E_PORT/glo30/" \
        "$WORK/place"
    under "$kb" "--check" "$IMPORTER" --check "$WORK/free"
    seen+=" +${extra}KB:$raster"
done
[ "$raster" = "done" ] || e2e_fail "no success even with plenty of memory:$seen"
e2e_note "from the start at $loader KB up, each command done or out of memory in one line: the raster $(grep -o ':oom' <<<"$seen" | grep -c '') times out of memory, then done; $gdal_own runs with GDAL's own mutex lines before ours"

# a VRT 2^31 - 1 cells wide: refused in one line, under a limit far below one row of it
cat >"$WORK/wide.vrt" <<'VRT'
<VRTDataset rasterXSize="2147483647" rasterYSize="3">
  <VRTRasterBand dataType="Byte" band="1"></VRTRasterBand>
</VRTDataset>
VRT
status=0
(ulimit -v 1000000 && exec timeout 60 "$IMPORTER" "$WORK/wide.vrt" "$WORK/wide") >/dev/null 2>"$WORK/err" || status=$?
{ [ "$status" = 1 ] && grep -qx "orvanel-import: $WORK/wide.vrt: its rows of 2147483647 cells are too long .*" "$WORK/err"; } ||
    e2e_fail "the 2^31-wide VRT: exit $status, $(head -c 600 "$WORK/err")"
e2e_note "a VRT 2147483647 cells wide refused in one line within 1 GB of address space"
