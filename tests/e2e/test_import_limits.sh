#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_limits.sh -- orvanel-import at its limits: a file-size limit, too little memory, two imports at once, GDAL's options.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
{ [ $# -ge 3 ] && [ -x "$3" ]; } || e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"
IMPORTER=$(realpath "$3")
e2e_need gdal_translate gdal_create md5sum

awk -f "$(dirname "$0")/../../sample/coast.awk" >"$WORK/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$WORK/coast.asc" "$WORK/coast.tif" 2>/dev/null ||
    e2e_fail "gdal_translate cannot make the coast"

# one line on stderr that starts with our name and holds $2; $1 the file, $3 what it was
expect_one_line()
{
    { [ "$(wc -l <"$1")" = 1 ] && grep -q "^orvanel-import: .*$2" "$1"; } ||
        e2e_fail "$3: not one line of ours with \"$2\": $(head -c 600 "$1")"
}

# ---- a write that stops short: a file-size limit of 100 KB, the signal ignored
e2e_make_data "$WORK/old"
before=$(cd "$WORK/old" && md5sum ./*)
for target in "$WORK/new/deeper" "$WORK/old"; do
    status=0
    (ulimit -f 100 && trap '' XFSZ && exec "$IMPORTER" "$WORK/coast.tif" "$target") >/dev/null 2>"$WORK/fsize.err" ||
        status=$?
    [ "$status" = 1 ] || e2e_fail "under a 100 KB file-size limit, into $target: exit $status, expected 1"
    expect_one_line "$WORK/fsize.err" "$target/heightmap.bmp: cannot write: File too large" "a short write"
done
[ ! -e "$WORK/new" ] || e2e_fail "a failed import into a new folder left $(find "$WORK/new")"
[ "$(cd "$WORK/old" && md5sum ./*)" = "$before" ] || e2e_fail "a failed import changed the old files"
[ -z "$(find "$WORK/old" -name '.*' -type f)" ] || e2e_fail "temporaries left: $(find "$WORK/old" -name '.*')"
e2e_note "a write cut short by a file-size limit fails in one line, and leaves no folder and the old files"

# ---- too little memory: a raster stored as one 128 MB tile, under an address-space limit just above what
# the program needs to start; ASan reserves terabytes of address space, so that build cannot run this case
if ldd "$IMPORTER" | grep -q libasan; then
    echo "skipped: the out-of-memory case, as AddressSanitizer cannot run under ulimit -v"
else
    gdal_create -q -of GTiff -ot Int16 -outsize 8192 8192 -burn 100 -co TILED=YES -co BLOCKXSIZE=8192 \
        -co BLOCKYSIZE=8192 -co COMPRESS=DEFLATE "$WORK/one_tile.tif" || e2e_fail "gdal_create cannot make the tile"
    start=""
    for kb in $(seq 100000 20000 1000000); do
        if (ulimit -v "$kb" && "$IMPORTER" --formats >/dev/null 2>&1); then start=$kb; break; fi
    done
    [ -n "$start" ] || e2e_fail "orvanel-import does not start under 1 GB of address space"
    status=0
    (ulimit -v $((start + 60000)) && exec "$IMPORTER" "$WORK/one_tile.tif" "$WORK/oom") >/dev/null 2>"$WORK/oom.err" ||
        status=$?
    [ "$status" = 1 ] || e2e_fail "out of memory: exit $status, expected 1: $(head -c 600 "$WORK/oom.err")"
    expect_one_line "$WORK/oom.err" "$WORK/one_tile.tif: out of memory" "out of memory"
    [ ! -e "$WORK/oom" ] || e2e_fail "an import out of memory left $WORK/oom"
    e2e_note "out of memory (limit $((start + 60000)) KB): $(cat "$WORK/oom.err")"
fi

# ---- two imports into one folder at once never mix their files
convert -size 64x64 xc:red "$WORK/red.png"
convert -size 64x64 xc:blue "$WORK/blue.png"
gdal_translate -q -scale -573 1292 1292 -573 "$WORK/coast.tif" "$WORK/upside.tif" 2>/dev/null
"$IMPORTER" "$WORK/coast.tif" --waves "$WORK/red.png" "$WORK/a" >/dev/null
"$IMPORTER" "$WORK/upside.tif" --waves "$WORK/blue.png" "$WORK/b" >/dev/null
pair_a=$(cd "$WORK/a" && md5sum heightmap.bmp waves.bmp)
pair_b=$(cd "$WORK/b" && md5sum heightmap.bmp waves.bmp)
for run in $(seq 1 12); do
    "$IMPORTER" "$WORK/coast.tif" --waves "$WORK/red.png" "$WORK/both" >/dev/null 2>"$WORK/a.err" &
    first=$!
    "$IMPORTER" "$WORK/upside.tif" --waves "$WORK/blue.png" "$WORK/both" >/dev/null 2>"$WORK/b.err" &
    second=$!
    wait "$first" || e2e_fail "run $run: the first import failed: $(cat "$WORK/a.err")"
    wait "$second" || e2e_fail "run $run: the second import failed: $(cat "$WORK/b.err")"
    pair=$(cd "$WORK/both" && md5sum heightmap.bmp waves.bmp)
    [ "$pair" = "$pair_a" ] || [ "$pair" = "$pair_b" ] || e2e_fail "run $run mixed the two imports' files"
done
[ -z "$(find "$WORK/both" -name '.*' -type f)" ] || e2e_fail "left behind: $(find "$WORK/both" -name '.*')"
e2e_note "12 pairs of simultaneous imports into one folder each left one import's files"

# ---- the command line of a GDAL program
"$IMPORTER" --version >"$WORK/version" || e2e_fail "--version exited with $?"
grep -qx "orvanel-import [0-9.]* (GDAL [0-9].*)" "$WORK/version" || e2e_fail "--version says: $(cat "$WORK/version")"
"$IMPORTER" --formats >"$WORK/formats" || e2e_fail "--formats exited with $?"
grep -q "GTiff -raster" "$WORK/formats" || e2e_fail "--formats lacks GeoTIFF: $(head -c 300 "$WORK/formats")"
"$IMPORTER" --config GDAL_CACHEMAX 16 --debug off "$WORK/coast.tif" "$WORK/config" >/dev/null 2>"$WORK/config.err" ||
    e2e_fail "--config and --debug before the import: $(cat "$WORK/config.err")"
status=0
"$IMPORTER" --bogus "$WORK/coast.tif" "$WORK/x" >/dev/null 2>"$WORK/usage.err" || status=$?
[ "$status" = 2 ] || e2e_fail "a usage error exited with $status"
{ [ "$(head -n 2 "$WORK/usage.err")" = "orvanel-import: unknown option --bogus
usage: orvanel-import [--sea-level M|none] [--srs SRS] [--waves IMAGE] [--ground IMAGE] INPUT DIR" ] &&
    [ "$(tail -n 1 "$WORK/usage.err")" = "see orvanel-import --help" ] && [ "$(wc -l <"$WORK/usage.err")" -le 8 ]; } ||
    e2e_fail "a usage error printed: $(cat "$WORK/usage.err")"
e2e_note "--version ($(cat "$WORK/version")), --formats, --config and a usage error's synopsis"
