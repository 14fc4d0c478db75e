#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lib.sh -- shared helpers of the end-to-end scripts: private X servers and folders, the program, screenshots.
#
# A script starts with
#     source "$(dirname "$0")/lib.sh"
#     e2e_start "$@"        # $1 = orvanel binary, $2 = make_sample_data binary
# which checks the tools, gives the script a private folder $WORK and starts
# a private Xvfb (-displayfd lets the server pick a free display, so scripts
# may run in parallel).  e2e_setup does the same without the X server, for a
# script whose cases each bring their own (e2e_parallel).  On failure
# e2e_fail keeps $WORK with its screenshots and logs and prints where it is;
# on success it is removed (E2E_KEEP_WORK=1 keeps it anyway).  Every process
# started through these helpers ends with the script whatever happens.
# Safe under set -u.

E2E_TITLE="OpenGL Demo - Orvanel"
E2E_SCREEN="1280x1024x24"
E2E_WAIT=${E2E_WAIT:-30}            # upper bound of every wait for the program, seconds
E2E_XVFB_WAIT=${E2E_XVFB_WAIT:-20}  # upper bound of the wait for an X server, seconds
E2E_STOP_WAIT=${E2E_STOP_WAIT:-20}  # upper bound of the wait for a process to end once asked, seconds

APP_PID=""     # the program under test
APP_STDERR=""  # the file its stderr goes to
TRACER_PID=""  # apitrace, when the program runs traced (then APP_PID is its child)
XVFB_PID=""
WIN=""
WORK=""
E2E_LOGS=""  # where the program's output, screenshots and X server files go: $WORK, or a case's folder
E2E_KEEP=${E2E_KEEP_WORK:-0}
DIFF=""  # set by e2e_diff
E2E_STATUS=0      # exit status of the process e2e_end last ended
TRACER_STATUS=""  # apitrace's exit status (the traced program's), once e2e_stop_program has ended it

# fail unless every tool named is installed
e2e_need()
{
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install_deps.sh)" >&2; exit 1; }
    done
}

# check the arguments and tools, make $WORK and install the clean-up; $1 orvanel, $2 make_sample_data
e2e_setup()
{
    if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
        echo "usage: bash $0 <orvanel binary> <make_sample_data binary>" >&2
        exit 2
    fi
    ORVANEL=$(realpath "$1")
    MAKE_DATA=$(realpath "$2")
    CLOSE_WINDOW=$(dirname "$ORVANEL")/close_window  # built beside the program (tests/CMakeLists.txt)
    e2e_need Xvfb xdotool xwininfo import convert compare identify stdbuf timeout tail awk
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-e2e-$(basename "$0" .sh).XXXXXX")
    E2E_LOGS=$WORK
    mkdir "$WORK/pids"
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
}

# e2e_setup, then a private X server for the whole script
e2e_start()
{
    e2e_setup "$@"
    e2e_xvfb
}

# end what this shell started, then whatever a case left behind (pids/ holds
# only processes this script started); keep or remove $WORK
e2e_cleanup()
{
    local rc=$? pidfile pid
    e2e_stop_all || true
    for pidfile in "$WORK"/pids/*; do
        [ -f "$pidfile" ] && e2e_end "${pidfile##*/}"
    done
    for pid in $(jobs -p); do
        e2e_end "$pid"
    done
    if [ "$rc" -ne 0 ] || [ "$E2E_KEEP" -ne 0 ]; then
        echo "screenshots and logs kept in $WORK" >&2
    else
        rm -rf "$WORK"
    fi
}

# print a clear message and fail the script (or the case)
e2e_fail()
{
    echo "FAIL: $*" >&2
    E2E_KEEP=1
    exit 1
}

e2e_note() { echo "ok: $*"; }

# write the three sample bitmaps into folder $1 (made if needed)
e2e_make_data()
{
    mkdir -p "$1"
    "$MAKE_DATA" "$1" || e2e_fail "make_sample_data $1 exited with $?"
    local f
    for f in heightmap.bmp waves.bmp ground.bmp; do
        [ -s "$1/$f" ] || e2e_fail "make_sample_data did not write $1/$f"
    done
}

