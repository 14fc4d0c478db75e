#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_record_mp4.sh -- orvanel --record OUT.mp4 through ffmpeg: H.264 in yuv420p with the index first, the same bytes again, nothing left on Ctrl-C.
source "$(dirname "$0")/lib.sh"
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
    echo "skipped: ffmpeg is not installed (bash tools/install_deps.sh test installs it)"
    exit 77
fi
e2e_start "$@"
e2e_make_data "$WORK/data"

# run the program in the data folder with arguments $@; RC its status
record()
{
    RC=0
    (cd "$WORK/data" && LIBGL_ALWAYS_SOFTWARE=1 timeout 120 "$ORVANEL" "$@" >"$WORK/run.out" 2>"$WORK/run.err") || RC=$?
}

record --record "$WORK/a.mp4" --frames 24 --fps 24 --size 320x240
((RC == 0)) || e2e_fail "--record a.mp4 exited with $RC: $(cat "$WORK/run.err")"
probe=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate -of default=nw=1 "$WORK/a.mp4")
for want in codec_name=h264 pix_fmt=yuv420p width=320 height=240 nb_read_frames=24 r_frame_rate=24/1; do
    grep -qx "$want" <<<"$probe" || e2e_fail "ffprobe reads the film without $want: $probe"
done
# +faststart: the index (moov) stands before the frames (mdat), so a browser plays while it loads
order=$(python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
print("first" if 0 <= data.find(b"moov") < data.find(b"mdat") else "last")' "$WORK/a.mp4")
[ "$order" = first ] || e2e_fail "the MP4's index comes after its frames"
record --record "$WORK/b.mp4" --frames 24 --fps 24 --size 320x240
cmp -s "$WORK/a.mp4" "$WORK/b.mp4" || e2e_fail "the same command gave two different MP4 files"
e2e_note "H.264, yuv420p, 24 frames of 320x240 at 24 a second, index first, the same bytes twice"

# Ctrl-C while ffmpeg encodes: neither the film nor its temporary stays, nor ffmpeg
(cd "$WORK/data" && LIBGL_ALWAYS_SOFTWARE=1 exec "$ORVANEL" --record "$WORK/long.mp4" --frames 100000 --size 160x120 >"$WORK/long.out" 2>"$WORK/long.err") &
pid=$!
e2e_track "$pid"
end=$((SECONDS + E2E_WAIT))
until [ -s "$(find "$WORK" -maxdepth 1 -name ".long.mp4.partial-$pid*" | head -n 1)" ]; do
    ((SECONDS < end)) || e2e_fail "ffmpeg wrote nothing within ${E2E_WAIT}s: $(cat "$WORK/long.err")"
    sleep 0.2
done
encoder=$(e2e_child_of "$pid")
kill -INT "$pid"
rc=0
wait "$pid" || rc=$?
e2e_untrack "$pid"
((rc == 130)) || e2e_fail "SIGINT: the recording exited with $rc"
[ -z "$encoder" ] || e2e_wait_gone "$encoder" || e2e_fail "ffmpeg ($encoder) outlived the recording"
leftovers=$(find "$WORK" -maxdepth 1 -name '*long.mp4*')
[ -z "$leftovers" ] || e2e_fail "SIGINT left: $leftovers"
e2e_note "SIGINT during an MP4 leaves nothing, ffmpeg included"
