#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_signals.sh -- orvanel-import stopped by SIGINT, SIGTERM and SIGHUP at each step, a closed pipe, a file size limit and a crash while reading: one line, the folder whole, nothing of ours left.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
e2e_importer "$3"  # IMPORTER, the tiles in $WORK/tiles, XDG_CACHE_HOME
e2e_need gdal_translate gdalinfo md5sum strace convert python3

awk -f "$(dirname "$0")/../../sample/coast.awk" >"$WORK/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$WORK/coast.asc" "$WORK/coast.tif" 2>/dev/null ||
    e2e_fail "gdal_translate cannot make the coast"
gdal_translate -q -scale -573 1292 1292 -573 "$WORK/coast.tif" "$WORK/upside.tif" 2>/dev/null
convert -size 64x64 xc:red "$WORK/red.png"
convert -size 64x64 xc:blue "$WORK/blue.png"

md5s() { (cd "$1" && md5sum heightmap.bmp waves.bmp ground.bmp 2>/dev/null); }
ours_left() { find "$@" -name '.*' 2>/dev/null || true; }  # temporaries, journal, lock: none may stay
"$IMPORTER" "$WORK/coast.tif" --waves "$WORK/red.png" --ground "$WORK/red.png" "$WORK/a" >/dev/null
"$IMPORTER" "$WORK/upside.tif" --waves "$WORK/blue.png" --ground "$WORK/blue.png" "$WORK/b" >/dev/null
files_a=$(md5s "$WORK/a") files_b=$(md5s "$WORK/b")

# our lines on stderr $1, the progress lines left out
lines_of() { grep -vE '^orvanel-import: (reading|finding tiles|opening tiles|cutting) [0-9. %]*$' "$1" || true; }

# ---- a stop at each step: exit 128 + the signal and one line, the folder as before or as the import made it
# $1 signal, $2 system call, $3 its count at which the signal comes
stop_at()
{
    rm -rf "$WORK/k" && cp -r "$WORK/a" "$WORK/k"
    local status=0 want
    strace -f -qq -o /dev/null -e inject="$2":signal="$1":when="$3" \
        "$IMPORTER" "$WORK/upside.tif" --waves "$WORK/blue.png" --ground "$WORK/blue.png" "$WORK/k" \
        >"$WORK/out" 2>"$WORK/err" || status=$?
    want=$((128 + $(kill -l "$1")))
    case $status in
    0) [ "$(md5s "$WORK/k")" = "$files_b" ] || e2e_fail "$1 at $2 #$3: exit 0 with other files" ;;
    "$want")
        { [ "$(lines_of "$WORK/err" | grep -c '')" = 1 ] && lines_of "$WORK/err" | grep -q "^orvanel-import: stopped by SIG$1: "; } ||
            e2e_fail "$1 at $2 #$3: not our one line: $(head -c 600 "$WORK/err")"
        [ ! -s "$WORK/out" ] || e2e_fail "$1 at $2 #$3: a summary after the stop"
        { [ "$(md5s "$WORK/k")" = "$files_a" ] || [ "$(md5s "$WORK/k")" = "$files_b" ]; } ||
            e2e_fail "$1 at $2 #$3: the folder holds files of two imports" ;;
    *) e2e_fail "$1 at $2 #$3: exit $status, expected 0 or $want: $(head -c 600 "$WORK/err")" ;;
    esac
    [ -z "$(ours_left "$WORK/k")" ] || e2e_fail "$1 at $2 #$3: left $(ours_left "$WORK/k")"
    last=$status
}
# the calls each process makes before the program's handlers are in place (the loader, GDAL's registration)
# are no step of the import: a signal there ends it as any program, without a word
rm -rf "$WORK/k" && cp -r "$WORK/a" "$WORK/k"
strace -f -qq -o "$WORK/calls" "$IMPORTER" "$WORK/upside.tif" --waves "$WORK/blue.png" --ground "$WORK/blue.png" \
    "$WORK/k" >/dev/null 2>&1 || e2e_fail "the traced import failed"
# $1 a system call: how many the program made before it installed its SIGINT handler
before_handlers() { awk -v c="$1" '/rt_sigaction\(SIGINT, \{sa_handler=0x/ { exit } $2 ~ "^" c "\\(" { n++ } END { print n + 0 }' "$WORK/calls"; }
stops=0 runs=0
for call in openat read write fsync rename flock unlink close; do
    base=$(before_handlers "$call")
    for step in 1 2 5 12 40 150; do
        n=$((base + step))
        for sig in INT TERM HUP; do
            [ "$sig" != INT ] && [ "$step" != 5 ] && continue  # the others at one point of each call
            stop_at "$sig" "$call" "$n"
            runs=$((runs + 1))
            [ "$last" = 0 ] || stops=$((stops + 1))
        done
    done