# remember / forget process $1 for the clean-up of the whole script
e2e_track() { : >"$WORK/pids/$1"; }
e2e_untrack() { rm -f "$WORK/pids/$1"; }

# ---- processes -----------------------------------------------------------------

# start a private X server with screen $1 (default E2E_SCREEN), its files in
# $E2E_LOGS; XVFB_PID is it, DISPLAY names it
e2e_xvfb()
{
    local screen=${1:-$E2E_SCREEN} display="" end=$((SECONDS + E2E_XVFB_WAIT))
    # -noreset: a server that resets when its last client leaves drops a
    # client still in its connection setup (the program, while a short-lived
    # xdotool disconnects)
    Xvfb -displayfd 9 -nolisten tcp -noreset -screen 0 "$screen" 9>"$E2E_LOGS/display" 2>"$E2E_LOGS/xvfb.log" &
    XVFB_PID=$!
    e2e_track "$XVFB_PID"
    # the server writes its display number once it accepts clients
    while [ -z "$display" ] && [ $SECONDS -lt $end ] && kill -0 "$XVFB_PID" 2>/dev/null; do
        sleep 0.1
        display=$(tr -dc 0-9 <"$E2E_LOGS/display")
    done
    [ -n "$display" ] || e2e_fail "Xvfb did not start within ${E2E_XVFB_WAIT}s: $(head -c 400 "$E2E_LOGS/xvfb.log")"
    export DISPLAY=":$display"
}

# start the program in folder $1 on Mesa's software renderer, stdout and
# stderr to $E2E_LOGS/stdout and $E2E_LOGS/stderr (unbuffered, so nothing is
# lost when it is ended; E2E_BUFFERED=1 leaves the C library's buffering of
# a file as it is, to see what the program flushes itself); APP_PID is it
e2e_spawn()
{
    local unbuffered=(stdbuf -o0 -e0)
    [ "${E2E_BUFFERED:-0}" = 1 ] && unbuffered=()
    (cd "$1" && LIBGL_ALWAYS_SOFTWARE=1 exec "${unbuffered[@]}" "$ORVANEL" >"$E2E_LOGS/stdout" 2>"$E2E_LOGS/stderr") &
    APP_PID=$!
    APP_STDERR="$E2E_LOGS/stderr"
    e2e_track "$APP_PID"
}

# the first child process of $1 (read from /proc: no procps needed)
e2e_child_of()
{
    local stat
    if [ -r "/proc/$1/task/$1/children" ]; then
        awk '{print $1}' "/proc/$1/task/$1/children"
        return
    fi
    for stat in /proc/[0-9]*/stat; do
        awk -v parent="$1" '$4 == parent {print $1; exit}' "$stat" 2>/dev/null
    done | head -n 1
}

# in folder $1, record trace $2 of command $3 (and its arguments) with
# `apitrace trace` on Mesa's software renderer; apitrace's and the command's
# output go to $2.stdout and $2.log.  TRACER_PID is apitrace, APP_PID the
# traced command (apitrace's child)
e2e_trace()
{
    local dir=$1 trace=$2 end=$((SECONDS + E2E_WAIT))
    shift 2
    (cd "$dir" && LIBGL_ALWAYS_SOFTWARE=1 exec apitrace trace -o "$trace" "$@" >"$trace.stdout" 2>"$trace.log") &
    TRACER_PID=$!
    APP_STDERR="$trace.log"
    e2e_track "$TRACER_PID"
    APP_PID=""
    while [ -z "$APP_PID" ] && [ $SECONDS -lt $end ] && kill -0 "$TRACER_PID" 2>/dev/null; do
        APP_PID=$(e2e_child_of "$TRACER_PID")
        [ -n "$APP_PID" ] || sleep 0.1
    done
    [ -n "$APP_PID" ] || e2e_fail "apitrace did not keep $* running (waited up to ${E2E_WAIT}s): $(head -c 400 "$trace.log")"
    e2e_track "$APP_PID"
}

