#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh -- a new user's first two commands, tools/run.sh and tools/test.sh, in a freshly bootstrapped Debian 12 (minbase).
#
# Usage: sudo bash tests/fresh_root/run.sh [--run-only] [--keep] [--cpus N]
#   bootstraps a minbase Debian 12 into a temporary folder with the mirror this
#   machine's apt uses, copies the committed tree into it (git archive HEAD),
#   then runs in it, as root:
#     bash tools/run.sh    its window, on a private X server, must settle on
#                          the frame of docs/screenshot.png
#     bash tools/test.sh   must pass (left out with --run-only)
#   --keep     keep the folder (its logs are in <folder>/root/logs)
#   --cpus N   run the two commands on N processors only (taskset)
# Every wait is bounded; /proc, /sys, /dev are mounted for the commands and
# unmounted on every way out; the folder is removed unless it is kept or a
# mount could not be undone (then it says so and leaves it).

# not set -e: the end-to-end helpers it uses test statuses themselves
set -uo pipefail
source "$(dirname "$0")/../e2e/lib.sh"

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BOOTSTRAP_WAIT=${FRESH_BOOTSTRAP_WAIT:-1800}  # seconds for debootstrap
RUN_WAIT=${FRESH_RUN_WAIT:-1800}              # seconds from run.sh to its window
TEST_WAIT=${FRESH_TEST_WAIT:-14400}           # seconds for test.sh

run_only=0 keep=0 cpus=""
while [ $# -gt 0 ]; do
    case "$1" in
        --run-only) run_only=1 ;;
        --keep) keep=1 ;;
        --cpus) cpus=${2:?--cpus takes a number}; shift ;;
        # the usage above, from this file's comment up to its first blank line
        -h | --help) sed -n '/^# Usage:/,/^$/{/^$/d; s/^# \{0,1\}//; p}' "$0"; exit 0 ;;
        *) echo "usage: sudo bash tests/fresh_root/run.sh [--run-only] [--keep] [--cpus N]" >&2; exit 2 ;;
    esac
    shift
done

[ "$(id -u)" -eq 0 ] || {
    echo "fresh_root/run.sh: bootstrapping and chroot need root" >&2
    exit 2
}
if ! command -v debootstrap >/dev/null; then
    echo "SKIP: debootstrap is not installed (apt-get install debootstrap), so no fresh root can be made" >&2
    exit 77
fi
e2e_need git tar findmnt chroot Xvfb xdotool import compare convert timeout taskset

# the mirror of the first Debian source apt uses here (deb822 or one-line form)
debian_mirror()
{
    local files=(/etc/apt/sources.list.d/*.sources /etc/apt/sources.list)
    awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' "${files[@]}" 2>/dev/null | grep . ||
        awk '$1 == "deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep . ||
        echo http://deb.debian.org/debian
}

ROOT="" MOUNTS=()
WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/orvanel-fresh.XXXXXX")
E2E_LOGS=$WORK/logs
mkdir -p "$WORK/pids" "$E2E_LOGS"
ROOT=$WORK/root

# mount $1 on $2 inside the root (bind mounts unless a type is given as $3)
fresh_mount()
{
    mkdir -p "$ROOT$2"
    if [ -n "${3:-}" ]; then
        mount -t "$3" "$1" "$ROOT$2" || e2e_fail "cannot mount $1 on $ROOT$2"
    else
        mount --bind "$1" "$ROOT$2" || e2e_fail "cannot bind $1 on $ROOT$2"
    fi
    MOUNTS+=("$ROOT$2")
}

# undo every mount, last first; status 1 if anything under the root stays mounted
fresh_unmount_all()
{
    local k
    for ((k = ${#MOUNTS[@]} - 1; k >= 0; k--)); do
        umount "${MOUNTS[k]}" 2>/dev/null || umount -l "${MOUNTS[k]}" 2>/dev/null || true
    done
    MOUNTS=()
    ! findmnt -rn -o TARGET | grep -q "^$ROOT"
}

# end every process whose root is the fresh root (a build run.sh or test.sh left behind)
fresh_kill_inside()
{
    local proc pids=() round
    [ -d "$ROOT" ] || return 0
    for round in 1 2 3 4 5 6 7 8 9 10; do
        pids=()
        for proc in /proc/[0-9]*; do
            [ "$(readlink "$proc/root" 2>/dev/null)" = "$ROOT" ] && pids+=("${proc#/proc/}")
        done
        [ ${#pids[@]} -eq 0 ] && return 0
        kill "$([ "$round" -lt 5 ] && echo -TERM || echo -KILL)" "${pids[@]}" 2>/dev/null || true
        sleep 1
    done
}

# on every way out: end our processes, unmount, then remove the folder if nothing is mounted in it
fresh_cleanup()
{
    local rc=$? pidfile
    set +e
    e2e_stop_all
    for pidfile in "$WORK"/pids/*; do
        [ -f "$pidfile" ] && kill "${pidfile##*/}" 2>/dev/null
    done
    fresh_kill_inside
    wait 2>/dev/null
    if ! fresh_unmount_all; then
        echo "fresh_root/run.sh: something under $ROOT is still mounted; the folder is left in place" >&2
        exit 1
    fi
    if [ "$keep" -eq 1 ] || [ "$rc" -ne 0 ]; then
        echo "the fresh root and its logs are kept in $WORK (remove with: rm -rf $WORK)" >&2
    else
        rm -rf --one-file-system "$WORK"
    fi
    exit "$rc"
}
trap fresh_cleanup EXIT
trap 'exit 130' INT TERM

