#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_soak.sh -- the real program under a minute or more of random input: it keeps running and its memory stays flat.
#
# Usage: bash test_soak.sh <orvanel binary> <make_sample_data binary>
#
# Seeded random drags with the left and right buttons, right-button holds
# (flying, often far off the terrain), S and F presses, for SOAK_SECONDS
# (default 75): thousands of frames.  VmRSS is sampled once a second;
# after the warm-up it may not rise more than SOAK_MARGIN_KB above the
# level the warm-up ended at.
set -u
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

SOAK_SECONDS=${SOAK_SECONDS:-75}
WARMUP_SECONDS=${SOAK_WARMUP_SECONDS:-15}
SOAK_MARGIN_KB=${SOAK_MARGIN_KB:-4096}
SEED=${SOAK_SEED:-4711}

# ---- the program on the sample data ----

e2e_make_data "$WORK/data"
e2e_spawn "$WORK/data"
e2e_wait_window

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status"; }

# ---- random input ----
# The window's client area lies at (100, 100) .. (740, 580) on the screen;
# the pointer stays inside it so keys and buttons reach the window.

RANDOM=$SEED
PX=420 PY=340
X0=110 X1=730 Y0=110 Y1=570

# xdotool commands of one random action, appended to CHAIN
random_action()
{
    local kind=$((RANDOM % 10)) button steps k
    case $kind in
        0 | 1 | 2 | 3) button=1 ;;  # look around
        4 | 5 | 6) button=3 ;;      # fly while turning
        7) CHAIN+=" key s"; return ;;
        8) CHAIN+=" key s key s key s"; return ;;
        9) CHAIN+=" key f"; return ;;
    esac
    CHAIN+=" mousemove $PX $PY mousedown $button"
    steps=$((2 + RANDOM % 8))
    for ((k = 0; k < steps; k++)); do
        PX=$((PX + RANDOM % 81 - 40))
        PY=$((PY + RANDOM % 61 - 30))
        ((PX < X0)) && PX=$X0
        ((PX > X1)) && PX=$X1
        ((PY < Y0)) && PY=$Y0
        ((PY > Y1)) && PY=$Y1
        CHAIN+=" mousemove $PX $PY sleep 0.0$((1 + RANDOM % 9))"
    done
    CHAIN+=" mouseup $button"
}

xdotool mousemove --sync "$PX" "$PY"
start=$SECONDS
baseline=""
peak=0
actions=0
ticks0=$(e2e_cpu_ticks)
: >"$WORK/rss.samples"
while [ $((SECONDS - start)) -lt "$SOAK_SECONDS" ]; do
    CHAIN=""
    for _ in 1 2 3 4; do
        random_action
        actions=$((actions + 1))
    done
    # shellcheck disable=SC2086  # the chain is a list of words on purpose
    xdotool $CHAIN sleep 0.1 >/dev/null 2>>"$WORK/xdotool.log" || e2e_fail "xdotool failed: $(tail -n 3 "$WORK/xdotool.log")"
    e2e_alive "after $((SECONDS - start)) s of input"
    rss=$(rss_kb)
    echo "$((SECONDS - start)) $rss" >>"$WORK/rss.samples"
    if [ $((SECONDS - start)) -ge "$WARMUP_SECONDS" ]; then
        [ -n "$baseline" ] || baseline=$rss
        [ "$rss" -gt "$peak" ] && peak=$rss
    fi
done
xdotool mouseup 1 mouseup 3 2>/dev/null
sleep 1
e2e_alive "at the end of the soak"
ticks1=$(e2e_cpu_ticks)
[ "$ticks1" -gt "$ticks0" ] || e2e_fail "the program used no CPU time during the soak: its frame loop is not running"
e2e_expect_window
# The flights end anywhere, often beyond the sky dome, where a correct
# frame is black: the picture is kept for inspection, not judged.
e2e_shot "$WORK/end.png"

[ -n "$baseline" ] || e2e_fail "the soak ended before the warm-up did"
growth=$((peak - baseline))
e2e_note "$actions random actions in $((SECONDS - start)) s, $((ticks1 - ticks0)) CPU ticks"
e2e_note "VmRSS after warm-up ${baseline} kB, peak ${peak} kB, growth ${growth} kB (limit ${SOAK_MARGIN_KB} kB)"
[ "$growth" -le "$SOAK_MARGIN_KB" ] || e2e_fail "memory grew by $growth kB after the warm-up (samples in $WORK/rss.samples)"
e2e_note "still running, window present, memory flat"