# wait for the program's window, titled $1 (default E2E_TITLE), to be
# mapped (a window found before it is viewable cannot be grabbed); WIN is
# it.  Fails at once if the program ends.
e2e_wait_window()
{
    local title=${1:-$E2E_TITLE} end=$((SECONDS + E2E_WAIT))
    WIN=""
    while [ -z "$WIN" ] && [ $SECONDS -lt $end ]; do
        e2e_alive "before opening its window"
        WIN=$(timeout "$E2E_WAIT" xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
        [ -n "$WIN" ] || sleep 0.1
    done
    [ -n "$WIN" ] || e2e_fail "no window titled \"$title\" within ${E2E_WAIT}s"
}

# start the program in folder $1 (e2e_spawn); wait for its window and its
# first steady frame, $E2E_LOGS/first.png
e2e_launch()
{
    e2e_spawn "$1"
    e2e_wait_window
    e2e_alive "after opening its window"
    e2e_settle "$E2E_LOGS/first.png"
    # the pointer rests inside the window, so key events reach it
    timeout "$E2E_WAIT" xdotool mousemove --sync 420 340 || e2e_fail "the pointer did not reach the window within ${E2E_WAIT}s"
}

# fail unless the program is still running; $* says when
e2e_alive()
{
    if [ -z "$APP_PID" ] || ! kill -0 "$APP_PID" 2>/dev/null; then
        local rc=0
        # a traced program is apitrace's child: its status comes through apitrace
        if [ -n "$APP_PID" ]; then
            if [ -n "$TRACER_PID" ]; then
                e2e_end "$TRACER_PID" "after the program ended"
                TRACER_PID=""
            else
                e2e_end "$APP_PID" "after it ended"
            fi
            rc=$E2E_STATUS
            e2e_untrack "$APP_PID"
        fi
        APP_PID=""
        e2e_fail "the program is not running $* (exit status $rc; stderr: $(head -c 400 "$APP_STDERR" 2>/dev/null))"
    fi
}

# process $1 has ended: gone, or a zombie not yet reaped
e2e_gone()
{
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }  # the state follows the name, which may hold anything
    [ "${stat%% *}" = Z ]
}

# wait up to $2 seconds (default E2E_STOP_WAIT) for process $1 to end;
# status 1 if it is still running then
e2e_wait_gone()
{
    local end=$((SECONDS + ${2:-$E2E_STOP_WAIT}))
    until e2e_gone "$1"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}

# end process $1: SIGTERM, unless $2 says what else is to end it ("after
# ..."), then at most E2E_STOP_WAIT seconds' wait; one still running then
# is killed with SIGKILL, and that is said on stderr (status 1).  Reaps it
# if it is this shell's child; its exit status is then in E2E_STATUS (137
# when killed, 127 for a process that is not this shell's child)
e2e_end()
{
    local pid=$1 how=${2:-}
    [ -n "$how" ] || { kill "$pid" 2>/dev/null; how="after SIGTERM"; }
    if ! e2e_wait_gone "$pid"; then
        local what
        what=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | head -c 80)
        kill -KILL "$pid" 2>/dev/null
        echo "e2e: process $pid ($what) did not end within ${E2E_STOP_WAIT}s $how: killed with SIGKILL" >&2
        e2e_wait_gone "$pid" 5
        wait "$pid" 2>/dev/null
        E2E_STATUS=137
        e2e_untrack "$pid"
        return 1
    fi
    wait "$pid" 2>/dev/null  # returns at once: it has ended
    E2E_STATUS=$?
    e2e_untrack "$pid"
}

