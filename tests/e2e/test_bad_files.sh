# test_bad_files.sh -- the real program on missing, short, long, foreign and unreadable bitmaps.
#
# Usage: bash test_bad_files.sh <orvanel binary> <make_sample_data binary>
#
# For each of the three input files and each malformed variant, the other
# two files are good samples.  Every case runs on its own Xvfb (a few in
# parallel) and must start, show its window, keep drawing for a few
# seconds with the sky not black, and print nothing but its banner.
set -u

if [ $# -lt 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
    echo "usage: bash $0 <orvanel binary> <make_sample_data binary>" >&2
    exit 2
fi
ORVANEL=$(realpath "$1")
MAKE_DATA=$(realpath "$2")
for tool in Xvfb xdotool xwininfo import convert awk timeout; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install_deps.sh)" >&2; exit 1; }
done

TITLE="OpenGL Demo - Orvanel"
RUN_SECONDS=${BAD_FILES_RUN_SECONDS:-3}  # how long each case must keep drawing
JOBS=${BAD_FILES_JOBS:-$(($(nproc) / 2 > 6 ? 6 : ($(nproc) / 2 < 1 ? 1 : $(nproc) / 2)))}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-bad-files.XXXXXX")
KEEP=${BAD_FILES_KEEP:-0}  # 1 keeps the cases and screenshots

