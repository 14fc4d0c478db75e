#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# native_frames.sh -- the native program under Xvfb given the steps of steps.txt with real input; a picture of each.
#
# Usage: bash native_frames.sh ORVANEL MAKE_SAMPLE_DATA STEPS OUT [FOLDER]
# Starts the program in FOLDER (default: the sample, written afresh), waits
# for each step's picture to settle and writes OUT/NAME.png, and after a
# flight OUT/NAME.pose, the camera read from the running program with gdb
# ("x y z pitch yaw roll"): how far a flight goes depends on the frame rate.
#   NATIVE_FLIGHT_HOLD  how long a flight holds the right button, seconds (0.05)
set -u
source "$(dirname "$0")/../e2e/lib.sh"
steps=$3 out=$4 folder=${5:-}
e2e_need gdb
e2e_start "$1" "$2"
mkdir -p "$out"
if [ -z "$folder" ]; then
    folder=$WORK/data
    e2e_make_data "$folder"
fi
e2e_launch "$folder"
X0=420 Y0=340  # where e2e_launch rests the pointer, screen pixels

# the camera of the running program, as six numbers
native_pose()
{
    # shellcheck disable=SC2016  # gdb's $1, literally
    gdb -p "$APP_PID" -batch -ex 'print camera' 2>"$E2E_LOGS/gdb.log" |
        sed -n 's/^\$1 = {x = \(.*\), y = \(.*\), z = \(.*\), pitch = \(.*\), yaw = \(.*\), roll = \(.*\)}$/\1 \2 \3 \4 \5 \6/p'
}

cp "$WORK/first.png" "$WORK/last.png"
while read -r name kind a b; do
    case "$name" in '' | '#'*) continue ;; esac
    case "$kind" in
        start) ;;
        drag) xdotool mousedown 1 mousemove --sync $((X0 + a)) $((Y0 + b)) mouseup 1 mousemove --sync $X0 $Y0 ;;
        key) xdotool key "$a" ;;
        fly) xdotool mousedown 3 sleep "${NATIVE_FLIGHT_HOLD:-0.05}" mouseup 3 ;;
        *) e2e_fail "$steps: unknown step $kind" ;;
    esac
    if [ "$kind" = start ]; then
        cp "$WORK/first.png" "$out/$name.png"
    else
        e2e_settle_changed "$WORK/last.png" "$out/$name.png" 50
    fi
    cp "$out/$name.png" "$WORK/last.png"
    if [ "$kind" = fly ]; then
        native_pose >"$out/$name.pose"
        [ -s "$out/$name.pose" ] || e2e_fail "cannot read the camera of the program with gdb: $(head -c 400 "$E2E_LOGS/gdb.log")"
    fi
    e2e_note "$name: $out/$name.png"
done <"$steps"
e2e_alive "after the steps"