# end the program and wait until it, and its tracer, are gone.  A traced
# program is ended the way a user ends it, by closing its window (WIN):
# the GLUT loop exits through exit(), so the tracer writes out its file
# after the last call, never in the middle of one as on a signal.  Any
# other is sent SIGTERM.  Every wait is bounded (e2e_end); status 1 if
# anything had to be killed, or the window could not be asked to close.
e2e_stop_program()
{
    local rc=0 asked=""
    if [ -n "$APP_PID" ]; then
        if [ -n "$TRACER_PID" ] && [ -n "$WIN" ]; then
            if timeout 10 "$CLOSE_WINDOW" "$WIN" 2>>"$E2E_LOGS/close_window.log"; then
                asked="after its window was asked to close"
            else
                echo "e2e: cannot close window $WIN: $(tail -n 1 "$E2E_LOGS/close_window.log")" >&2
                rc=1
            fi
        fi
        e2e_end "$APP_PID" "$asked" || rc=1
        APP_PID=""
    fi
    if [ -n "$TRACER_PID" ]; then
        # it ends by itself once the program has; kill only what outlives that
        e2e_end "$TRACER_PID" "after the program ended" || rc=1
        # shellcheck disable=SC2034  # read by the scripts that trace the program
        TRACER_STATUS=$E2E_STATUS
        TRACER_PID=""
    fi
    return $rc
}

# release any button still held, end the program, then the X server
e2e_stop_all()
{
    if [ -n "$XVFB_PID" ]; then
        timeout 5 xdotool mouseup 1 mouseup 3 2>/dev/null
    fi
    local rc=0
    e2e_stop_program || rc=1
    if [ -n "$XVFB_PID" ]; then
        e2e_end "$XVFB_PID" || rc=1
        XVFB_PID=""
    fi
    return $rc
}

# CPU ticks the program has used so far
e2e_cpu_ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat" 2>/dev/null || echo 0; }

# ---- the importer against servers on 127.0.0.1 ------------------------------------

# for a script of orvanel-import after e2e_start or e2e_setup: $1 is orvanel-import
# (IMPORTER); make_place_tiles beside it writes the tiles into $WORK/tiles; the
# cache is private to $WORK
e2e_importer()
{
    if [ $# -lt 1 ] || [ ! -x "$1" ]; then e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"; fi
    IMPORTER=$(realpath "$1")
    local tiles_tool
    tiles_tool=$(dirname "$IMPORTER")/make_place_tiles
    [ -x "$tiles_tool" ] || e2e_fail "no make_place_tiles beside $IMPORTER"
    e2e_need python3 md5sum
    "$tiles_tool" "$WORK/tiles" || e2e_fail "make_place_tiles could not write the tiles"
    export XDG_CACHE_HOME="$WORK/cache"
}

# start tests/http/$1 (tile_server.py or search_server.py) with the arguments
# after $2, its port file $WORK/$2.port and its stderr $WORK/$2.err, and wait
# until it listens; ended with the script.  Its pid in E2E_SERVED, port in E2E_PORT
e2e_serve()
{
    local script=$1 name=$2
    shift 2
    rm -f "$WORK/$name.port"
    python3 "$(dirname "${BASH_SOURCE[0]}")/../http/$script" --port-file "$WORK/$name.port" "$@" \
        >/dev/null 2>"$WORK/$name.err" &
    E2E_SERVED=$!
    e2e_track "$E2E_SERVED"
    local end=$((SECONDS + E2E_WAIT))
    until [ -s "$WORK/$name.port" ] || [ $SECONDS -ge $end ]; do sleep 0.1; done
    [ -s "$WORK/$name.port" ] || e2e_fail "$script did not start: $(head -c 400 "$WORK/$name.err")"
    # shellcheck disable=SC2034  # read by the scripts that serve
    E2E_PORT=$(cat "$WORK/$name.port")
}

# ---- several cases at once ---------------------------------------------------------

E2E_JOBS=${E2E_JOBS:-$(($(nproc) / 2 > 6 ? 6 : ($(nproc) / 2 < 1 ? 1 : $(nproc) / 2)))}

# run function $1 once for each folder $2..., E2E_JOBS at a time.  Each run
# is a subshell with that folder as its $E2E_LOGS and its own processes (an
# X server of its own, say), ended with it; its output goes to
# <folder>/case.log and its exit status to <folder>/case.status.  The
# calling shell must have nothing else running in the background.
e2e_parallel()
{
    local run=$1 dir running=0 pids=()
    shift
    for dir in "$@"; do
        if [ "$running" -ge "$E2E_JOBS" ]; then
            wait -n
            running=$((running - 1))
        fi
        e2e_case "$run" "$dir" &
        pids+=($!)
        running=$((running + 1))
    done
    wait "${pids[@]}"
}

# one run of e2e_parallel, in its own subshell: function $1 on folder $2
e2e_case()
{
    E2E_LOGS=$2
    APP_PID="" APP_STDERR="" TRACER_PID="" XVFB_PID="" WIN=""
    trap 'e2e_case_end $?' EXIT
    trap 'exit 130' INT TERM
    "$1" "$2" >"$2/case.log" 2>&1
}

# a case's clean-up: end its processes, record its exit status $1
e2e_case_end()
{
    e2e_stop_all || true
    echo "$1" >"$E2E_LOGS/case.status"
}

# ---- pictures ------------------------------------------------------------------

# screenshot of the window into $1; a grab the X server refuses for a
# moment (a window still being mapped or resized) is tried again for 2 s
e2e_shot()
{
    local tries=20
    until import -window "$WIN" "$1" 2>"$E2E_LOGS/import.log"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || e2e_fail "cannot take a screenshot of window $WIN: $(cat "$E2E_LOGS/import.log")"
        sleep 0.1
    done
}

# DIFF = number of pixels of $1 and $2 that differ by more than a few per cent
e2e_diff()
{
    DIFF=$(compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1)
    case "$DIFF" in
        '' | *[!0-9]*) e2e_fail "cannot compare $1 and $2: $DIFF" ;;
    esac
}

