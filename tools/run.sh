#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh -- build what running needs and start the program in the sample folder or in a folder of one's own.
#
# Usage: bash tools/run.sh [DIR] [GLUT options...]
#        bash tools/run.sh --help
#   without DIR  the sample folder <build>/sample, written afresh each time
#   DIR          your folder with heightmap.bmp, waves.bmp and ground.bmp;
#                it is only read, never written to
#   options      passed to the program, e.g. -display :1 (they start with -,
#                so a DIR that starts with - is given as ./-name)
# Before starting, the folder is checked with "orvanel-import --check" and
# any problem goes to stderr; the program starts anyway (a checker that
# cannot run stops the script).  This script's own output goes to stderr
# too, so stdout is the program's.
#   ORVANEL_BUILD_DIR  the build tree to use (default build-run); one not yet
#                      configured is configured here, without the tests
#   ORVANEL_SKIP_DEPS  1: do not look for missing Debian packages
# Installing missing packages needs root: as another user it goes through
# sudo, and without sudo the script says what root must run, and stops.
set -euo pipefail

# --help: the usage above, from this file's own comment
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
    sed -n '/^# Usage:/,/^set -euo/{/^set -euo/d; s/^# \{0,1\}//; p}' "$0"
    exit 0
fi

dir=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    [ -d "$1" ] || { echo "run.sh: $1 is not a folder" >&2; exit 2; }
    dir=$(cd "$1" && pwd)
    shift
fi
build=""
if [ -n "${ORVANEL_BUILD_DIR:-}" ]; then
    mkdir -p "$ORVANEL_BUILD_DIR"
    build=$(cd "$ORVANEL_BUILD_DIR" && pwd)
fi
cd "$(dirname "$0")/.."

if [ "${ORVANEL_SKIP_DEPS:-0}" != 1 ]; then
    bash tools/install_deps.sh run >&2
fi

targets=(orvanel make_sample_data orvanel-import)
# our own tree, configured each time, or a given one not yet configured
if [ -z "$build" ] || [ ! -f "$build/CMakeCache.txt" ]; then
    build=${build:-$PWD/build-run}
    # the program alone: the test libraries are neither needed nor looked for;
    # the importer spelled out, as a tree configured without it keeps it off
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DORVANEL_IMPORTER=ON >/dev/null
fi
# the folder check is the importer's: a tree without it has nothing to check with
if grep -q '^ORVANEL_IMPORTER:BOOL=OFF$' "$build/CMakeCache.txt"; then
    echo "run.sh: $build is configured without the importer (ORVANEL_IMPORTER=OFF), whose orvanel-import checks the folder;" \
        "configure it with -DORVANEL_IMPORTER=ON, or leave ORVANEL_BUILD_DIR unset" >&2
    exit 2
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >&2

if [ -z "$dir" ]; then
    # ours: written afresh, whatever was left in it
    dir=$build/sample
    mkdir -p "$dir"
    "$build/make_sample_data" "$dir"
fi

# say what is wrong with the folder's files (status 1); the program copes
# with any file.  Any other status is the checker failing, which must show
status=0
"$build/orvanel-import" --check "$dir" >&2 || status=$?
if [ "$status" -gt 1 ]; then
    echo "run.sh: the folder check, $build/orvanel-import --check $dir, failed with status $status" >&2
    exit 1
fi

# the program reads its three bitmaps from the working directory
cd "$dir"
exec "$build/orvanel" "$@"