cleanup()
{
    local pidfile
    # end whatever a case left running: only processes this script started
    for pidfile in "$WORK"/cases/*/*.pid; do
        [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    wait 2>/dev/null
    if [ "$KEEP" -ne 0 ]; then
        echo "cases, screenshots and logs kept in $WORK" >&2
    else
        rm -rf "$WORK"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- building the malformed files ------------------------------------------

# v as n little-endian bytes
le()
{
    local v=$1 n=$2 k
    for ((k = 0; k < n; k++)); do
        printf "\\x$(printf %02x $(((v >> (8 * k)) & 255)))"
    done
}

# a bitmap header: width height bits-per-pixel info-header-size image-bytes
bmp_header()
{
    local w=$1 h=$2 bpp=$3 info=$4 image=$5
    local off=$((14 + info))
    printf 'BM'
    le $((off + image)) 4
    le 0 4
    le $off 4
    le "$info" 4
    le "$w" 4
    le "$h" 4
    le 1 2
    le "$bpp" 2
    le 0 4
    le "$image" 4
    le 2835 4
    le 2835 4
    le 0 8
    if [ "$info" -gt 40 ]; then
        le 0 16              # colour masks
        printf 'BGRs'        # colour space sRGB
        le 0 $((info - 60))  # end points, gammas, intent, profile
    fi
}

# n pseudo-random bytes from a fixed seed
random_bytes() { LC_ALL=C awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); for (k = 0; k < n; k++) printf "%c", int(rand() * 256) }'; }

# n bytes of a 32-bit pixel pattern (blue, green, red, opaque alpha)
pixels32() { LC_ALL=C awk -v n="$1" 'BEGIN { for (k = 0; k < n; k++) printf "%c", (k % 4 == 3) ? 255 : (k * 7 + int(k / 1024)) % 256 }'; }

# size and geometry of a sample file
geometry()
{
    case "$1" in
        heightmap.bmp) SIZE=198458; W=257; H=257; ROW=772 ;;
        *) SIZE=49206; W=128; H=128; ROW=384 ;;
    esac
}

# replace file $2 in folder $1 by variant $3; $4 holds the good samples
make_variant()
{
    local dir=$1 file=$2 kind=$3 good=$4/$2
    local path=$dir/$file
    geometry "$file"
    rm -f "$path"
    case "$kind" in
        missing) ;;
        empty) : >"$path" ;;
        header-only) head -c 54 "$good" >"$path" ;;
        cut-mid-row) head -c $((54 + ROW * 5 + 100)) "$good" >"$path" ;;
        one-byte-short) head -c $((SIZE - 1)) "$good" >"$path" ;;
        longer) { cat "$good"; head -c 5000 /dev/zero | tr '\0' '\356'; } >"$path" ;;
        random) random_bytes $((SIZE / 2)) 20240611 >"$path" ;;
        random-full) random_bytes "$SIZE" 99 >"$path" ;;
        v5-header) { bmp_header "$W" "$H" 24 124 $((SIZE - 54)); tail -c +55 "$good"; } >"$path" ;;
        bpp32) { bmp_header "$W" "$H" 32 40 $((W * H * 4)); pixels32 $((W * H * 4)); } >"$path" ;;
        directory) mkdir "$path" ;;
        no-permission) cp "$good" "$path" && chmod 000 "$path" ;;
        read-fails) ln -s /proc/self/mem "$path" ;;  # opens, every read fails at offset 0
        *) echo "unknown variant $kind" >&2; return 1 ;;
    esac
}

# ---- running one case ---------------------------------------------------------

BANNER="$WORK/banner.expected"

# run the program in folder $1 on a private X server; writes $1/result
run_case()
{
    local dir=$1
    check_case "$dir"
    # whatever the outcome, nothing of this case outlives it
    [ -n "${APP:-}" ] && kill "$APP" 2>/dev/null && wait "$APP" 2>/dev/null
    [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
    rm -f "$dir/app.pid" "$dir/xvfb.pid"
}

# the checks of one case; APP and XVFB are the processes it started
check_case()
{
    local dir=$1 display="" win end before after mean
    APP="" XVFB=""
    result() { echo "$*" >"$dir/result"; }

    Xvfb -displayfd 9 -nolisten tcp -screen 0 800x600x24 9>"$dir/display" 2>"$dir/xvfb.log" &
    XVFB=$!
    echo "$XVFB" >"$dir/xvfb.pid"
    end=$((SECONDS + 20))
    while [ -z "$display" ] && [ $SECONDS -lt $end ]; do
        sleep 0.1
        display=$(tr -dc 0-9 <"$dir/display")
    done
    [ -n "$display" ] || { result "FAIL no X server"; return; }
    export DISPLAY=":$display"

    (cd "$dir" && LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 exec "$ORVANEL" >"$dir/stdout" 2>"$dir/stderr") &
    APP=$!
    echo "$APP" >"$dir/app.pid"

    win=$(timeout 30 xdotool search --sync --name "^$TITLE\$" 2>/dev/null | head -n 1)
    if [ -z "$win" ]; then
        kill -0 "$APP" 2>/dev/null && result "FAIL no window within 30 s" || result "FAIL ended before opening a window"
        return
    fi
    sleep "$RUN_SECONDS"
    kill -0 "$APP" 2>/dev/null || { result "FAIL ended after opening its window"; return; }
    # the idle callback redraws without pause: a running loop keeps using CPU
    before=$(awk '{print $14 + $15}' "/proc/$APP/stat")
    sleep 1
    after=$(awk '{print $14 + $15}' "/proc/$APP/stat" 2>/dev/null || echo 0)
    kill -0 "$APP" 2>/dev/null || { result "FAIL ended while running"; return; }
    [ "$after" -gt "$before" ] || { result "FAIL used no CPU in a second: not drawing"; return; }
    xwininfo -id "$win" >/dev/null 2>&1 || { result "FAIL window gone"; return; }
    import -window "$win" "$dir/shot.png" 2>"$dir/import.log" || { result "FAIL no screenshot"; return; }
    # the pitch is 0 at start: the top of the picture looks above the horizon
    mean=$(convert "$dir/shot.png" -crop 640x40+0+0 +repage -format '%[fx:round(100*mean)]' info:)
    [ "${mean:-0}" -ge 20 ] || { result "FAIL sky region black (mean $mean%)"; return; }
    cmp -s "$BANNER" "$dir/stdout" || { result "FAIL printed more or less than the banner"; return; }
    result "ok    sky mean $mean%"
}

# ---- the cases ------------------------------------------------------------------

printf '%s' "ORVANEL DEMO"$'\n\n' "Controls:"$'\n\n' \
    "Left mouse button - mouse movements change view"$'\n' "Right mouse button - move forward"$'\n' \
    "S - move backward"$'\n' "F - toggle fill mode"$'\n' >"$BANNER"

mkdir -p "$WORK/good" "$WORK/cases"
"$MAKE_DATA" "$WORK/good" || { echo "FAIL: make_sample_data exited with $?" >&2; KEEP=1; exit 1; }

KINDS="missing empty header-only cut-mid-row one-byte-short longer random random-full v5-header bpp32 directory no-permission read-fails"
CASES=()
for file in heightmap.bmp waves.bmp ground.bmp; do
    for kind in $KINDS; do
        dir="$WORK/cases/${file%.bmp}-$kind"
        mkdir -p "$dir"
        cp "$WORK/good/"*.bmp "$dir/"
        make_variant "$dir" "$file" "$kind" "$WORK/good" || { KEEP=1; exit 1; }
        CASES+=("$dir")
    done
done
dir="$WORK/cases/all-missing"
mkdir -p "$dir"
CASES+=("$dir")

running=0
for dir in "${CASES[@]}"; do
    if [ "$running" -ge "$JOBS" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_case "$dir" &
    running=$((running + 1))
done
wait

failed=0
printf '%-28s %s\n' "case" "outcome"
for dir in "${CASES[@]}"; do
    outcome=$(cat "$dir/result" 2>/dev/null || echo "FAIL no result")
    printf '%-28s %s\n' "$(basename "$dir")" "$outcome"
    case "$outcome" in FAIL*) failed=$((failed + 1)) ;; esac
done
if [ "$failed" -ne 0 ]; then
    KEEP=1
    echo "FAIL: $failed of ${#CASES[@]} cases" >&2
    exit 1
fi
echo "ok: all ${#CASES[@]} cases start, show their window and keep drawing"