done
((stops > runs / 2)) || e2e_fail "only $stops of $runs runs were stopped: the injection missed"
e2e_note "$runs stops at each step ($stops before the end): one line, exit 130/143/129, the folder whole, nothing left"

# a place's cut stopped while it is kept: no temporary in the cache, and the cut there (if any) taken whole
PLACE=("$IMPORTER" --center "46.55,7.98" --source "glo30=$WORK/tiles/glo30")
place() { "${PLACE[@]}" "$@"; }
place "$WORK/p0" >/dev/null 2>&1 || e2e_fail "the place import failed"
want=$(md5sum <"$WORK/p0/heightmap.bmp")
for n in 1 2 3 4 5 6 8; do
    rm -rf "$WORK/cache" "$WORK/p"
    status=0
    strace -f -qq -o /dev/null -e inject=fsync:signal=TERM:when="$n" "${PLACE[@]}" "$WORK/p" >/dev/null 2>"$WORK/err" ||
        status=$?
    { [ "$status" = 0 ] || [ "$status" = 143 ]; } || e2e_fail "TERM at fsync #$n: exit $status: $(cat "$WORK/err")"
    [ -z "$(ours_left "$WORK/cache" "$WORK/p")" ] || e2e_fail "TERM at fsync #$n: left $(ours_left "$WORK/cache" "$WORK/p")"
    place "$WORK/p" >"$WORK/summary" 2>&1 || e2e_fail "after TERM at fsync #$n: $(cat "$WORK/summary")"
    [ "$(md5sum <"$WORK/p/heightmap.bmp")" = "$want" ] || e2e_fail "after TERM at fsync #$n: other heights"
done
e2e_note "a place stopped while its cut is kept leaves no temporary in the cache"

# a stop while waiting for another import's lock: one line, and the other's lock left to it
rm -rf "$WORK/w" && cp -r "$WORK/a" "$WORK/w"
python3 -c 'import fcntl, sys, time; f = open(sys.argv[1], "w"); fcntl.flock(f, fcntl.LOCK_EX); print(flush=True); time.sleep(60)' \
    "$WORK/w/.orvanel-import.lock" >"$WORK/held" &
holder=$!
e2e_track "$holder"
for _ in $(seq 100); do [ -s "$WORK/held" ] && break; sleep 0.05; done
"$IMPORTER" "$WORK/upside.tif" "$WORK/w" >/dev/null 2>"$WORK/err" &
waiter=$!
for _ in $(seq 100); do grep -q "waiting for it" "$WORK/err" && break; sleep 0.05; done
kill -TERM "$waiter"
status=0
wait "$waiter" || status=$?
kill "$holder" 2>/dev/null || true
{ [ "$status" = 143 ] && [ "$(grep -vc 'waiting for it' "$WORK/err")" = 1 ] &&
    grep -qx "orvanel-import: stopped by SIGTERM: $WORK/w is as it was" "$WORK/err"; } ||
    e2e_fail "a stop while waiting for the lock: exit $status, $(cat "$WORK/err")"
{ [ "$(md5s "$WORK/w")" = "$files_a" ] && [ -e "$WORK/w/.orvanel-import.lock" ]; } ||
    e2e_fail "a stop while waiting changed the folder or took the other's lock"
e2e_note "a stop while waiting for another import's lock: one line, its lock left to it"

# ---- a closed pipe and a file size limit: an error in one line, nothing of ours left
status=0
"$IMPORTER" "$WORK/coast.tif" "$WORK/pipe" 2>"$WORK/err" | true
status=${PIPESTATUS[0]}
{ [ "$status" = 1 ] && [ "$(cat "$WORK/err")" = "orvanel-import: cannot write to standard output: Broken pipe" ]; } ||
    e2e_fail "a summary into a closed pipe: exit $status, $(cat "$WORK/err")"
rm -rf "$WORK/f" && cp -r "$WORK/a" "$WORK/f"
status=0
(ulimit -f 40 && exec "$IMPORTER" "$WORK/upside.tif" "$WORK/f") >/dev/null 2>"$WORK/err" || status=$?
{ [ "$status" = 1 ] && [ "$(lines_of "$WORK/err")" = "orvanel-import: $WORK/f/heightmap.bmp: cannot write: File too large" ]; } ||
    e2e_fail "under ulimit -f: exit $status, $(cat "$WORK/err")"
{ [ "$(md5s "$WORK/f")" = "$files_a" ] && [ -z "$(ours_left "$WORK/f")" ]; } || e2e_fail "under ulimit -f: the folder changed"
e2e_note "a closed pipe and ulimit -f: exit 1 in one line, the folder as it was"

