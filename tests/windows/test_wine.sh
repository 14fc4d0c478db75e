#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_wine.sh -- the zip's orvanel.exe under Wine draws exactly the Linux program's frames for the same real input: start view, a drag, S, F.
#
# Both programs run on Mesa's software renderer, each on a private Xvfb, and
# get the same XTest input; every screenshot must equal its Linux twin pixel
# for pixel (WIN_ALLOWED_PIXELS, default 0: none was ever measured to differ).
source "$(dirname "$0")/lib.sh"
win_start "$@"
if ! win_find_wine; then
    echo "SKIP: test_wine.sh needs Wine: $WIN_MISSING; bash tools/install_deps.sh test installs it"
    exit 77
fi
ALLOWED=${WIN_ALLOWED_PIXELS:-0}
FRAMES=(start drag s f)

# the Wine server of this run's prefix ends first, then what lib.sh cleans up
win_exit() { local rc=$?; win_end_wine; (exit "$rc"); e2e_cleanup; }
trap win_exit EXIT
win_prefix

# ---- the sample generator built for Windows writes the same bytes ----
mkdir "$WORK/exe-sample"
rc=0
(cd "$WORK/exe-sample" && timeout "$E2E_WAIT" "$WINE" "$BUILD/target/make_sample_data.exe") >"$WORK/exe-sample.log" 2>&1 || rc=$?
((rc == 0)) || e2e_fail "make_sample_data.exe under Wine exited with $rc (a DLL missing, say): $(head -c 400 "$WORK/exe-sample.log")"
for f in heightmap.bmp waves.bmp ground.bmp; do
    cmp -s "$WORK/exe-sample/$f" "$WORK/sample/$f" || e2e_fail "make_sample_data.exe writes another $f than the Linux one"
done
e2e_note "make_sample_data.exe under Wine writes the Linux sample byte for byte"
# Wine's desktop process started without a display: the next one must start on the program's
win_end_wine

# ---- the two programs, each in its own case ----

# the Linux program in the Linux sample folder
start_linux() { e2e_spawn "$WORK/sample"; }

# the .exe in the zip's folder under Wine, as a double-click starts it
start_windows()
{
    (cd "$UNPACKED" && LIBGL_ALWAYS_SOFTWARE=1 exec "$WINE" orvanel.exe >"$E2E_LOGS/stdout" 2>"$E2E_LOGS/stderr") &
    APP_PID=$!
    APP_STDERR="$E2E_LOGS/stderr"
    e2e_track "$APP_PID"
}

# the Linux program ends alone; Wine's helper processes end before the X server they are connected to
stop_linux() { :; }
stop_windows() { win_end_wine; }

# start the case's program ($1 is linux or windows), give it the input and keep a frame after each step
fly()
{
    local dir=$1
    e2e_xvfb
    "start_${dir##*/}"
    e2e_wait_window
    win_wait_viewable
    e2e_settle "$dir/start.png"
    xdotool mousemove --window "$WIN" --sync 320 240
    # 30 pixels right and 10 up: 30 degrees to the right and 10 down, over the island
    xdotool mousedown 1 mousemove --window "$WIN" --sync 350 230 mouseup 1
    e2e_settle_changed "$dir/start.png" "$dir/drag.png" 5000
    xdotool key s
    e2e_settle_changed "$dir/drag.png" "$dir/s.png" 1000
    xdotool key f
    e2e_settle_changed "$dir/s.png" "$dir/f.png" 20000
    e2e_alive "after the input"
    e2e_stop_program
    "stop_${dir##*/}"
}

mkdir "$WORK/linux" "$WORK/windows"
e2e_parallel fly "$WORK/linux" "$WORK/windows"
for dir in "$WORK/linux" "$WORK/windows"; do
    [ "$(cat "$dir/case.status" 2>/dev/null)" = 0 ] || e2e_fail "the ${dir##*/} run failed: $(tail -c 800 "$dir/case.log")"
done
e2e_note "both programs took the input and drew ${FRAMES[*]}"

# ---- the same frames ----
for frame in "${FRAMES[@]}"; do
    a="$WORK/linux/$frame.png" b="$WORK/windows/$frame.png"
    pixels=$(compare -metric AE "$a" "$b" null: 2>&1) || true
    rmse=$(compare -metric RMSE "$a" "$b" null: 2>&1) || true
    case "$pixels" in
        '' | *[!0-9]*) e2e_fail "cannot compare $a and $b: $pixels" ;;
    esac
    ((pixels <= ALLOWED)) ||
        e2e_fail "$frame: the Windows frame differs from the Linux one in $pixels pixels (RMSE $rmse; allowed $ALLOWED): $a $b"
    e2e_note "$frame: $pixels pixels differ, RMSE $rmse"
done

# ---- its output: the banner with Windows line ends, and only freeglut's display warning ----
printf '%s\r\n' "ORVANEL DEMO" "" "Controls:" "" "Left mouse button - mouse movements change view" \
    "Right mouse button - move forward" "S - move backward" "F - toggle fill mode" >"$WORK/banner.expected"
cmp -s "$WORK/banner.expected" "$WORK/windows/stdout" ||
    e2e_fail "the .exe's stdout is not the banner: $(od -c "$WORK/windows/stdout" | head -n 8)"
# under Wine freeglut cannot open a device context for the whole screen: it says so and carries on
if grep -v -e 'fgPlatformInitialize: CreateDC failed' -e "caused by a bad '-display' parameter" "$WORK/windows/stderr" | grep -q .; then
    e2e_fail "the .exe wrote to stderr: $(head -c 600 "$WORK/windows/stderr")"
fi
e2e_note "the .exe prints the banner (CRLF) and nothing else but freeglut's CreateDC warning"