# a frame is drawn when it is not uniformly black (the clear colour)
e2e_drawn() { [ "$(convert "$1" -format '%[fx:maxima.r+maxima.g+maxima.b>0.1]' info:)" = 1 ]; }

# wait until the picture stops changing; the last screenshot ends in $1
e2e_settle()
{
    local prev="$E2E_LOGS/settle-prev.png" end=$((SECONDS + E2E_WAIT))
    e2e_shot "$prev"
    while [ $SECONDS -lt $end ]; do
        sleep 0.2
        e2e_shot "$1"
        if e2e_drawn "$1"; then
            e2e_diff "$prev" "$1"
            [ "$DIFF" -eq 0 ] && return 0
        fi
        mv "$1" "$prev"
    done
    mv "$prev" "$1"
    e2e_fail "the picture did not settle within ${E2E_WAIT}s (last: $1)"
}

# wait until the picture settles with DIFF pixels from $1 such that
# condition $3 holds, an arithmetic expression over DIFF, e.g. 'DIFF > 20000';
# the screenshot ends in $2.  Status 1 if it does not within E2E_WAIT seconds
e2e_settle_until()
{
    local end=$((SECONDS + E2E_WAIT))
    while [ $SECONDS -lt $end ]; do
        e2e_settle "$2"
        e2e_diff "$1" "$2"
        (($3)) && return 0
        sleep 0.2
    done
    return 1
}

# wait until the picture differs from $1 in more than $3 pixels and then
# settles; the screenshot ends in $2, DIFF holds the difference
e2e_settle_changed()
{
    e2e_settle_until "$1" "$2" "DIFF > $3" ||
        e2e_fail "the picture did not change from $1 by more than $3 pixels (last: $2, $DIFF pixels)"
}

# wait until the picture settles within $3 pixels of $1 (input may take a
# few frames to arrive); the screenshot ends in $2, DIFF holds the difference
e2e_settle_same()
{
    e2e_settle_until "$1" "$2" "DIFF <= $3" ||
        e2e_fail "the picture did not return to $1 (last: $2 differs in $DIFF pixels)"
}

# R G B = mean colour, 0..255, of region WxH+X+Y ($2) of screenshot $1
e2e_mean()
{
    local m
    m=$(convert "$1" -crop "$2" +repage -format '%[fx:round(255*mean.r)] %[fx:round(255*mean.g)] %[fx:round(255*mean.b)]' info:)
    read -r R G B <<<"$m"
    [ -n "$B" ] || e2e_fail "cannot measure region $2 of $1"
}

