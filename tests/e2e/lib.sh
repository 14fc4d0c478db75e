# lib.sh -- shared helpers of the end-to-end scripts: a private X server and folder, the program, screenshots.
#
# A script starts with
#     source "$(dirname "$0")/lib.sh"
#     e2e_start "$@"        # $1 = orvanel binary, $2 = make_sample_data binary
# which re-runs the script under its own Xvfb (xvfb-run -a picks a free
# display, so scripts may run in parallel) and gives it a private folder
# $WORK.  On failure e2e_fail keeps $WORK with its screenshots and logs and
# prints where it is; on success it is removed.  The program and the X
# server end with the script whatever happens.

E2E_TITLE="OpenGL Demo - Orvanel"
E2E_SCREEN="1280x1024x24"
E2E_WAIT=${E2E_WAIT:-30}  # upper bound of every wait, seconds

APP_PID=""
WIN=""
WORK=""
E2E_KEEP=${E2E_KEEP_WORK:-0}

# re-run under Xvfb, make $WORK and install the clean-up; $1 orvanel, $2 make_sample_data
e2e_start()
{
    if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
        echo "usage: bash $0 <orvanel binary> <make_sample_data binary>" >&2
        exit 2
    fi
    ORVANEL=$(realpath "$1")
    MAKE_DATA=$(realpath "$2")
    if [ -z "${E2E_UNDER_XVFB:-}" ]; then
        local tool
        for tool in xvfb-run xdotool xwininfo import convert compare identify; do
            command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install_deps.sh)" >&2; exit 1; }
        done
        E2E_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 $E2E_SCREEN" bash "$0" "$ORVANEL" "$MAKE_DATA"
    fi
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-e2e-$(basename "$0" .sh).XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
}

e2e_cleanup()
{
    local rc=$?
    e2e_stop_program
    if [ "$rc" -ne 0 ] || [ "$E2E_KEEP" -ne 0 ]; then
        echo "screenshots and logs kept in $WORK" >&2
    else
        rm -rf "$WORK"
    fi
}

# print a clear message and fail the script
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

# start the program in folder $1 on Mesa's software renderer, stdout and
# stderr to $WORK/stdout and $WORK/stderr (unbuffered, so nothing is lost
# when it is ended); wait for its window and its first steady frame
e2e_launch()
{
    (cd "$1" && LIBGL_ALWAYS_SOFTWARE=1 exec stdbuf -o0 -e0 "$ORVANEL" >"$WORK/stdout" 2>"$WORK/stderr") &
    APP_PID=$!
    WIN=$(timeout "$E2E_WAIT" xdotool search --sync --name "^$E2E_TITLE\$" 2>/dev/null | head -n 1)
    [ -n "$WIN" ] || e2e_fail "no window titled \"$E2E_TITLE\" within ${E2E_WAIT}s"
    e2e_alive "after opening its window"
    e2e_settle "$WORK/first.png"
    # the pointer rests inside the window, so key events reach it
    xdotool mousemove --sync 420 340
}

# fail unless the program is still running; $* says when
e2e_alive()
{
    if [ -z "$APP_PID" ] || ! kill -0 "$APP_PID" 2>/dev/null; then
        local rc=0
        [ -n "$APP_PID" ] && { wait "$APP_PID" 2>/dev/null; rc=$?; }
        APP_PID=""
        e2e_fail "the program is not running $* (exit status $rc; stderr: $(head -c 400 "$WORK/stderr" 2>/dev/null))"
    fi
}

e2e_stop_program()
{
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
        APP_PID=""
    fi
}

# screenshot of the window into $1
e2e_shot()
{
    import -window "$WIN" "$1" 2>"$WORK/import.log" || e2e_fail "cannot take a screenshot of window $WIN: $(cat "$WORK/import.log")"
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
    local prev="$WORK/settle-prev.png" end=$((SECONDS + E2E_WAIT))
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
# [ DIFF $3 $4 ] holds, e.g. -gt 20000; the screenshot ends in $2.  Status 1
# if it does not within E2E_WAIT seconds
e2e_settle_until()
{
    local end=$((SECONDS + E2E_WAIT))
    while [ $SECONDS -lt $end ]; do
        e2e_settle "$2"
        e2e_diff "$1" "$2"
        [ "$DIFF" "$3" "$4" ] && return 0
        sleep 0.2
    done
    return 1
}

# wait until the picture differs from $1 in more than $3 pixels and then
# settles; the screenshot ends in $2, DIFF holds the difference
e2e_settle_changed()
{
    e2e_settle_until "$1" "$2" -gt "$3" ||
        e2e_fail "the picture did not change from $1 by more than $3 pixels (last: $2, $DIFF pixels)"
}

# wait until the picture settles within $3 pixels of $1 (input may take a
# few frames to arrive); the screenshot ends in $2, DIFF holds the difference
e2e_settle_same()
{
    e2e_settle_until "$1" "$2" -le "$3" ||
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

# stdout holds exactly the six banner texts and stderr nothing
e2e_expect_banner()
{
    printf '%s' "ORVANEL DEMO"$'\n\n' "Controls:"$'\n\n' \
        "Left mouse button - mouse movements change view"$'\n' "Right mouse button - move forward"$'\n' \
        "S - move backward"$'\n' "F - toggle fill mode"$'\n' >"$WORK/banner.expected"
    if ! cmp -s "$WORK/banner.expected" "$WORK/stdout"; then
        diff "$WORK/banner.expected" "$WORK/stdout" >"$WORK/banner.diff"
        e2e_fail "stdout is not exactly the banner (expected < > actual): $(head -c 600 "$WORK/banner.diff")"
    fi
    [ ! -s "$WORK/stderr" ] || e2e_fail "the program wrote to stderr: $(head -c 600 "$WORK/stderr")"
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

# CPU ticks the program has used so far
e2e_cpu_ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat" 2>/dev/null || echo 0; }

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
    e2e_shot "$WORK/running.png"
    e2e_drawn "$WORK/running.png" || e2e_fail "the window is black after $1 s ($WORK/running.png)"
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
