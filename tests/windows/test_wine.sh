#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_wine.sh -- the zip's orvanel.exe under Wine draws exactly the Linux program's frames for the same real input (start view, a drag, S, F), and the sample's frame when given its folder from elsewhere, as a dropped folder is; orvanel-check.exe says what the Linux checker says.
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

# the Windows path of Unix path $1, as Explorer hands a dropped folder over (Wine's drive Z: is /)
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# run .exe $1 of the zip under Wine with arguments $2..., from folder $WORK/elsewhere and with no
# one at the keyboard; its output in $WORK/run.out and run.err, its exit status in RC
win_run()
{
    local exe=$1
    shift
    mkdir -p "$WORK/elsewhere"
    RC=0
    (cd "$WORK/elsewhere" && timeout "$E2E_WAIT" "$WINE" "$UNPACKED/$exe" "$@") </dev/null >"$WORK/run.out" 2>"$WORK/run.err" || RC=$?
}

# ---- orvanel-check.exe: the Linux checker's words on a broken folder, the sample passes ----
CHECKER=$(dirname "$ORVANEL")/orvanel-check
[ -x "$CHECKER" ] || e2e_fail "no Linux checker $CHECKER beside the program"
cp -r "$WORK/sample" "$WORK/broken"
truncate -s 1000 "$WORK/broken/heightmap.bmp"
rm "$WORK/broken/waves.bmp" "$WORK/broken/ground.bmp"
mkdir "$WORK/broken/ground.bmp"
rc=0
"$CHECKER" "$WORK/broken" >"$WORK/linux-check.out" 2>&1 || rc=$?
{ ((rc == 1)) && [ "$(wc -l <"$WORK/linux-check.out")" -eq 3 ]; } ||
    e2e_fail "the Linux checker on the broken folder: exit $rc, $(head -c 600 "$WORK/linux-check.out")"
win_run orvanel-check.exe "$(win_path "$WORK/broken")"
((RC == 1)) || e2e_fail "orvanel-check.exe on the broken folder exited with $RC, expected 1: $(head -c 400 "$WORK/run.err")"
tr -d '\r' <"$WORK/run.out" | diff "$WORK/linux-check.out" - >"$WORK/check.diff" ||
    e2e_fail "orvanel-check.exe says other things than the Linux checker (Linux < > Windows): $(head -c 800 "$WORK/check.diff")"
{ [ "$(grep -c $'\r$' "$WORK/run.out")" -eq 3 ] && [ ! -s "$WORK/run.err" ]; } ||
    e2e_fail "orvanel-check.exe did not print its three lines alone, with Windows line ends: $(od -c "$WORK/run.out" | head -n 4) $(head -c 300 "$WORK/run.err")"
e2e_note "orvanel-check.exe on a broken folder: exit 1 and the Linux checker's three lines (CRLF):"
tr -d '\r' <"$WORK/run.out" | sed 's/^/    /'
# started in the zip's folder without one, as a double click starts it: it checks that folder
(cd "$UNPACKED" && timeout "$E2E_WAIT" "$WINE" orvanel-check.exe) </dev/null >"$WORK/run.out" 2>&1 && RC=0 || RC=$?
{ ((RC == 0)) && grep -q '^Z:.*orvanel-[^\]*-win64: heightmap.bmp, waves.bmp and ground.bmp fit the layout the program reads'$'\r''$' "$WORK/run.out"; } ||
    e2e_fail "orvanel-check.exe in the zip's folder: exit $RC, $(head -c 400 "$WORK/run.out")"
e2e_note "orvanel-check.exe in the zip's folder: $(tr -d '\r' <"$WORK/run.out")"

# ---- orvanel.exe given a file (a bitmap dropped on it): a usage error, before any window ----
win_run orvanel.exe "$(win_path "$UNPACKED/heightmap.bmp")"
{ ((RC == 2)) && grep -q '^orvanel: Z:.*heightmap.bmp is not a folder' "$WORK/run.err" && [ ! -s "$WORK/run.out" ]; } ||
    e2e_fail "orvanel.exe given a file: exit $RC (expected 2), stdout $(head -c 200 "$WORK/run.out"), stderr $(head -c 400 "$WORK/run.err")"
