#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_bad_files.sh -- the real program on missing, short, long, foreign and unreadable bitmaps.
#
# Usage: bash test_bad_files.sh <orvanel binary> <make_sample_data binary>
#
# For each of the three input files and each malformed variant, the other
# two files are good samples.  Every case runs on its own Xvfb (a few in
# parallel) and must start, show its window, keep drawing for a few
# seconds with the sky not black, and print nothing but its banner.
set -u
source "$(dirname "$0")/lib.sh"
E2E_JOBS=${BAD_FILES_JOBS:-$E2E_JOBS}  # cases at once
e2e_setup "$@"

RUN_SECONDS=${BAD_FILES_RUN_SECONDS:-3}  # how long each case must keep drawing

# ---- building the malformed files ------------------------------------------

# v as n little-endian bytes
le()
{
    local v=$1 n=$2 k
    for ((k = 0; k < n; k++)); do
        printf '%b' "\\x$(printf %02x $(((v >> (8 * k)) & 255)))"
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

# the checks of the case in folder $1, on an X server of its own (run by e2e_parallel)
check_case()
{
    local dir=$1 mean
    e2e_xvfb 800x600x24
    export LP_NUM_THREADS=2  # several cases render at once
    e2e_spawn "$dir"
    e2e_wait_window
    sleep "$RUN_SECONDS"
    e2e_alive "after opening its window"
    e2e_expect_window
    # the idle callback redraws without pause: a running loop keeps using CPU
    e2e_expect_running 1
    # the pitch is 0 at start: the top of the picture looks above the horizon
    mean=$(convert "$dir/running.png" -crop 640x40+0+0 +repage -format '%[fx:round(100*mean)]' info:)
    [ "${mean:-0}" -ge 20 ] || e2e_fail "sky region black (mean $mean%)"
    e2e_expect_stdout_banner
    e2e_note "sky mean $mean%"
}

# ---- the cases ------------------------------------------------------------------

e2e_make_data "$WORK/good"
mkdir "$WORK/cases"

KINDS="missing empty header-only cut-mid-row one-byte-short longer random random-full v5-header bpp32 directory no-permission read-fails"
CASES=()
for file in heightmap.bmp waves.bmp ground.bmp; do
    for kind in $KINDS; do
        dir="$WORK/cases/${file%.bmp}-$kind"
        mkdir -p "$dir"
        cp "$WORK/good/"*.bmp "$dir/"
        make_variant "$dir" "$file" "$kind" "$WORK/good" || e2e_fail "cannot make variant $kind of $file"
        CASES+=("$dir")
    done
done
dir="$WORK/cases/all-missing"
mkdir -p "$dir"
CASES+=("$dir")

e2e_parallel check_case "${CASES[@]}"

failed=0
printf '%-28s %s\n' "case" "outcome"
for dir in "${CASES[@]}"; do
    if [ "$(cat "$dir/case.status" 2>/dev/null)" = 0 ]; then
        outcome=$(grep '^ok:' "$dir/case.log" | tail -n 1)
    else
        outcome=$(grep '^FAIL:' "$dir/case.log" | tail -n 1)
        outcome=${outcome:-"FAIL: no result (status $(cat "$dir/case.status" 2>/dev/null))"}
        failed=$((failed + 1))
    fi
    printf '%-28s %s\n' "$(basename "$dir")" "$outcome"
done
[ "$failed" -eq 0 ] || e2e_fail "$failed of ${#CASES[@]} cases (logs in each case's case.log)"
e2e_note "all ${#CASES[@]} cases start, show their window and keep drawing"