# seconds since $1, as "M min S s"
took() { local s=$((SECONDS - $1)); echo "$((s / 60)) min $((s % 60)) s"; }

# become command $2... run as root in the fresh root, in the copied tree, with a
# login-like environment, ended after $1 seconds
in_root()
{
    local limit=$1 pin=() display=() node_ca=()
    shift
    [ -n "$cpus" ] && pin=(taskset -c "0-$((cpus - 1))")
    # a display only while ours runs: a stale one would send programs to a dead server
    [ -n "${DISPLAY:-}" ] && display=(DISPLAY="$DISPLAY")
    # Node told of the machine's certificate authorities as it is here (see below)
    [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && node_ca=(NODE_EXTRA_CA_CERTS="$NODE_EXTRA_CA_CERTS")
    exec timeout "$limit" "${pin[@]}" chroot "$ROOT" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
        "${display[@]}" "${node_ca[@]}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c 'cd /root/orvanel && exec "$@"' bash "$@"
}

# ---- a minimal Debian 12 with the tree in /root/orvanel ----
mirror=$(debian_mirror)
echo "== debootstrap --variant=minbase bookworm from $mirror into $ROOT (log: $E2E_LOGS/debootstrap.log)"
start=$SECONDS
timeout "$BOOTSTRAP_WAIT" debootstrap --variant=minbase bookworm "$ROOT" "$mirror" >"$E2E_LOGS/debootstrap.log" 2>&1 ||
    e2e_fail "debootstrap failed or took over ${BOOTSTRAP_WAIT}s: $(tail -n 5 "$E2E_LOGS/debootstrap.log")"
bootstrap_time=$(took $start)
echo "ok: bootstrapped in $bootstrap_time"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf" || e2e_fail "cannot give the fresh root a resolv.conf"
# the machine's own certificate authorities (a TLS proxy's, where its network has one), which every
# machine of its kind has and a bootstrapped root lacks: ca-certificates takes them in when installed
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    { mkdir -p "$ROOT/usr/local/share/ca-certificates" &&
        cp /usr/local/share/ca-certificates/*.crt "$ROOT/usr/local/share/ca-certificates/"; } ||
        e2e_fail "cannot give the fresh root this machine's certificate authorities"
fi
{ mkdir -p "$ROOT/root/orvanel" && git -C "$SOURCE" archive --format=tar HEAD | tar -x -C "$ROOT/root/orvanel"; } ||
    e2e_fail "cannot copy the tree of $SOURCE"
echo "ok: the tree of $(git -C "$SOURCE" rev-parse --short HEAD) copied into /root/orvanel"
fresh_mount proc /proc proc
fresh_mount sysfs /sys sysfs
fresh_mount /dev /dev
fresh_mount /dev/pts /dev/pts
fresh_mount /dev/shm /dev/shm

# ---- bash tools/run.sh: the sample's window, the frame of docs/screenshot.png ----
e2e_xvfb
fresh_mount /tmp/.X11-unix /tmp/.X11-unix
echo "== bash tools/run.sh on display $DISPLAY (log: $E2E_LOGS/run.stderr)"
start=$SECONDS
(in_root "$RUN_WAIT" bash tools/run.sh >"$E2E_LOGS/run.stdout" 2>"$E2E_LOGS/run.stderr") &
APP_PID=$!
APP_STDERR=$E2E_LOGS/run.stderr
e2e_track "$APP_PID"
end=$((SECONDS + RUN_WAIT)) next_note=$((SECONDS + 60))
while [ -z "$WIN" ]; do
    [ $SECONDS -lt $end ] || e2e_fail "no window within ${RUN_WAIT}s; last lines: $(tail -n 5 "$APP_STDERR")"
    e2e_alive "(run.sh ended before a window opened; last lines: $(tail -n 5 "$APP_STDERR"))"
    WIN=$(xdotool search --name "^$E2E_TITLE\$" 2>/dev/null | head -n 1) || true
    if [ $SECONDS -ge $next_note ]; then
        echo "   ... $(took $start): $(tail -n 1 "$APP_STDERR" | cut -c 1-100)"
        next_note=$((SECONDS + 60))
    fi
    [ -n "$WIN" ] || sleep 1
done
window_time=$(took $start)
e2e_settle "$E2E_LOGS/run.png"
e2e_diff "$SOURCE/docs/screenshot.png" "$E2E_LOGS/run.png"
exact=$(compare -metric AE "$SOURCE/docs/screenshot.png" "$E2E_LOGS/run.png" null: 2>&1) || true
[ "$DIFF" -le 50 ] || e2e_fail "the window differs from docs/screenshot.png in $DIFF pixels ($E2E_LOGS/run.png)"
echo "ok: the window after $window_time; it differs from docs/screenshot.png in $exact pixels ($DIFF beyond 6 %)"
e2e_stop_program
# test.sh starts X servers of its own
umount "${MOUNTS[-1]}" || e2e_fail "cannot unmount ${MOUNTS[-1]}"
unset 'MOUNTS[-1]'
e2e_stop_all
unset DISPLAY  # as in CI: test.sh starts the X servers it needs

if [ "$run_only" -eq 1 ]; then
    echo "PASS: fresh root (run only): bootstrap $bootstrap_time, run.sh to its window $window_time"
    exit 0
fi

# ---- bash tools/test.sh ----
echo "== bash tools/test.sh (log: $E2E_LOGS/test.log)"
start=$SECONDS
(in_root "$TEST_WAIT" bash tools/test.sh >"$E2E_LOGS/test.log" 2>&1) &
test_pid=$!
e2e_track "$test_pid"
while kill -0 "$test_pid" 2>/dev/null; do
    sleep 5
    if [ $(((SECONDS - start) % 300)) -lt 5 ]; then
        echo "   ... $(took $start): $(tail -n 1 "$E2E_LOGS/test.log" | cut -c 1-100)"
    fi
done
rc=0
wait "$test_pid" || rc=$?
e2e_untrack "$test_pid"
test_time=$(took $start)
[ "$rc" -eq 0 ] || e2e_fail "bash tools/test.sh exited with $rc after $test_time; last lines:
$(tail -n 30 "$E2E_LOGS/test.log")"
# what ran: each ctest's summary and each packaging script
grep -E '^(100% tests passed|[0-9]+% tests passed|== |SKIP)' "$E2E_LOGS/test.log" | sed 's/^/   /'
echo "PASS: fresh root: bootstrap $bootstrap_time, run.sh to its window $window_time, test.sh $test_time"
