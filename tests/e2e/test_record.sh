#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_record.sh -- orvanel --record on Mesa: the program's own frames, GIF and PNG outputs read back, same bytes, nothing left on Ctrl-C, paths and their faults.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"
SAME=50  # pixels that may differ between two pictures of one pose

e2e_make_data "$WORK/data"
# the start pose, then the pose one S press later (a step of 2 back along the view, yaw 0)
cat >"$WORK/keys.txt" <<'KEYS'
# x z yaw pitch
128.5 1 0 0
128.5 -1 0 0
KEYS

# run the program in the data folder with arguments $@; stdout, stderr in $WORK/run.out, run.err; RC its status
record()
{
    RC=0
    (cd "$WORK/data" && LIBGL_ALWAYS_SOFTWARE=1 timeout 120 "$ORVANEL" "$@" >"$WORK/run.out" 2>"$WORK/run.err") || RC=$?
}

# ---- a two-key path's frames are the program's frames at those poses ----
record --record "$WORK/keys/" --path "$WORK/keys.txt" --frames 2
((RC == 0)) || e2e_fail "--record to a folder exited with $RC: $(cat "$WORK/run.err")"
[ "$(find "$WORK/keys" -type f | sort | tr '\n' ' ')" = "$WORK/keys/frame_00000.png $WORK/keys/frame_00001.png " ] ||
    e2e_fail "the folder holds: $(ls "$WORK/keys")"
grep -q "^orvanel: wrote $WORK/keys" "$WORK/run.out" || e2e_fail "no word of what was written: $(cat "$WORK/run.out")"
if grep -q "ORVANEL DEMO" "$WORK/run.out"; then e2e_fail "a recording prints the banner"; fi
e2e_launch "$WORK/data"
e2e_diff "$WORK/first.png" "$WORK/keys/frame_00000.png"
((DIFF <= SAME)) || e2e_fail "the first key's frame differs from the program's start frame in $DIFF pixels ($WORK/keys/frame_00000.png)"
xdotool key s
e2e_settle_changed "$WORK/first.png" "$WORK/stepped.png" 1000
e2e_diff "$WORK/stepped.png" "$WORK/keys/frame_00001.png"
((DIFF <= SAME)) || e2e_fail "the second key's frame differs from the program's after S in $DIFF pixels ($WORK/keys/frame_00001.png)"
e2e_stop_program || e2e_fail "the program did not end when asked"
e2e_note "a two-key film's frames are the program's at the start and after S"

# ---- without --record, --path flies the path in the window, and a key gives the controls back ----
printf '#!/bin/sh\nexec %q --path %q --frames 2 "$@"\n' "$ORVANEL" "$WORK/keys.txt" >"$WORK/fly.sh"
chmod +x "$WORK/fly.sh"
program=$ORVANEL
ORVANEL="$WORK/fly.sh"
e2e_launch "$WORK/data"
ORVANEL=$program
e2e_diff "$WORK/first.png" "$WORK/stepped.png"
((DIFF <= SAME)) || e2e_fail "the flown path did not end at its last key ($DIFF pixels from the S pose; $WORK/first.png)"
xdotool key s
e2e_settle_changed "$WORK/first.png" "$WORK/after-key.png" 1000
e2e_alive "after a key"
e2e_stop_program || e2e_fail "the program did not end when asked"
e2e_note "--path flies to the last key in the window; S then steps the camera"

# ---- GIF: what ImageMagick reads back; the same command gives the same bytes ----
record --record "$WORK/a.gif" --frames 12 --size 320x240
((RC == 0)) || e2e_fail "--record a.gif exited with $RC: $(cat "$WORK/run.err")"
frames=$(identify -format '%W %H\n' "$WORK/a.gif" | sort | uniq -c | awk '{print $1, $2 "x" $3}')
[ "$frames" = "12 320x240" ] || e2e_fail "identify reads the GIF as: $frames (expected 12 frames of 320x240)"
identify -format '%T\n' "$WORK/a.gif" | sort -u | grep -qx 5 || e2e_fail "the GIF's delays are not 5 hundredths (20 a second)"
grep -q "recording $WORK/a.gif: frame 12 of 12" "$WORK/run.err" || e2e_fail "no progress line: $(cat "$WORK/run.err")"
record --record "$WORK/b.gif" --frames 12 --size 320x240
cmp -s "$WORK/a.gif" "$WORK/b.gif" || e2e_fail "the same command gave two different GIFs"
[ "$(stat -c %a "$WORK/a.gif")" = "$(printf '%o' $((0666 & ~0$(umask))))" ] ||
    e2e_fail "the GIF's mode is $(stat -c %a "$WORK/a.gif"), not what the umask gives"
