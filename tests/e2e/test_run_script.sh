#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_run_script.sh -- tools/run.sh starts the program in the user's folder without writing to it, reports bad files first (in a fresh build tree too), passes GLUT options on, writes the sample folder afresh, answers --help, and without root or sudo says what root must run.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

RUN_SH=$(realpath "$(dirname "$0")/../../tools/run.sh")
BUILD=$(dirname "$ORVANEL")
[ -x "$BUILD/orvanel-import" ] || e2e_fail "the importer's checker $BUILD/orvanel-import is not built"

# start tools/run.sh with arguments $@ in the background, on this build and
# without the package check; APP_PID is the script, then the program it
# becomes.  With --no-display first the program gets no DISPLAY, so only a
# -display option can lead it to the X server; --in DIR (next) starts the
# script from folder DIR.
run_script()
{
    local display=$DISPLAY from=$PWD
    if [ "$1" = --no-display ]; then
        display=""
        shift
    fi
    if [ "$1" = --in ]; then
        from=$2
        shift 2
    fi
    (cd "$from" && DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 ORVANEL_BUILD_DIR=$BUILD ORVANEL_SKIP_DEPS=1 \
        exec stdbuf -o0 -e0 bash "$RUN_SH" "$@" >"$E2E_LOGS/stdout" 2>"$E2E_LOGS/stderr") &
    APP_PID=$!
    APP_STDERR="$E2E_LOGS/stderr"
    e2e_track "$APP_PID"
}

