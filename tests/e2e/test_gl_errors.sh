#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_gl_errors.sh -- no GL error in a whole run of the real program, checked by tracing and replaying it.
#
# Usage: bash test_gl_errors.sh <orvanel binary> <make_sample_data binary>
#
# Each run is recorded with `apitrace trace` under a private Xvfb while
# xdotool drives the controls, ended by closing its window as a user does
# (the program has no quit key: its GLUT loop exits when the window is
# closed, and the tracer writes out the trace at exit, after a whole
# frame), and replayed with `apitrace replay`, which calls glGetError after
# every call and prints "glGetError(<call>) = <error>" for each one that
# fails.  A small control program that makes one GL error on purpose goes
# through the same steps first, so a silent replay cannot pass for a clean
# one.  A signal would land inside a traced call and cut the trace short,
# or catch the tracer mid-write and never let it end: none is used.
set -u
source "$(dirname "$0")/lib.sh"
CXX_COMPILER=${CXX:-c++}
e2e_need apitrace "$CXX_COMPILER"
e2e_start "$@"

RUN_SECONDS=${GL_ERRORS_RUN_SECONDS:-8}
export LIBGL_ALWAYS_SOFTWARE=1  # the control program and the replays too

# close the traced program's window (WIN), wait, within bounds, for it and
# the tracer to end, and fail unless the program left through its own way
# out: exit status 0, every wait kept
stop_traced()
{
    e2e_alive "when it was to be ended (it ended on its own)"
    e2e_stop_program || e2e_fail "the traced program did not end cleanly when its window was closed"
    [ "$TRACER_STATUS" -eq 0 ] || e2e_fail "the traced program exited with status $TRACER_STATUS when its window was closed"
}

# replay trace $1; ERRORS = the lines that report a GL error, FRAMES =
# frames replayed
replay()
{
    timeout 120 apitrace replay "$1" >"$1.replay" 2>&1
    FRAMES=$(sed -n 's/^Rendered \([0-9]*\) frames.*/\1/p' "$1.replay")
    [ -n "$FRAMES" ] || e2e_fail "replay of $1 did not finish: $(tail -c 400 "$1.replay")"
    ERRORS=$(grep -E 'glGetError\(|api error' "$1.replay" | head -n 5)
}

# ---- the control: one deliberate error per frame must be reported ----

cat >"$WORK/control.cpp" <<'EOF'
// one invalid enum per frame, drawn until the window is closed
#include <GL/glut.h>
static void draw() { glClear(GL_COLOR_BUFFER_BIT); glEnable(0x7fff); glutSwapBuffers(); }
static void idle() { glutPostRedisplay(); }
int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutCreateWindow("control");
    glutDisplayFunc(draw);
    glutIdleFunc(idle);
    glutMainLoop();
}
EOF
"$CXX_COMPILER" -o "$WORK/control" "$WORK/control.cpp" -lglut -lGL 2>"$WORK/control.log" ||
    e2e_fail "cannot build the control program: $(head -c 400 "$WORK/control.log")"
e2e_trace "$WORK" "$WORK/control.trace" "$WORK/control"
e2e_wait_window control
sleep 2
stop_traced
replay "$WORK/control.trace"
[ "$FRAMES" -gt 0 ] || e2e_fail "the control trace holds no frame"
grep -q 'glGetError(glEnable) = GL_INVALID_ENUM' <<<"$ERRORS" ||
    e2e_fail "the replay does not report the control's GL error: this check cannot see errors here ($(head -c 400 "$WORK/control.trace.replay"))"
e2e_note "control: the replay reports its GL_INVALID_ENUM ($FRAMES frames, ended by closing its window)"

# ---- the program: sample data with input, then no input files at all ----

# seeded drags with both buttons, S and F presses, in the window at (100, 100)
drive()
{
    local end=$((SECONDS + RUN_SECONDS)) chain
    RANDOM=1234
    timeout "$E2E_WAIT" xdotool mousemove --sync 420 340 || e2e_fail "the pointer did not reach the window"
    while [ $SECONDS -lt "$end" ]; do
        chain="mousemove 420 340 mousedown $((RANDOM % 2 ? 1 : 3))"
        for _ in 1 2 3 4 5; do
            chain+=" mousemove $((200 + RANDOM % 440)) $((150 + RANDOM % 380)) sleep 0.05"
        done
        chain+=" mouseup 1 mouseup 3 key s key f sleep 0.2 key f"
        # shellcheck disable=SC2086  # a list of xdotool commands
        timeout "$E2E_WAIT" xdotool $chain 2>>"$WORK/xdotool.log" || e2e_fail "xdotool failed: $(tail -n 3 "$WORK/xdotool.log")"
        e2e_alive "during the run"
    done
}

# trace a run in folder $1 named $2, drive it and check its replay
check_run()
{
    local dir=$1 name=$2 trace="$WORK/$2.trace"
    echo "run $name"
    e2e_trace "$dir" "$trace" "$ORVANEL"
    e2e_wait_window
    drive
    stop_traced
    replay "$trace"
    [ "$FRAMES" -ge 20 ] || e2e_fail "$name: only $FRAMES frames in the trace"
    [ -z "$ERRORS" ] || e2e_fail "$name: GL errors in the run (replay log $trace.replay):"$'\n'"$ERRORS"
    e2e_note "$name: $FRAMES frames, no GL error, exit status 0 on closing the window"
}

e2e_make_data "$WORK/data"
mkdir "$WORK/empty"
check_run "$WORK/data" "sample-data"
check_run "$WORK/empty" "no-input-files"
