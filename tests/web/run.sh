#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh -- the web folder in headless Chromium against the native program: the same input, another folder, a broken one.
#
# Usage: bash tests/web/run.sh BUILD WEB_DIR [OUT]
#   BUILD    a native build with orvanel, make_sample_data and orvanel-import
#   WEB_DIR  the web folder (platform/web/build.sh)
#   OUT      where the pictures and logs stay (default: a temporary folder,
#            removed on success)
#   ORVANEL_WEB_PICTURE  where the picture of the page goes (the README's is docs/browser.png)
# Exit status 0 when every check holds, 1 on a fault, 77 when Chromium or
# python3-websocket is missing (tools/install_deps.sh test installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: bash $0 BUILD WEB_DIR [OUT]" >&2; exit 2; }
build=$(realpath "$1") web=$(realpath "$2")
for f in orvanel make_sample_data orvanel-import; do
    [ -x "$build/$f" ] || { echo "FAIL: no $build/$f" >&2; exit 1; }
done
[ -f "$web/orvanel.html" ] || { echo "FAIL: no $web/orvanel.html (bash platform/web/build.sh)" >&2; exit 1; }

export PYTHONDONTWRITEBYTECODE=1  # no __pycache__ in the source tree
python=""
for p in python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null && "$p" -c 'import websocket' 2>/dev/null; then python=$p; break; fi
done
command -v chromium >/dev/null || { echo "SKIP: chromium is not installed" >&2; exit 77; }
[ -n "$python" ] || { echo "SKIP: no python3 with the websocket module (python3-websocket)" >&2; exit 77; }

keep=1
out=${3:-}
if [ -z "$out" ]; then
    out=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-web.XXXXXX")
    keep=0
fi
mkdir -p "$out"
trap 'echo "pictures and logs in $out" >&2' ERR
native=$out/native
native_start() { printf 'start start\n' >"$out/start-only.txt"; bash "$here/native_frames.sh" "$build/orvanel" "$build/make_sample_data" "$out/start-only.txt" "$@"; }

# the sample, step by step
bash "$here/native_frames.sh" "$build/orvanel" "$build/make_sample_data" "$here/steps.txt" "$native/steps"

# a folder made by the importer: a round hill in a sea
mkdir -p "$native/imported/folder"
convert -size 200x200 radial-gradient:white-black -depth 8 "$out/hill.png"
"$build/orvanel-import" --sea-level 90 "$out/hill.png" "$native/imported/folder" >"$out/import.log"
# a broken one: a newer bitmap header, a PNG under a bitmap's name, no ground.bmp,
# and a bitmap of another name, which the page leaves out
mkdir -p "$native/broken/folder"
convert -size 16x16 xc:gray -type TrueColor BMP3:"$native/broken/folder/elevation.bmp"
convert -size 257x257 gradient: -type TrueColor BMP:"$native/broken/folder/heightmap.bmp"
convert -size 128x128 plasma: PNG:"$native/broken/folder/waves.bmp"
for kind in imported broken; do
    native_start "$native/$kind" "$native/$kind/folder"
    # the problem lines, which the page must show; none when all three fit
    if "$build/orvanel-import" --check "$native/$kind/folder" >"$out/check.log"; then
        : >"$native/$kind/check.txt"
    else
        cp "$out/check.log" "$native/$kind/check.txt"
    fi
done

status=0
picture=${ORVANEL_WEB_PICTURE:-$out/page.png}
"$python" "$here/test_web.py" "$web" "$native" "$out/web" --picture "$picture" || status=$?
if [ $status -ne 0 ] || [ $keep -eq 1 ]; then
    echo "pictures and logs in $out" >&2
else
    rm -rf "$out"
fi
exit $status