# DARK = per cent of the pixels of $1 that are nearly black
e2e_dark_percent()
{
    DARK=$(convert "$1" -colorspace gray -threshold 8% -format '%[fx:round(100*(1-mean))]' info:)
    [ -n "$DARK" ] || e2e_fail "cannot measure $1"
}

# e2e_expect_colour shot region what condition: the region's mean colour
# must meet the condition, an arithmetic expression over R, G and B
e2e_expect_colour()
{
    e2e_mean "$1" "$2"
    if ! (($4)); then
        e2e_fail "$3: region $2 of $1 has mean colour ($R, $G, $B); expected $4"
    fi
    e2e_note "$3: mean colour ($R, $G, $B)"
}

# stdout holds exactly the six banner texts
e2e_expect_stdout_banner()
{
    printf '%s' "ORVANEL DEMO"$'\n\n' "Controls:"$'\n\n' \
        "Left mouse button - mouse movements change view"$'\n' "Right mouse button - move forward"$'\n' \
        "S - move backward"$'\n' "F - toggle fill mode"$'\n' >"$E2E_LOGS/banner.expected"
    if ! cmp -s "$E2E_LOGS/banner.expected" "$E2E_LOGS/stdout"; then
        diff "$E2E_LOGS/banner.expected" "$E2E_LOGS/stdout" >"$E2E_LOGS/banner.diff"
        e2e_fail "stdout is not exactly the banner (expected < > actual): $(head -c 600 "$E2E_LOGS/banner.diff")"
    fi
}

# stdout holds exactly the six banner texts and stderr nothing
e2e_expect_banner()
{
    e2e_expect_stdout_banner
    [ ! -s "$E2E_LOGS/stderr" ] || e2e_fail "the program wrote to stderr: $(head -c 600 "$E2E_LOGS/stderr")"
}

# the window has the title, size and position the program asks for
e2e_expect_window_geometry()
{
    local info x y w h
    info=$(xwininfo -id "$WIN") || e2e_fail "xwininfo cannot read window $WIN"
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    [ "$w x $h" = "640 x 480" ] || e2e_fail "window size is $w x $h, expected 640 x 480"
    [ "$x,$y" = "100,100" ] || e2e_fail "window position is ($x,$y), expected (100,100)"
    grep -q "\"$E2E_TITLE\"" <<<"$info" || e2e_fail "window title is not \"$E2E_TITLE\": $(head -n 2 <<<"$info")"
    e2e_note "window \"$E2E_TITLE\" 640x480 at (100,100)"
}

# the program's window still exists
e2e_expect_window() { xwininfo -id "$WIN" >/dev/null 2>&1 || e2e_fail "the window is gone"; }

# the program keeps running its frame loop for $1 seconds: alive, busy
# (the idle callback redraws continuously) and still showing a frame
e2e_expect_running()
{
    local before after
    before=$(e2e_cpu_ticks)
    sleep "$1"
    e2e_alive "after $1 more seconds"
    after=$(e2e_cpu_ticks)
    [ "$after" -gt "$before" ] || e2e_fail "the program used no CPU time in $1 s: its frame loop is not running"
    e2e_shot "$E2E_LOGS/running.png"
    e2e_drawn "$E2E_LOGS/running.png" || e2e_fail "the window is black after $1 s ($E2E_LOGS/running.png)"
    e2e_note "still drawing after $1 s"
}

# COUNT = pixels of region $2 of screenshot $1 that meet $3, an ImageMagick
# -fx condition over r, g and b in 0..1
e2e_count()
{
    COUNT=$(convert "$1" -crop "$2" +repage -fx "($3)?1:0" -format '%[fx:round(mean*w*h)]' info:)
    case "$COUNT" in
        '' | *[!0-9]*) e2e_fail "cannot count pixels of region $2 of $1: $COUNT" ;;
    esac
}
