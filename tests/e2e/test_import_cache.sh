#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_cache.sh -- the kept cut and the folder on disk: each flushed before its rename, the folder flushed between the journal and the renames, a cache on a full file system never drawn from.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
e2e_importer "$3"  # IMPORTER, the tiles in $WORK/tiles, XDG_CACHE_HOME
e2e_need md5sum strace

PLACE=("$IMPORTER" --center "46.55,7.98" --source "glo30=$WORK/tiles/glo30")
"${PLACE[@]}" --no-cache "$WORK/reference" >/dev/null 2>&1 || e2e_fail "the place import failed"
want=$(md5sum <"$WORK/reference/heightmap.bmp")
ours_left() { find "$@" -name '.*' 2>/dev/null || true; }

# ---- the order on disk: every renamed file flushed before, the folder flushed after the journal says
# "placing" and before the first file is renamed, the cache's folder flushed after the cut is renamed in
strace -f -qq -y -e trace=fsync,rename -o "$WORK/trace" "${PLACE[@]}" "$WORK/s" >/dev/null 2>&1 ||
    e2e_fail "the traced import failed"
awk -v dir="$WORK/s" -v cache="$WORK/cache/orvanel" '
    / fsync\(/ { p = $0; sub(/^[^<]*</, "", p); sub(/>.*/, "", p); synced[p] = 1; last_sync = p
                 if (p == dir && placing) flushed = 1; if (p == cache && cut_in) cache_flushed = 1 }
    / rename\(/ { from = $0; sub(/^[^"]*"/, "", from); to = from; sub(/".*/, "", from)
                  sub(/^[^"]*"[^"]*"/, "", to); sub(/^"/, "", to); sub(/".*/, "", to)
                  if (!(from in synced)) { print "renamed unflushed: " from; bad = 1 }
                  if (to == dir "/.orvanel-import.journal") { journals++; if (journals == 2) placing = 1; next }
                  if (placing && !flushed && !told) { print "renamed before the folder was flushed: " to; bad = told = 1 }
                  if (index(to, cache "/") == 1) cut_in = 1 }
    END { if (journals != 2) { print journals " journal renames"; bad = 1 }
          if (!cut_in) { print "no cut renamed into " cache; bad = 1 }
          if (!cache_flushed) { print "the cache folder not flushed after the cut"; bad = 1 }
          exit bad }' "$WORK/trace" >"$WORK/order" || e2e_fail "$(cat "$WORK/order")"
e2e_note "the cut and each file flushed before its rename; the folder between the journal and the renames"

# ---- a cache that cannot be written: the cut is not kept, said so, and nothing damaged is taken next time
# $1 what; the import just run wrote $WORK/summary and exited $2
judge()
{
    { [ "$2" = 0 ] || [ "$2" = 1 ]; } || e2e_fail "$1: exit $2"
    if [ "$2" = 0 ] && grep -q "kept for next time in" "$WORK/summary"; then
        "${PLACE[@]}" "$WORK/check-$$" >"$WORK/again" 2>&1 || e2e_fail "$1: the next import: $(cat "$WORK/again")"
        grep -q "^fetched    nothing: the cut was kept" "$WORK/again" || e2e_fail "$1: said kept, but not taken"
        rm -rf "$WORK/check-$$"
    fi
    "${PLACE[@]}" "$WORK/next" >"$WORK/again" 2>&1 || e2e_fail "$1: the next import: $(cat "$WORK/again")"
    [ "$(md5sum <"$WORK/next/heightmap.bmp")" = "$want" ] || e2e_fail "$1: the next import drew other heights"
    [ -z "$(ours_left "$XDG_CACHE_HOME")" ] || e2e_fail "$1: left in the cache: $(ours_left "$XDG_CACHE_HOME")"
}
mkdir -p "$WORK/small"
if mount -t tmpfs -o size=64k tmpfs "$WORK/small" 2>/dev/null; then
    trap 'umount "$WORK/small" 2>/dev/null || true' EXIT
    XDG_CACHE_HOME="$WORK/small" "${PLACE[@]}" "$WORK/full" >"$WORK/summary" 2>"$WORK/err" ||
        e2e_fail "a full cache failed the import: $(cat "$WORK/err")"
    grep -q "^fetched    .*; not kept (.*No space left on device)" "$WORK/summary" ||
        e2e_fail "a full cache is not said: $(grep ^fetched "$WORK/summary")"
    XDG_CACHE_HOME="$WORK/small" judge "a 64 KiB cache" 0
    umount "$WORK/small"
    trap - EXIT
    e2e_note "a cache on a 64 KiB file system: not kept, said so, nothing of it taken"
else
    e2e_note "no tmpfs could be mounted here: the full file system is tried by injection alone"
fi
# a failing write, flush or close at each of the cut's steps, by injection
rm -rf "$WORK/cache"
strace -f -qq -o "$WORK/calls" "${PLACE[@]}" "$WORK/count" >/dev/null 2>&1 || e2e_fail "the traced import failed"
# (the calls before the program's handlers are in place are the loader's and GDAL's registration: no step)
for fault in write:error=ENOSPC fsync:error=EIO close:error=EIO rename:error=ENOSPC; do
    call=${fault%%:*}
    base=$(awk -v c="$call" '/rt_sigaction\(SIGINT, \{sa_handler=0x/ { exit } $2 ~ "^" c "\\(" { n++ } END { print n + 0 }' "$WORK/calls")
    total=$(grep -c " $call(" "$WORK/calls")
    for n in $(seq $((base + 1)) $(((total - base + 11) / 12)) "$total"); do
        rm -rf "$WORK/cache" "$WORK/i" "$WORK/next"
        status=0
        strace -f -qq -o /dev/null -e inject="$fault":when="$n" "${PLACE[@]}" "$WORK/i" >"$WORK/summary" 2>"$WORK/err" ||
            status=$?
        judge "$fault at #$n" "$status"
    done
done
e2e_note "failing writes, flushes, closes and renames at each step: never a damaged cut taken, nothing left"