e2e_note "the GIF holds 12 frames of 320x240, and the same command gives the same bytes"

# ---- the orbit (the default) keeps the land in view all the way round ----
record --record "$WORK/orbit/" --frames 8 --size 160x120
((RC == 0)) || e2e_fail "--record orbit exited with $RC: $(cat "$WORK/run.err")"
for f in "$WORK"/orbit/frame_*.png; do
    [ "$(identify -format '%wx%h' "$f")" = 160x120 ] || e2e_fail "$f is not 160x120"
    e2e_count "$f" 160x120+0+0 'g - r > 0.1 && g - b > 0.1'
    ((COUNT >= 1500)) || e2e_fail "only $COUNT green pixels of land in $f"
done
e2e_note "the orbit's 8 frames all show the island"

# ---- a track flown, and drawn with --show-track ----
printf '# a walk across the island\n60 60\n128 100\n200 128\n' >"$WORK/data/track.txt"
record --record "$WORK/track/" --path track --frames 3 --size 160x120
((RC == 0)) || e2e_fail "--path track exited with $RC: $(cat "$WORK/run.err")"
record --record "$WORK/shown/" --path track --frames 3 --size 160x120 --show-track
((RC == 0)) || e2e_fail "--show-track exited with $RC: $(cat "$WORK/run.err")"
e2e_count "$WORK/track/frame_00001.png" 160x120+0+0 'r > 0.8 && g < 0.45 && b < 0.35'
plain=$COUNT
e2e_count "$WORK/shown/frame_00001.png" 160x120+0+0 'r > 0.8 && g < 0.45 && b < 0.35'
((plain == 0 && COUNT >= 40)) || e2e_fail "--show-track drew $COUNT red pixels of line, $plain without it ($WORK/shown)"
e2e_note "the track is flown, and --show-track draws it ($COUNT pixels of line)"

# ---- faults: one line, the right status, nothing written ----
expect_fault()
{
    local status=$1 text=$2
    shift 2
    record "$@"
    ((RC == status)) || e2e_fail "orvanel $* exited with $RC, not $status: $(cat "$WORK/run.err")"
    grep -qF -- "$text" "$WORK/run.err" || e2e_fail "orvanel $* did not say \"$text\": $(cat "$WORK/run.err")"
    [ "$(grep -c '^orvanel: ' "$WORK/run.err")" = 1 ] || e2e_fail "orvanel $* said more than one line: $(cat "$WORK/run.err")"
}
printf '# nothing yet\n' >"$WORK/data/track.txt"
expect_fault 1 "track.txt: no points" --record "$WORK/none.gif" --path track
expect_fault 1 "track.txt: no points" --show-track
rm "$WORK/data/track.txt"
expect_fault 1 "track.txt: the folder has no track" --record "$WORK/none.gif" --path track
printf '1 2 0 0\n3 4 0\n' >"$WORK/bad-keys.txt"
expect_fault 2 "bad-keys.txt:2: expected x z yaw pitch" --record "$WORK/none.gif" --path "$WORK/bad-keys.txt"
expect_fault 2 "--path $WORK/no-keys.txt: no such path" --record "$WORK/none.gif" --path "$WORK/no-keys.txt"
expect_fault 2 "an MP4 film needs an even width and height" --record "$WORK/none.mp4" --size 321x240
expect_fault 2 "the name must end in .gif or .mp4" --record "$WORK/none.avi"
mkdir "$WORK/full" && touch "$WORK/full/x"
expect_fault 1 "the folder is not empty" --record "$WORK/full/"
# the MP4 fault without ffmpeg: a PATH that lacks it
RC=0
(cd "$WORK/data" && PATH=/nonexistent "$ORVANEL" --record "$WORK/none.mp4" >"$WORK/run.out" 2>"$WORK/run.err") || RC=$?
if ((RC != 1)) || ! grep -q "ffmpeg, which is not installed" "$WORK/run.err"; then
    e2e_fail "--record .mp4 without ffmpeg exited with $RC: $(cat "$WORK/run.err")"