e2e_note "orvanel.exe given a file: exit 2, $(head -n 1 "$WORK/run.err" | tr -d '\r')"

# ---- a console of its own (Explorer's, for a double click or a drop) stays until Enter ----
# Wine on a terminal gives the program a console of its own, as Explorer
# does; $1 is the .exe, $2... its arguments, run from the zip's folder
win_held()
{
    local exe=$1 end
    shift
    : >"$WORK/held.keys"
    # the keyboard: what is in held.keys once the program asks (Wine's console takes Return as \r)
    (tail -f "$WORK/held.keys" | (cd "$UNPACKED" && exec script -qec "$(printf '%q ' "$WINE" "$exe" "$@")" /dev/null) \
        >"$WORK/held.out" 2>&1) &
    local pid=$!
    e2e_track "$pid"
    end=$((SECONDS + E2E_WAIT))
    # the text, without the terminal's cursor controls between its letters (Wine moves the cursor for a space)
    held_text() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$WORK/held.out" | tr -d '\r '; }
    until held_text | grep -q 'PressEntertoclosethiswindow'; do
        { [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; } ||
            e2e_fail "$exe on a console of its own did not ask for Enter: $(held_text | head -c 400)"
        sleep 0.2
    done
    sleep 1
    kill -0 "$pid" 2>/dev/null || e2e_fail "$exe asked for Enter but ended without it"
    printf '\r' >>"$WORK/held.keys"
    e2e_wait_gone "$pid" 10 || e2e_fail "$exe did not end after Enter"
    e2e_end "$pid" "after Enter"
}
win_held orvanel-check.exe
win_held orvanel.exe heightmap.bmp
e2e_note "on a console of their own, orvanel-check.exe and orvanel.exe's usage error wait for Enter"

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

# the .exe started in another folder and given the zip's, as dropping the folder on it starts it
start_dropped()
{
    mkdir -p "$E2E_LOGS/elsewhere"
    (cd "$E2E_LOGS/elsewhere" && LIBGL_ALWAYS_SOFTWARE=1 exec "$WINE" "$UNPACKED/orvanel.exe" "$(win_path "$UNPACKED")" \
        >"$E2E_LOGS/stdout" 2>"$E2E_LOGS/stderr") &
    APP_PID=$!
    APP_STDERR="$E2E_LOGS/stderr"
    e2e_track "$APP_PID"
}

# the Linux program ends alone; Wine's helper processes end before the X server they are connected to
stop_linux() { :; }
stop_windows() { win_end_wine; }
stop_dropped() { win_end_wine; }

# start the case's program ($1 is linux, windows or dropped), give it the input and keep a frame
# after each step (the dropped folder's case keeps its start frame alone)
fly()
{
    local dir=$1
    e2e_xvfb
    "start_${dir##*/}"
    e2e_wait_window
    win_wait_viewable
    e2e_settle "$dir/start.png"
    if [ "${dir##*/}" = dropped ]; then
        e2e_alive "after its first frame"
        e2e_stop_program
        stop_dropped
        return
    fi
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

mkdir "$WORK/linux" "$WORK/windows" "$WORK/dropped"
e2e_parallel fly "$WORK/linux" "$WORK/windows"
# after the other: the two Wine cases share the prefix's server, which each one's end stops
e2e_parallel fly "$WORK/dropped"
for dir in "$WORK/linux" "$WORK/windows" "$WORK/dropped"; do
    [ "$(cat "$dir/case.status" 2>/dev/null)" = 0 ] || e2e_fail "the ${dir##*/} run failed: $(tail -c 800 "$dir/case.log")"
done
e2e_note "both programs took the input and drew ${FRAMES[*]}"

# ---- the same frames; the dropped folder's start frame too ----
for frame in "${FRAMES[@]}" dropped; do
    a="$WORK/linux/${frame/dropped/start}.png" b="$WORK/windows/$frame.png"
    [ "$frame" = dropped ] && b="$WORK/dropped/start.png"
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
