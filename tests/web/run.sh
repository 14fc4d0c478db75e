#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh -- the web folder in headless Chromium against the native program: the same input, other folders, a place; the page's own controls and failures.
#
# Usage: bash tests/web/run.sh BUILD WEB_DIR [OUT]
#   BUILD    a native build with orvanel, make_sample_data, orvanel-import and make_place_tiles
#   WEB_DIR  the web folder (platform/web/build.sh)
#   OUT      where the pictures and logs stay (default: a temporary folder,
#            removed on success)
#   ORVANEL_WEB_PICTURE  where the picture of the page goes (the README's is docs/browser.png)
#   ORVANEL_WEB_PHONE_PICTURE  where the picture of the page on a phone goes (the README's is docs/phone.png)
# Exit status 0 when every check holds, 1 on a fault, 77 when Chromium or
# python3-websocket is missing (tools/install_deps.sh test installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: bash $0 BUILD WEB_DIR [OUT]" >&2; exit 2; }
build=$(realpath "$1") web=$(realpath "$2")
for f in orvanel make_sample_data orvanel-import make_place_tiles; do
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

# axe-core, which the test injects into the page, from the npm registry into tests/web/node_modules
axe=$here/node_modules/axe-core/axe.min.js
if [ ! -f "$axe" ]; then
    command -v npm >/dev/null || { echo "FAIL: npm is not installed (tools/install_deps.sh test installs it)" >&2; exit 1; }
    npm install --prefix "$here" --no-package-lock --no-audit --no-fund --silent >&2 ||
        { echo "FAIL: npm could not install axe-core into $here/node_modules" >&2; exit 1; }
fi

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
# a broken one, dropped after it: a newer bitmap header, a PNG under a bitmap's name, no ground.bmp,
# and a bitmap of another name, which the page leaves out; the page keeps the imported ground.bmp,
# so the native program draws the folder of the two with it
mkdir -p "$native/broken/drop" "$native/broken/folder"
convert -size 16x16 xc:gray -type TrueColor BMP3:"$native/broken/drop/elevation.bmp"
convert -size 257x257 gradient: -type TrueColor BMP:"$native/broken/drop/heightmap.bmp"
convert -size 128x128 plasma: PNG:"$native/broken/drop/waves.bmp"
cp "$native/broken/drop/heightmap.bmp" "$native/broken/drop/waves.bmp" "$native/imported/folder/ground.bmp" \
    "$native/broken/folder/"
# one file dropped on the sample: the imported heightmap, drawn with the sample's textures
mkdir -p "$native/one/drop" "$native/one/folder"
cp "$native/imported/folder/heightmap.bmp" "$native/one/drop/"
"$build/make_sample_data" "$native/one/folder" >/dev/null
cp "$native/one/drop/heightmap.bmp" "$native/one/folder/"
# a large one: the sample's terrain with a 12.6 MB ground texture (2048 x 2048), which the program reads all the same;
# and a file over the size the page keeps for a restart (sparse: only its size is read)
mkdir -p "$native/large/folder" "$out/big"
"$build/make_sample_data" "$native/large/folder" >/dev/null
convert -size 2048x2048 plasma:fractal -type TrueColor BMP3:"$native/large/folder/ground.bmp"
truncate -s 101000000 "$out/big/ground.bmp"

# a place: the synthetic Earth's terrain tiles served as the public pyramid is (with CORS), cut by the importer
"$build/make_place_tiles" "$out/tiles"
rm -f "$out/tiles.port"
"$python" "$here/../http/tile_server.py" --root "$out/tiles/terrarium" --cors --port-file "$out/tiles.port" \
    --log "$out/tiles.log" >/dev/null &
tile_server=$!
trap 'kill $tile_server 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -s "$out/tiles.port" ] && break; sleep 0.05; done
[ -s "$out/tiles.port" ] || { echo "FAIL: the tile server did not start" >&2; exit 1; }
tiles=http://127.0.0.1:$(cat "$out/tiles.port")/
mkdir -p "$native/place"
XDG_CACHE_HOME=$out/cache "$build/orvanel-import" --center 46.55,7.98 --size 20km --source terrarium="$tiles" \
    --no-cache "$native/place/folder" >"$out/place.log"

# the place the search stand-in names first for the page's search, cut by the importer the same way
mkdir -p "$native/named"
named=$("$python" -c 'import sys; sys.path.insert(0, sys.argv[1]); import search_server as s; print("%s,%s" % s.PLACES["eiger"][0][1:3])' "$here/../http")
XDG_CACHE_HOME=$out/cache "$build/orvanel-import" --center "$named" --size 20km --source terrarium="$tiles" \
    --no-cache "$native/named/folder" >"$out/named.log"
# the square of a GPS walk, cut by the importer's --track, for the page's dropped GPX file
mkdir -p "$native/walk"
"$python" -c 'import sys; sys.path.insert(0, sys.argv[1]); import film_checks; open(sys.argv[2], "w").write(film_checks.GPX_WALK)' \
    "$here" "$out/walk.gpx"
XDG_CACHE_HOME=$out/cache "$build/orvanel-import" --track "$out/walk.gpx" --source terrarium="$tiles" \
    --no-cache "$native/walk/folder" >"$out/walk.log"
# a folder that says how big it is (place.txt): the hill at 20 m a step, 100 m a world unit, for the heights control
mkdir -p "$native/scaled/folder"
cp "$native/imported/folder/"*.bmp "$native/scaled/folder/"
printf '%s\n' '# place.txt -- the hill, 20 m a height step and 100 m a world unit' 'height_base_m = 0' 'height_step_m = 20' \
    'sea_level_m = none' 'metres_per_unit_x = 100' 'metres_per_unit_z = 100' >"$native/scaled/folder/place.txt"

for kind in imported broken one large place named scaled; do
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
phone=()
[ -z "${ORVANEL_WEB_PHONE_PICTURE:-}" ] || phone=(--phone-picture "$ORVANEL_WEB_PHONE_PICTURE")
"$python" "$here/test_web.py" "$web" "$native" "$out/web" --tiles "$tiles" --tiles-root "$out/tiles/terrarium" \
    --big "$out/big/ground.bmp" --axe "$axe" --picture "$picture" "${phone[@]}" || status=$?
if [ $status -ne 0 ] || [ $keep -eq 1 ]; then
    echo "pictures and logs in $out" >&2
else
    rm -rf "$out"
fi
exit $status
