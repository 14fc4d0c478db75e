#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_robust.sh -- orvanel-import never lies or mixes: one line per failure, kills at every rename, the lock's hand-over, a remote COG.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
{ [ $# -ge 3 ] && [ -x "$3" ]; } || e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"
IMPORTER=$(realpath "$3")
e2e_need gdal_translate md5sum strace python3 timeout

awk -f "$(dirname "$0")/../../sample/coast.awk" >"$WORK/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$WORK/coast.asc" "$WORK/coast.tif" 2>/dev/null ||
    e2e_fail "gdal_translate cannot make the coast"
gdal_translate -q -scale -573 1292 1292 -573 "$WORK/coast.tif" "$WORK/upside.tif" 2>/dev/null
convert -size 64x64 xc:red "$WORK/red.png"
convert -size 64x64 xc:blue "$WORK/blue.png"

# stderr $1 holds, besides a progress line, exactly one line, of ours, naming $2 and holding $3
expect_one_failure()
{
    local ours
    ours=$(grep -v '^orvanel-import: reading [0-9.]* *[0-9 %]*$' "$1")
    { [ "$(grep -c '' <<<"$ours")" = 1 ] && [ "${ours#"orvanel-import: $2: "}" != "$ours" ] && grep -qF -- "$3" <<<"$ours"; } ||
        e2e_fail "not one line of ours naming $2 with \"$3\": $(head -c 800 "$1")"
}

# ---- one line per failure, GDAL's reason at its end
gdal_translate -q -outsize 2100 2100 -r bilinear -co TILED=YES -co COMPRESS=DEFLATE "$WORK/coast.tif" "$WORK/large.tif"
head -c $(($(stat -c %s "$WORK/large.tif") * 3 / 5)) "$WORK/large.tif" >"$WORK/truncated.tif"
head -c 288 "$WORK/large.tif" >"$WORK/header.tif"  # cut inside its header: GDAL guesses the rest
e2e_make_data "$WORK/old"
before=$(cd "$WORK/old" && md5sum ./*)
for case in "truncated.tif|cannot read its cells (truncated or damaged?): " \
    "header.tif|GDAL reads it only with complaints (truncated or damaged?): "; do
    file=${case%%|*} says=${case#*|}
    status=0
    "$IMPORTER" "$WORK/$file" "$WORK/old" >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" = 1 ] || e2e_fail "$file: exit $status, expected 1"
    expect_one_failure "$WORK/err" "$WORK/$file" "$says"
    [ ! -s "$WORK/out" ] || e2e_fail "$file: a summary after a failure"
done
# the progress line ends before our line
status=0
"$IMPORTER" "$WORK/truncated.tif" "$WORK/old" >/dev/null 2>"$WORK/err" || status=$?
{ [ "$(head -n 1 "$WORK/err" | cut -c1-24)" = "orvanel-import: reading " ] && [ "$(wc -l <"$WORK/err")" = 2 ]; } ||
    e2e_fail "the progress line is not ended before the failure: $(head -c 800 "$WORK/err")"
status=0
"$IMPORTER" --ground "$WORK/truncated.tif" "$WORK/coast.tif" "$WORK/old" >/dev/null 2>"$WORK/err" || status=$?
[ "$status" = 1 ] || e2e_fail "--ground truncated.tif: exit $status"
expect_one_failure "$WORK/err" "$WORK/truncated.tif" "truncated or damaged"
[ "$(cd "$WORK/old" && md5sum ./*)" = "$before" ] || e2e_fail "a failed import changed the folder"
status=0
"$IMPORTER" "$WORK/coast.tif" "$WORK/full" >/dev/full 2>"$WORK/err" || status=$?
{ [ "$status" = 1 ] && grep -qx "orvanel-import: cannot write to standard output: No space left on device" "$WORK/err"; } ||
    e2e_fail "a summary that cannot be written: exit $status, $(cat "$WORK/err")"
e2e_note "a truncated input, a cut header, a bad --ground and a full standard output each fail in one line"

# ---- a kill at each rename, then --check, --repair and the next import
md5s() { (cd "$1" && md5sum heightmap.bmp waves.bmp ground.bmp 2>/dev/null); }
"$IMPORTER" "$WORK/coast.tif" --waves "$WORK/red.png" --ground "$WORK/red.png" "$WORK/a" >/dev/null
"$IMPORTER" "$WORK/upside.tif" --waves "$WORK/blue.png" --ground "$WORK/blue.png" "$WORK/b" >/dev/null
files_a=$(md5s "$WORK/a") files_b=$(md5s "$WORK/b")
ours_left() { find "$1" -name '.*' -type f | grep -v '\.orvanel-import\.lock$' || true; }
kill_at() # $1 the rename to kill at; the folder $WORK/k starts as import a's
{
    rm -rf "$WORK/k" && cp -r "$WORK/a" "$WORK/k"
    local status=0
    strace -f -qq -o /dev/null -e inject=rename:signal=KILL:when="$1" \
        "$IMPORTER" "$WORK/upside.tif" --waves "$WORK/blue.png" --ground "$WORK/blue.png" "$WORK/k" >/dev/null 2>&1 ||
        status=$?
    echo "$status"
}
seen=""
# the journal twice, then the seven files of a placed import (the three, place.txt, heights.pgm, colors.bmp,
# heightmap.bmp.aux.xml)
renames=9
for n in $(seq 1 $((renames + 1))); do
    status=$(kill_at "$n")
    [ "$n" = $((renames + 1)) ] &&
        { [ "$status" = 0 ] || e2e_fail "with $renames renames, kill $n came: $status"; } && continue
    [ "$status" = 137 ] || e2e_fail "kill at rename $n: exit $status, expected 137"
    check=0
    "$IMPORTER" --check "$WORK/k" >"$WORK/check" 2>&1 || check=$?
    # the old files untouched pass, or are told cut short (the renames had begun); any other mix is told
    if [ "$check" = 0 ]; then
        [ "$(md5s "$WORK/k")" = "$files_a" ] || e2e_fail "kill at rename $n: a folder of two imports passes --check"
        seen+=" $n:old"
    else
        grep -q "cut short" "$WORK/check" || e2e_fail "kill at rename $n: --check says $(cat "$WORK/check")"
        seen+=" $n:cut"
    fi
    "$IMPORTER" --repair "$WORK/k" >"$WORK/repair" 2>&1 || e2e_fail "kill at rename $n: --repair: $(cat "$WORK/repair")"
    [ "$(md5s "$WORK/k")" = "$files_a" ] || [ "$(md5s "$WORK/k")" = "$files_b" ] ||
        e2e_fail "kill at rename $n: --repair left files of two imports"
    [ -z "$(ours_left "$WORK/k")" ] || e2e_fail "kill at rename $n: --repair left $(ours_left "$WORK/k")"
done
# the next import completes the one cut short (its textures), removes every stale temporary of ours, keeps the user's
status=$(kill_at 4)
: >"$WORK/k/.waves.bmp.Zz09Aa"
: >"$WORK/k/.ground.bmp.old-v2"
"$IMPORTER" "$WORK/upside.tif" "$WORK/k" >/dev/null 2>"$WORK/err" || e2e_fail "the next import: $(cat "$WORK/err")"
[ "$(md5s "$WORK/k")" = "$files_b" ] || e2e_fail "the next import did not complete the one cut short"
[ "$(ours_left "$WORK/k")" = "$WORK/k/.ground.bmp.old-v2" ] || e2e_fail "after the next import: $(ours_left "$WORK/k")"
"$IMPORTER" --check "$WORK/k" >/dev/null || e2e_fail "--check after the next import"
e2e_note "kills at each rename (old files or cut short, by rename:$seen) are told by --check and mended"

# ---- every temporary is flushed to disk before it is renamed, and the folder after the renames
rm -rf "$WORK/s"
strace -f -qq -y -e trace=fsync,rename -o "$WORK/trace" "$IMPORTER" "$WORK/coast.tif" --waves "$WORK/red.png" \
    "$WORK/s" >/dev/null 2>&1 || e2e_fail "the traced import failed"
awk '/ fsync\(/ { p = $0; sub(/^[^<]*</, "", p); sub(/>.*/, "", p); n = split(p, part, "/"); synced[part[n]] = 1; last = "fsync" }
     / rename\(/ { s = $0; sub(/^[^"]*"/, "", s); sub(/".*/, "", s); n = split(s, part, "/"); renames++
                   if (!(part[n] in synced)) { print "renamed unflushed: " s; bad = 1 }; last = "rename" }
     END { if (renames != 9) { print renames " renames"; bad = 1 } if (last != "fsync") { print "no flush after the renames"; bad = 1 }
           exit bad }' "$WORK/trace" >"$WORK/order" || e2e_fail "$(cat "$WORK/order")"
e2e_note "nine renames, each of a file flushed before, the folder flushed after"

# ---- the lock handed over: a third import started as the first lets go waits for the second
rm -rf "$WORK/l" && cp -r "$WORK/a" "$WORK/l"
slow() { strace -f -qq -o /dev/null -e inject=fsync:delay_enter=600000 "$@"; }
# the first also lingers at each unlink, its lock file's among them, so that a lock let go before its file
# is removed would be taken by the second at once, and a fresh one by the third
slow -e inject=unlink:delay_enter=600000 "$IMPORTER" "$WORK/coast.tif" "$WORK/l" >/dev/null 2>"$WORK/first.err" &
first=$!
for _ in $(seq 100); do [ -n "$(find "$WORK/l" -name '..orvanel-import.journal.*')" ] && break; sleep 0.05; done
slow "$IMPORTER" "$WORK/upside.tif" "$WORK/l" >/dev/null 2>"$WORK/second.err" &
second=$!
for _ in $(seq 100); do grep -q waiting "$WORK/second.err" && break; sleep 0.05; done
wait "$first" || e2e_fail "the first import failed: $(cat "$WORK/first.err")"
"$IMPORTER" "$WORK/coast.tif" "$WORK/l" >/dev/null 2>"$WORK/third.err" || e2e_fail "the third: $(cat "$WORK/third.err")"
wait "$second" || e2e_fail "the second import failed: $(cat "$WORK/second.err")"
grep -qx "orvanel-import: another import is writing into $WORK/l; waiting for it" "$WORK/second.err" ||
    e2e_fail "the second did not wait for the first: $(cat "$WORK/second.err")"
# the third (the coast, quick) waited and so wrote last; beside the slow second it would have written first,
# leaving the second's upside-down raster
{ grep -qx "orvanel-import: another import is writing into $WORK/l; waiting for it" "$WORK/third.err" &&
    cmp -s "$WORK/l/heightmap.bmp" "$WORK/a/heightmap.bmp"; } ||
    e2e_fail "the third did not wait for the second: $(cat "$WORK/third.err")"
{ [ -z "$(ours_left "$WORK/l")" ] && [ ! -e "$WORK/l/.orvanel-import.lock" ]; } || e2e_fail "left in the folder: $(ls -a "$WORK/l")"
e2e_note "three imports into one folder: each waits for the one before, also across the hand-over"

# ---- a remote COG read from the overview GDAL picks, about what gdal_translate fetches
mkdir "$WORK/web"
gdal_translate -q -of COG -outsize 4097 4097 -r bilinear -co COMPRESS=DEFLATE "$WORK/coast.tif" "$WORK/web/dem.tif" ||
    e2e_fail "gdal_translate cannot make the COG"
python3 "$(dirname "$0")/../http/tile_server.py" --root "$WORK/web" --port-file "$WORK/port" --log "$WORK/requests.log" \
    >/dev/null 2>"$WORK/server.err" &
e2e_track $!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
[ -s "$WORK/port" ] || e2e_fail "the test server did not start: $(cat "$WORK/server.err")"
url="http://127.0.0.1:$(cat "$WORK/port")"
# the body bytes the server has sent since the log was last emptied (its fifth column)
served() { awk -F '\t' '{ n += $5 } END { print n + 0 }' "$WORK/requests.log"; }
reset_served() { : >"$WORK/requests.log"; }
reset_served
GDAL_DISABLE_READDIR_ON_OPEN=EMPTY_DIR timeout 60 gdal_translate -q -outsize 257 257 -r average \
    "/vsicurl/$url/dem.tif" "$WORK/g.tif" || e2e_fail "gdal_translate cannot read the COG from the test server"
theirs=$(served)
for name in "$url/dem.tif" "/vsicurl/$url/dem.tif"; do
    reset_served
    rm -rf "$WORK/remote"
    GDAL_DISABLE_READDIR_ON_OPEN=EMPTY_DIR timeout 60 "$IMPORTER" "$name" "$WORK/remote" >"$WORK/summary" 2>"$WORK/err" ||
        e2e_fail "$name: $(cat "$WORK/err")"
    mine=$(served)
    ((mine <= theirs * 3 / 2 + 16384)) || e2e_fail "$name: $mine bytes fetched, gdal_translate $theirs"
    grep -q "averaged down from its [0-9]* x [0-9]* overview" "$WORK/summary" || e2e_fail "$name: $(cat "$WORK/summary")"
done
"$IMPORTER" "$WORK/web/dem.tif" "$WORK/local" >/dev/null || e2e_fail "the COG read locally failed"
cmp -s "$WORK/local/heightmap.bmp" "$WORK/remote/heightmap.bmp" || e2e_fail "the COG's heights differ read remotely"
status=0
"$IMPORTER" "$url/missing.tif" "$WORK/none" >/dev/null 2>"$WORK/err" || status=$?
[ "$status" = 1 ] || e2e_fail "a missing remote file: exit $status"
expect_one_failure "$WORK/err" "$url/missing.tif" "404"
e2e_note "a remote COG: $mine bytes fetched, gdal_translate -outsize 257 257 -r average $theirs; a missing one fails in one line"
