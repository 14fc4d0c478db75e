#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_banner_window.sh -- the real program prints exactly its banner, opens its window and keeps drawing.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

e2e_make_data "$WORK/data"
e2e_launch "$WORK/data"

# the banner is complete before the window opens
e2e_expect_banner
e2e_note "banner on stdout"
e2e_expect_window_geometry

e2e_expect_running 3
# a key still reaches it and a new frame shows the result: F draws wireframe, F again filled
xdotool key f
e2e_settle_changed "$WORK/first.png" "$WORK/wireframe.png" 20000
xdotool key f
e2e_settle_same "$WORK/first.png" "$WORK/filled.png" 50
e2e_note "responds to keys with new frames"

# nothing else is printed while it runs, nor when it is ended
e2e_stop_program
e2e_expect_banner
e2e_note "nothing printed besides the banner"

# Written to a plain file, stdout is fully buffered: the banner reaches the
# file while the program runs only because the program flushes it itself.
E2E_BUFFERED=1 e2e_spawn "$WORK/data"
e2e_wait_window
e2e_expect_running 1
e2e_expect_banner
e2e_note "the whole banner is in a file while the window is open, without stdbuf"
e2e_stop_program
