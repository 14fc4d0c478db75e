#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_input.sh -- real pointer and key input (XTest) turns, flies, steps back and toggles wireframe.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

e2e_make_data "$WORK/data"
e2e_launch "$WORK/data"
start="$WORK/first.png"
# nothing animates: without input every frame is the same
SAME=50  # pixels that may differ between two pictures of one pose

# the picture returns to the start picture; $1 says after what
expect_start_picture()
{
    e2e_settle_same "$start" "$WORK/back.png" "$SAME"
    e2e_note "$1: back to the start picture"
}

# F: wireframe lets the black background show between the lines; F again fills
e2e_dark_percent "$start"
((DARK <= 5)) || e2e_fail "the filled start picture is $DARK % black ($start)"
xdotool key f
e2e_settle_changed "$start" "$WORK/wireframe.png" 20000
e2e_dark_percent "$WORK/wireframe.png"
((DARK >= 40)) || e2e_fail "after F only $DARK % of the picture is black: not a wireframe ($WORK/wireframe.png)"
e2e_note "F draws wireframe ($DARK % black)"
xdotool key F
expect_start_picture "F again"

# Other keys, Escape among them, change nothing and do not end the program.
# An F behind them shows when they have all been handled: the wireframe
# must then be the same as before.
xdotool key Escape q x a w d space Return 1 Tab f
e2e_settle_changed "$start" "$WORK/wireframe-again.png" 20000
e2e_alive "after Escape and other keys"
e2e_diff "$WORK/wireframe.png" "$WORK/wireframe-again.png"
((DIFF <= SAME)) || e2e_fail "Escape and other keys changed the view ($DIFF pixels; $WORK/wireframe-again.png)"
e2e_note "Escape and other keys change nothing"
xdotool key f
expect_start_picture "F once more"

# dragging turns the view, one degree per pixel: right turns right, and
# dragging back by as many pixels restores the view exactly
xdotool mousedown 1 mousemove --sync 480 340 mouseup 1
e2e_settle_changed "$start" "$WORK/turned.png" 5000
# turned right, the island that lay ahead is now on the left of the frame
green='g - r > 0.15 && g - b > 0.15'
e2e_count "$WORK/turned.png" 213x480+0+0 "$green"
left=$COUNT
e2e_count "$WORK/turned.png" 213x480+427+0 "$green"
((left > COUNT + 5000)) || e2e_fail "after a drag to the right the island is not on the left ($left green pixels left, $COUNT right; $WORK/turned.png)"
e2e_note "a drag to the right turns the view right ($left green pixels on the left, $COUNT on the right)"
xdotool mousedown 1 mousemove --sync 420 340 mouseup 1
expect_start_picture "dragging back"

# dragging down looks up: more sky
sky='b > 0.9 && b - r > 0.15 && b - g > 0.15'
e2e_count "$start" 640x480+0+0 "$sky"
sky_before=$COUNT
xdotool mousedown 1 mousemove --sync 420 370 mouseup 1
e2e_settle_changed "$start" "$WORK/up.png" 5000
e2e_count "$WORK/up.png" 640x480+0+0 "$sky"
((COUNT > sky_before + 20000)) || e2e_fail "dragging down did not tilt the view up: $sky_before sky pixels before, $COUNT after ($WORK/up.png)"
e2e_note "a drag downward looks up ($sky_before -> $COUNT sky pixels)"
xdotool mousedown 1 mousemove --sync 420 340 mouseup 1
expect_start_picture "dragging up again"

# Holding the right button flies: the picture keeps changing until the
# button is released.  Each idle pass moves 2 units along the view, and
# software rendering of this scene may well run hundreds of passes a
# second, so look down steeply first: over the ground that leaves
# 2 cos 85 = 0.17 units a pass, and the flight stays over the island.
xdotool mousedown 1 mousemove --sync 420 255 mouseup 1
e2e_settle_changed "$start" "$WORK/look-down.png" 5000
xdotool mousedown 3
# two changes in a row, however slowly the frames come
changes=0
k=0
prev="$WORK/look-down.png"
end=$((SECONDS + E2E_WAIT))
while ((changes < 2 && SECONDS < end)); do
    k=$((k + 1))
    e2e_shot "$WORK/flying-$k.png"
    e2e_diff "$prev" "$WORK/flying-$k.png"
    if ((DIFF > SAME)); then
        changes=$((changes + 1))
        prev="$WORK/flying-$k.png"
    fi
done
xdotool mouseup 3
((changes == 2)) || e2e_fail "holding the right button did not keep moving the view ($changes changes in ${E2E_WAIT}s; $WORK/flying-*.png)"
e2e_note "the right button flies (the picture changed twice in $k screenshots)"
e2e_settle "$WORK/landed.png"
e2e_diff "$WORK/look-down.png" "$WORK/landed.png"
((DIFF > SAME)) || e2e_fail "after the flight the view is where it was ($WORK/landed.png)"
sleep 0.5
e2e_shot "$WORK/landed-later.png"
e2e_diff "$WORK/landed.png" "$WORK/landed-later.png"
((DIFF <= SAME)) || e2e_fail "the view still moves after the right button was released ($DIFF pixels)"
e2e_note "releasing the right button stops the flight"

# level again, from where the flight ended
xdotool mousedown 1 mousemove --sync 420 340 mouseup 1
e2e_settle_changed "$WORK/landed.png" "$WORK/level.png" 5000
e2e_diff "$start" "$WORK/level.png"
((DIFF > SAME)) || e2e_fail "levelled after the flight the view is the start view: the flight went nowhere ($WORK/level.png)"

# S steps back: the scene recedes
xdotool key s
e2e_settle_changed "$WORK/level.png" "$WORK/back-step.png" 1000
e2e_note "S steps back ($DIFF pixels changed)"
xdotool key S
e2e_settle_changed "$WORK/back-step.png" "$WORK/back-step-2.png" 1000
e2e_note "Shift+S steps back again ($DIFF pixels changed)"

e2e_alive "at the end"
