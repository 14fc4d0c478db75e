# test_gl_errors.sh -- no GL error in a whole run of the real program, checked by tracing and replaying it.
#
# Usage: bash test_gl_errors.sh <orvanel binary> <make_sample_data binary>
#
# Each run is recorded with `apitrace trace` under a private Xvfb while
# xdotool drives the controls, ended with SIGTERM (the program has no quit
# key; the tracer flushes on the signal) and replayed with `apitrace
# replay`, which calls glGetError after every call and prints
# "glGetError(<call>) = <error>" for each one that fails.  A small control
# program that makes one GL error on purpose goes through the same steps
# first, so a silent replay cannot pass for a clean one.
set -u

if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
    echo "usage: bash $0 <orvanel binary> <make_sample_data binary>" >&2
    exit 2
fi
ORVANEL=$(realpath "$1")
MAKE_DATA=$(realpath "$2")
CXX_COMPILER=${CXX:-c++}
for tool in Xvfb xdotool apitrace timeout "$CXX_COMPILER"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install_deps.sh)" >&2; exit 1; }
done

TITLE="OpenGL Demo - Orvanel"
RUN_SECONDS=${GL_ERRORS_RUN_SECONDS:-8}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-gl-errors.XXXXXX")
KEEP=${GL_ERRORS_KEEP:-0}  # 1 keeps the traces and logs
XVFB="" TRACER="" TRACED=""

cleanup()
{
    [ -n "${DISPLAY:-}" ] && xdotool mouseup 1 mouseup 3 2>/dev/null
    [ -n "$TRACED" ] && kill "$TRACED" 2>/dev/null
    [ -n "$TRACER" ] && wait "$TRACER" 2>/dev/null
    [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
    if [ "$KEEP" -ne 0 ]; then
        echo "traces and logs kept in $WORK" >&2
    else
        rm -rf "$WORK"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail()
{
    echo "FAIL: $*" >&2
    KEEP=1
    exit 1
}

export LIBGL_ALWAYS_SOFTWARE=1

Xvfb -displayfd 9 -nolisten tcp -screen 0 1024x768x24 9>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB=$!
display=""
for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$WORK/display")
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not start: $(head -c 400 "$WORK/xvfb.log")"
export DISPLAY=":$display"

# the first child process of $1 (no procps needed)
child_of()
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

# in folder $1, start `apitrace trace` into trace $2 of program $3 (and its
# arguments); sets TRACER (apitrace) and TRACED (the traced program, its child)
start_traced()
{
    local dir=$1 trace=$2
    shift 2
    (cd "$dir" && exec apitrace trace -o "$trace" "$@" >"$trace.stdout" 2>"$trace.log") &
    TRACER=$!
    TRACED=""
    for _ in $(seq 100); do
        TRACED=$(child_of "$TRACER")
        [ -n "$TRACED" ] && break
        sleep 0.1
    done
    [ -n "$TRACED" ] || fail "apitrace did not start $*: $(head -c 400 "$trace.log")"
}

# end the traced program with SIGTERM and wait for the tracer to finish the file
stop_traced()
{
    kill -0 "$TRACED" 2>/dev/null || fail "the traced program ended on its own: $(tail -c 400 "$1.log")"
    kill -TERM "$TRACED"
    timeout 30 tail --pid="$TRACED" -f /dev/null
    wait "$TRACER" 2>/dev/null
    TRACED="" TRACER=""
}

# replay trace $1; ERRORS = the lines that report a GL error in a complete
# frame, FRAMES = frames replayed.  SIGTERM lands anywhere, often inside a
# glBegin/glEnd pair: the calls after the last buffer swap are a cut-off
# frame, and what the replay says about them is no error of the program.
replay()
{
    local last_swap
    timeout 120 apitrace replay "$1" >"$1.replay" 2>&1
    FRAMES=$(sed -n 's/^Rendered \([0-9]*\) frames.*/\1/p' "$1.replay")
    [ -n "$FRAMES" ] || fail "replay of $1 did not finish: $(tail -c 400 "$1.replay")"
    last_swap=$(apitrace dump --grep='SwapBuffers' "$1" 2>/dev/null | awk '$1 ~ /^[0-9]+$/ {n = $1} END {print n + 0}')
    ERRORS=$(awk -v last="$last_swap" '/glGetError\(|api error/ { n = $1; sub(":", "", n); if (n !~ /^[0-9]+$/ || n + 0 <= last) print }' \
        "$1.replay" | head -n 5)
    CUT_OFF=$(awk -v last="$last_swap" '/glGetError\(|api error/ { n = $1; sub(":", "", n); if (n ~ /^[0-9]+$/ && n + 0 > last) c++ } END {print c + 0}' \
        "$1.replay")
}

# ---- the control: one deliberate error per frame must be reported ----

cat >"$WORK/control.cpp" <<'EOF'
// one invalid enum per frame, drawn until SIGTERM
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
    fail "cannot build the control program: $(head -c 400 "$WORK/control.log")"
start_traced "$WORK" "$WORK/control.trace" "$WORK/control"
sleep 2
stop_traced "$WORK/control.trace"
replay "$WORK/control.trace"
[ "$FRAMES" -gt 0 ] || fail "the control trace holds no frame"
grep -q 'glGetError(glEnable) = GL_INVALID_ENUM' <<<"$ERRORS" ||
    fail "the replay does not report the control's GL error: this check cannot see errors here ($(head -c 400 "$WORK/control.trace.replay"))"
echo "ok: control: the replay reports its GL_INVALID_ENUM ($FRAMES frames, ended by SIGTERM)"

# ---- the program: sample data with input, then no input files at all ----

# seeded drags with both buttons, S and F presses, in the window at (100, 100)
drive()
{
    local end=$((SECONDS + RUN_SECONDS)) chain
    RANDOM=1234
    xdotool mousemove --sync 420 340
    while [ $SECONDS -lt "$end" ]; do
        chain="mousemove 420 340 mousedown $((RANDOM % 2 ? 1 : 3))"
        for _ in 1 2 3 4 5; do
            chain+=" mousemove $((200 + RANDOM % 440)) $((150 + RANDOM % 380)) sleep 0.05"
        done
        chain+=" mouseup 1 mouseup 3 key s key f sleep 0.2 key f"
        # shellcheck disable=SC2086  # a list of xdotool commands
        xdotool $chain 2>>"$WORK/xdotool.log" || fail "xdotool failed: $(tail -n 3 "$WORK/xdotool.log")"
        kill -0 "$TRACED" 2>/dev/null || fail "the program ended during the run"
    done
}

# trace a run in folder $1 named $2, drive it and check its replay
check_run()
{
    local dir=$1 name=$2 trace="$WORK/$2.trace"
    start_traced "$dir" "$trace" "$ORVANEL"
    timeout 30 xdotool search --sync --name "^$TITLE\$" >/dev/null 2>&1 || fail "$name: no window within 30 s"
    drive
    stop_traced "$trace"
    replay "$trace"
    [ "$FRAMES" -ge 20 ] || fail "$name: only $FRAMES frames in the trace"
    [ -z "$ERRORS" ] || fail "$name: GL errors in the run (replay log $trace.replay):"$'\n'"$ERRORS"
    echo "ok: $name: $FRAMES frames, no GL error ($CUT_OFF replay messages on the frame cut off by SIGTERM)"
}

mkdir -p "$WORK/data" "$WORK/empty"
"$MAKE_DATA" "$WORK/data" || fail "make_sample_data exited with $?"
check_run "$WORK/data" "sample-data"
check_run "$WORK/empty" "no-input-files"
