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

if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
    echo "usage: bash $0 <orvanel binary> <make_sample_data binary>" >&2
    exit 2
fi
ORVANEL=$(realpath "$1")
MAKE_DATA=$(realpath "$2")
for tool in Xvfb xdotool xwininfo import timeout; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install_deps.sh)" >&2; exit 1; }
done

TITLE="OpenGL Demo - Orvanel"
SOAK_SECONDS=${SOAK_SECONDS:-75}
WARMUP_SECONDS=${SOAK_WARMUP_SECONDS:-15}
SOAK_MARGIN_KB=${SOAK_MARGIN_KB:-4096}
SEED=${SOAK_SEED:-4711}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-soak.XXXXXX")
KEEP=${SOAK_KEEP:-0}  # 1 keeps the samples and the last screenshot
XVFB="" APP=""

cleanup()
{
    # release any button still held, then end what this script started
    [ -n "${DISPLAY:-}" ] && xdotool mouseup 1 mouseup 3 2>/dev/null
    [ -n "$APP" ] && kill "$APP" 2>/dev/null && wait "$APP" 2>/dev/null
    [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
    if [ "$KEEP" -ne 0 ]; then
        echo "logs, samples and screenshots kept in $WORK" >&2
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

# ---- a private X server and the program on the sample data ----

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

mkdir -p "$WORK/data"
"$MAKE_DATA" "$WORK/data" || fail "make_sample_data exited with $?"
(cd "$WORK/data" && LIBGL_ALWAYS_SOFTWARE=1 exec "$ORVANEL" >"$WORK/stdout" 2>"$WORK/stderr") &
APP=$!
WIN=$(timeout 30 xdotool search --sync --name "^$TITLE\$" 2>/dev/null | head -n 1)
[ -n "$WIN" ] || fail "no window titled \"$TITLE\" within 30 s"

alive() { kill -0 "$APP" 2>/dev/null || fail "the program ended $* (stderr: $(head -c 400 "$WORK/stderr"))"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$APP/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$APP/stat"; }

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
ticks0=$(cpu_ticks)
: >"$WORK/rss.samples"
while [ $((SECONDS - start)) -lt "$SOAK_SECONDS" ]; do
    CHAIN=""
    for _ in 1 2 3 4; do
        random_action
        actions=$((actions + 1))
    done
    # shellcheck disable=SC2086  # the chain is a list of words on purpose
    xdotool $CHAIN sleep 0.1 >/dev/null 2>>"$WORK/xdotool.log" || fail "xdotool failed: $(tail -n 3 "$WORK/xdotool.log")"
    alive "after $((SECONDS - start)) s of input"
    rss=$(rss_kb)
    echo "$((SECONDS - start)) $rss" >>"$WORK/rss.samples"
    if [ $((SECONDS - start)) -ge "$WARMUP_SECONDS" ]; then
        [ -n "$baseline" ] || baseline=$rss
        [ "$rss" -gt "$peak" ] && peak=$rss
    fi
done
xdotool mouseup 1 mouseup 3 2>/dev/null
sleep 1
alive "at the end of the soak"
ticks1=$(cpu_ticks)
[ "$ticks1" -gt "$ticks0" ] || fail "the program used no CPU time during the soak: its frame loop is not running"
xwininfo -id "$WIN" >/dev/null 2>&1 || fail "the window is gone"
# The flights end anywhere, often beyond the sky dome, where a correct
# frame is black: the picture is kept for inspection, not judged.
import -window "$WIN" "$WORK/end.png" 2>"$WORK/import.log" || fail "no screenshot: $(cat "$WORK/import.log")"

[ -n "$baseline" ] || fail "the soak ended before the warm-up did"
growth=$((peak - baseline))
echo "ok: $actions random actions in $((SECONDS - start)) s, $((ticks1 - ticks0)) CPU ticks"
echo "ok: VmRSS after warm-up ${baseline} kB, peak ${peak} kB, growth ${growth} kB (limit ${SOAK_MARGIN_KB} kB)"
[ "$growth" -le "$SOAK_MARGIN_KB" ] || fail "memory grew by $growth kB after the warm-up (samples in $WORK/rss.samples)"
echo "ok: still running, window present, memory flat"