# every entry of folder $1 with its type and mode, and every file's checksum
folder_state() { (cd "$1" && find . -printf '%y %m %s %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# wait for the window; the program, not the script, must be running, in folder $1
expect_program_in()
{
    e2e_wait_window
    e2e_alive "after opening its window"
    local exe cwd
    exe=$(readlink "/proc/$APP_PID/exe")
    cwd=$(readlink "/proc/$APP_PID/cwd")
    [ "$exe" = "$(realpath "$ORVANEL")" ] || e2e_fail "run.sh did not become the program: process $APP_PID runs $exe"
    [ "$cwd" = "$(realpath "$1")" ] || e2e_fail "the program runs in $cwd, expected $1"
    e2e_note "the program runs in $1"
}

# a line of the checker's about a problem starts with the file at fault and a colon
PROBLEM='^(heightmap|waves|ground)\.bmp: '

# stderr holds no problem line of the checker's
expect_no_check_lines()
{
    if grep -E "$PROBLEM" "$E2E_LOGS/stderr" >"$WORK/check.lines"; then
        e2e_fail "run.sh reported problems with good files: $(head -c 400 "$WORK/check.lines")"
    fi
}

e2e_make_data "$WORK/sample"

# ---- a folder of one's own, named relative to where the script starts; the X server only through a GLUT option ----
cp -r "$WORK/sample" "$WORK/own"
folder_state "$WORK/own" >"$WORK/own.before"
run_script --no-display --in "$WORK" own -display "$DISPLAY"
expect_program_in "$WORK/own"
e2e_note "the GLUT option -display reached the program"
e2e_expect_window_geometry
e2e_settle "$WORK/own.png"
e2e_expect_running 2
e2e_expect_stdout_banner
expect_no_check_lines
e2e_stop_program
folder_state "$WORK/own" >"$WORK/own.after"
diff "$WORK/own.before" "$WORK/own.after" >"$WORK/own.diff" ||
    e2e_fail "run.sh or the program changed the user's folder: $(head -c 600 "$WORK/own.diff")"
e2e_note "the folder is byte for byte as it was"

# the same frame as the program started directly on the same files
e2e_launch "$WORK/sample"
e2e_stop_program
e2e_diff "$WORK/first.png" "$WORK/own.png"
[ "$DIFF" -le 50 ] || e2e_fail "the frame under run.sh differs from the program's own in $DIFF pixels ($WORK/own.png, $WORK/first.png)"
e2e_note "the same first frame as the program started in the folder"

# ---- a height field cut short: reported by the checker, and the program starts anyway ----
cp -r "$WORK/sample" "$WORK/bad"
truncate -s 1000 "$WORK/bad/heightmap.bmp"
folder_state "$WORK/bad" >"$WORK/bad.before"
run_script "$WORK/bad"
expect_program_in "$WORK/bad"
e2e_expect_running 2
e2e_expect_stdout_banner
grep -q '^heightmap\.bmp: ' "$E2E_LOGS/stderr" ||
    e2e_fail "no line of the checker about heightmap.bmp on stderr: $(head -c 600 "$E2E_LOGS/stderr")"
if grep -E '^(waves|ground)\.bmp: ' "$E2E_LOGS/stderr" >"$WORK/check.lines"; then
    e2e_fail "the checker blamed a good file: $(head -c 400 "$WORK/check.lines")"
fi
e2e_note "the checker's line about heightmap.bmp is on stderr: $(grep '^heightmap\.bmp: ' "$E2E_LOGS/stderr" | head -n 1)"
e2e_stop_program
folder_state "$WORK/bad" >"$WORK/bad.after"
cmp -s "$WORK/bad.before" "$WORK/bad.after" || e2e_fail "the folder with the bad file changed"

# ---- no folder, a GLUT option first: the sample folder, written afresh (files removed from it come back), on that display ----
rm -f "$BUILD/sample/heightmap.bmp" "$BUILD/sample/waves.bmp"
run_script --no-display -display "$DISPLAY"
expect_program_in "$BUILD/sample"
e2e_settle "$WORK/sample.png"
e2e_stop_program
for f in heightmap.bmp waves.bmp ground.bmp; do
    cmp -s "$BUILD/sample/$f" "$WORK/sample/$f" || e2e_fail "run.sh did not write the sample $f afresh into $BUILD/sample"
done
e2e_diff "$WORK/first.png" "$WORK/sample.png"
[ "$DIFF" -le 50 ] || e2e_fail "the sample frame differs from the program's own in $DIFF pixels ($WORK/sample.png)"
expect_no_check_lines
e2e_note "without a folder the program runs on the sample, written afresh"

# ---- folders that cannot be used: a clear error, nothing started ----
: >"$WORK/a-file"
for arg in "$WORK/no-such-folder" "$WORK/a-file"; do
    rc=0
    timeout "$E2E_WAIT" bash "$RUN_SH" "$arg" >"$WORK/error.stdout" 2>"$WORK/error.stderr" || rc=$?
    [ "$rc" -eq 2 ] || e2e_fail "run.sh $arg exited with $rc, expected 2 (stderr: $(head -c 400 "$WORK/error.stderr"))"
    grep -qF "$arg" "$WORK/error.stderr" || e2e_fail "run.sh $arg did not name the folder: $(head -c 400 "$WORK/error.stderr")"
    [ ! -s "$WORK/error.stdout" ] || e2e_fail "run.sh $arg started something: $(head -c 400 "$WORK/error.stdout")"
    [ -z "$(xdotool search --name "^$E2E_TITLE\$" 2>/dev/null)" ] || e2e_fail "run.sh $arg opened a window"
done
e2e_note "a missing folder and a file are refused with a message naming them"

# ---- a fresh build tree: configured and built here, the importer with it, and its check runs ----
# (the program then fails to open a display: only the check before it matters here)
rc=0
(cd "$WORK" && DISPLAY="" ORVANEL_BUILD_DIR="$WORK/fresh-build" ORVANEL_SKIP_DEPS=1 timeout 280 bash "$RUN_SH" "$WORK/bad") \
    >"$WORK/fresh.stdout" 2>"$WORK/fresh.stderr" || rc=$?
[ -x "$WORK/fresh-build/orvanel-import" ] ||
    e2e_fail "run.sh did not build orvanel-import in a fresh build tree (exit $rc): $(grep -v '^\[' "$WORK/fresh.stderr" | tail -c 600)"
grep -q '^heightmap\.bmp: ' "$WORK/fresh.stderr" ||
    e2e_fail "in a fresh build tree run.sh did not report the cut heightmap.bmp (exit $rc): $(grep -v '^\[' "$WORK/fresh.stderr" | tail -c 600)"
e2e_note "a fresh build tree gets orvanel-import, and the check reports the cut heightmap.bmp"

# ---- a given tree configured without the importer: refused, saying why ----
cmake -S "$(dirname "$RUN_SH")/.." -B "$WORK/no-importer" -DBUILD_TESTING=OFF -DORVANEL_IMPORTER=OFF >/dev/null 2>"$WORK/no-importer.log" ||
    e2e_fail "cannot configure a tree without the importer: $(tail -c 400 "$WORK/no-importer.log")"
rc=0
ORVANEL_BUILD_DIR="$WORK/no-importer" ORVANEL_SKIP_DEPS=1 timeout "$E2E_WAIT" bash "$RUN_SH" "$WORK/bad" \
    >"$WORK/no-importer.stdout" 2>"$WORK/no-importer.stderr" || rc=$?
{ [ "$rc" -eq 2 ] && grep -q 'without the importer (ORVANEL_IMPORTER=OFF)' "$WORK/no-importer.stderr" &&
    [ ! -s "$WORK/no-importer.stdout" ]; } ||
    e2e_fail "run.sh on a tree without the importer exited with $rc: $(head -c 400 "$WORK/no-importer.stderr")"
e2e_note "a tree without the importer is refused: $(cut -c 1-90 "$WORK/no-importer.stderr")..."

# ---- --help: the usage, nothing built or started ----
rc=0
timeout "$E2E_WAIT" bash "$RUN_SH" --help >"$WORK/help.stdout" 2>"$WORK/help.stderr" || rc=$?
{ [ "$rc" -eq 0 ] && head -n 1 "$WORK/help.stdout" | grep -q '^Usage: bash tools/run.sh \[DIR\]'; } ||
    e2e_fail "run.sh --help exited with $rc and printed: $(head -c 400 "$WORK/help.stdout" "$WORK/help.stderr")"
{ [ ! -s "$WORK/help.stderr" ] && [ -z "$(xdotool search --name "^$E2E_TITLE\$" 2>/dev/null)" ]; } ||
    e2e_fail "run.sh --help did more than print its usage: $(head -c 400 "$WORK/help.stderr")"
e2e_note "run.sh --help prints its usage and exits 0"

# ---- a user other than root, packages missing, no sudo: one line saying what root must run ----
# commands on PATH: what the scripts need up to the check, dpkg-query saying
# nothing is installed, id saying uid 1000, and no sudo
mkdir "$WORK/bin"
for tool in bash dirname grep; do ln -s "$(command -v "$tool")" "$WORK/bin/$tool"; done
printf '#!%s\nexit 1\n' "$(command -v bash)" >"$WORK/bin/dpkg-query"
printf '#!%s\necho 1000\n' "$(command -v bash)" >"$WORK/bin/id"
chmod +x "$WORK/bin/dpkg-query" "$WORK/bin/id"
rc=0
(cd "$WORK" && timeout "$E2E_WAIT" env -i PATH="$WORK/bin" HOME="$WORK" "$(command -v bash)" "$RUN_SH") \
    >"$WORK/nosudo.stdout" 2>"$WORK/nosudo.stderr" || rc=$?
[ "$rc" -ne 0 ] || e2e_fail "run.sh without sudo exited with 0"
{ [ "$(wc -l <"$WORK/nosudo.stderr")" -eq 1 ] && [ ! -s "$WORK/nosudo.stdout" ]; } ||
    e2e_fail "run.sh without sudo did not print one line: $(head -c 600 "$WORK/nosudo.stdout" "$WORK/nosudo.stderr")"
grep -qE 'as root run: apt-get update && apt-get install -y --no-install-recommends build-essential .*\bfile\b' "$WORK/nosudo.stderr" ||
    e2e_fail "run.sh without sudo did not give the apt-get line for root: $(cat "$WORK/nosudo.stderr")"
e2e_note "without sudo: exit $rc and $(cut -c 1-90 "$WORK/nosudo.stderr")..."