fi
[ -z "$(find "$WORK" -maxdepth 1 \( -name 'none*' -o -name '.none*' \))" ] || e2e_fail "a fault left a file: $(ls -a "$WORK")"
e2e_note "empty and missing tracks, bad keys, odd MP4 sizes, unknown outputs, full folders: one line each"

# ---- Ctrl-C (SIGINT) or SIGTERM during a recording leaves nothing ----
for entry in "INT long.gif" "TERM long/"; do
    read -r signal out <<<"$entry"
    (cd "$WORK/data" && LIBGL_ALWAYS_SOFTWARE=1 exec "$ORVANEL" --record "$WORK/$out" --frames 100000 --size 160x120 >"$WORK/long.out" 2>"$WORK/long.err") &
    pid=$!
    e2e_track "$pid"
    end=$((SECONDS + E2E_WAIT))
    until [ -n "$(find "$WORK" -maxdepth 1 -name ".long*.partial-$pid*")" ]; do
        ((SECONDS < end)) || e2e_fail "no temporary within ${E2E_WAIT}s: $(cat "$WORK/long.err")"
        sleep 0.2
    done
    kill -"$signal" "$pid"
    rc=0
    wait "$pid" || rc=$?
    e2e_untrack "$pid"
    ((rc == 128 + $(kill -l "$signal"))) || e2e_fail "SIG$signal: the recording exited with $rc"
    leftovers=$(find "$WORK" -maxdepth 1 -name '*long*' ! -name 'long.out' ! -name 'long.err')
    [ -z "$leftovers" ] || e2e_fail "SIG$signal left: $leftovers"
    grep -q "recording stopped; nothing written" "$WORK/long.err" || e2e_fail "SIG$signal: no word of the stop: $(tail -c 300 "$WORK/long.err")"
done
e2e_note "SIGINT and SIGTERM leave neither the output nor its temporary"

# ---- the README's film is what --record makes now ----
docs=$(dirname "$0")/../../docs
bash "$(dirname "$0")/../../docs/generate/make_film.sh" "$ORVANEL" "$MAKE_DATA" "$WORK/flyover.gif" >"$WORK/film.log" 2>&1 ||
    e2e_fail "make_film.sh failed: $(cat "$WORK/film.log")"
want=$(identify -format '%W %H\n' "$docs/flyover.gif" | sort | uniq -c)
got=$(identify -format '%W %H\n' "$WORK/flyover.gif" | sort | uniq -c)
[ "$want" = "$got" ] || e2e_fail "docs/flyover.gif has frames $want, the film made now $got: run docs/generate/make_pictures.sh"
size=$(stat -c %s "$docs/flyover.gif")
((size <= 4 * 1024 * 1024)) || e2e_fail "docs/flyover.gif is $size bytes: more than 4 MB"
convert "$docs/flyover.gif" -coalesce "$WORK/want-%03d.png"
convert "$WORK/flyover.gif" -coalesce "$WORK/got-%03d.png"
for k in 000 080 159; do
    e2e_diff "$WORK/want-$k.png" "$WORK/got-$k.png"
    ((DIFF <= SAME)) || e2e_fail "frame $k of docs/flyover.gif differs from the film made now in $DIFF pixels: run docs/generate/make_pictures.sh"
done
rm -f "$WORK"/want-* "$WORK"/got-*
e2e_note "docs/flyover.gif ($size bytes) is the film make_film.sh records now"