# ---- a crash while reading the input (a SIGSEGV delivered to the reading process at its opening of the
# file, where a format library would crash) is one line; the folder is untouched
rm -rf "$WORK/c" && cp -r "$WORK/a" "$WORK/c"
status=0
strace -f -qq -o /dev/null -P "$WORK/upside.tif" -e inject=openat:signal=SEGV:when=1 \
    "$IMPORTER" "$WORK/upside.tif" "$WORK/c" >/dev/null 2>"$WORK/err" || status=$?
{ [ "$status" = 1 ] &&
    [ "$(lines_of "$WORK/err")" = "orvanel-import: $WORK/upside.tif: the format library failed on it: its reading crashed (Segmentation fault)" ]; } ||
    e2e_fail "a crash while reading: exit $status, $(cat "$WORK/err")"
[ "$(md5s "$WORK/c")" = "$files_a" ] || e2e_fail "a crash while reading changed the folder"
# ---- a crash where no child can take it (the importer's own process, as in GDAL's network threads under a
# memory limit): one line and exit 1, not a death without a word; what it left the next import cleans up
rm -rf "$WORK/new"
status=0
strace -f -qq -o /dev/null -e inject=mkdir:signal=SEGV:when=1 \
    "$IMPORTER" "$WORK/upside.tif" "$WORK/new" >/dev/null 2>"$WORK/err" || status=$?
{ [ "$status" = 1 ] && [ "$(lines_of "$WORK/err")" = "orvanel-import: a library it uses crashed (SIGSEGV); the next import into the folder, or --repair, cleans up after it: most likely out of memory; free some, or raise the limit (ulimit -v)" ]; } ||
    e2e_fail "a crash in the importer's own process: exit $status, $(cat "$WORK/err")"
"$IMPORTER" "$WORK/upside.tif" "$WORK/new" >/dev/null 2>"$WORK/err" || e2e_fail "the import after the crash: $(cat "$WORK/err")"
[ -z "$(ours_left "$WORK/new")" ] || e2e_fail "after the crash and an import, left: $(ours_left "$WORK/new")"
e2e_note "a crash in the reading process: exit 1 in one line, the folder as it was"

# ---- fuzzed netCDF files that crash libnetcdf itself (gdalinfo dies on them too): one line, the folder untouched.
# A small netCDF GDAL writes (without its history, so the bytes are the same each time), mutated by our own
# mutator: one byte in 200 set to a random value, per seed; only the seeds that crash gdalinfo here are kept.
gdal_translate -q -of netCDF -co WRITE_GDAL_HISTORY=NO -co WRITE_GDAL_VERSION=NO -outsize 16 16 "$WORK/coast.tif" \
    "$WORK/small.nc" 2>/dev/null || e2e_fail "gdal_translate cannot write netCDF"
python3 -c '
import random, sys
data = open(sys.argv[1], "rb").read()
for seed in sys.argv[3:]:
    r, b = random.Random(int(seed)), bytearray(data)
    for _ in range(max(1, len(b) // 200)):
        b[r.randrange(len(b))] = r.randrange(256)
    open("%s/fuzz-%s.nc" % (sys.argv[2], seed), "wb").write(b)
' "$WORK/small.nc" "$WORK" 147 177 262 304 || e2e_fail "the mutator failed"
crashers=""
for seed in 147 177 262 304; do
    status=0
    { timeout 20 gdalinfo -stats "$WORK/fuzz-$seed.nc" >/dev/null 2>&1 || status=$?; } 2>/dev/null
    ((status < 128 || status == 124)) && continue
    crashers+=" $seed"
    status=0
    "$IMPORTER" "$WORK/fuzz-$seed.nc" "$WORK/c" >/dev/null 2>"$WORK/err" || status=$?
    { [ "$status" = 1 ] && [ "$(lines_of "$WORK/err" | grep -c '')" = 1 ] &&
        grep -q "^orvanel-import: $WORK/fuzz-$seed.nc: the format library failed on it: its reading crashed" "$WORK/err"; } ||
        e2e_fail "fuzzed netCDF (seed $seed): exit $status, $(head -c 600 "$WORK/err")"
    [ "$(md5s "$WORK/c")" = "$files_a" ] || e2e_fail "fuzzed netCDF (seed $seed) changed the folder"
done
if [ -n "$crashers" ]; then
    e2e_note "fuzzed netCDF files that crash libnetcdf (seeds$crashers): exit 1 in one line, the folder as it was"
else
    e2e_note "none of the fuzzed netCDF files crashes libnetcdf here: the injected crash above stands for them"
fi
