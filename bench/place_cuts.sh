#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# place_cuts.sh -- requests, bytes and time of orvanel-import --center for 5, 20 and 100 km cuts against a local server of tiles, plain and throttled.
#
# Usage: bash bench/place_cuts.sh [build-dir]
#   The tiles are the synthetic Earth's, written once by build/make_place_tiles
#   at the real tiles' size (3600 cells a degree, 1024-cell blocks) into
#   build/bench-inputs/place-tiles.  Each cut runs with --no-cache against
#   tests/http/tile_server.py on 127.0.0.1: as fast as loopback goes, then
#   with 50 ms before each answer and 20 Mbit/s per answer.  Synthetic
#   heights compress better than real ones, so the bytes here are a floor.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
importer="$build/orvanel-import"
if [ ! -x "$importer" ] || [ ! -x "$build/make_place_tiles" ]; then echo "place_cuts.sh: build $build first" >&2; exit 2; fi
tiles="$build/bench-inputs/place-tiles"
if [ ! -f "$tiles/.complete" ]; then
    echo "writing the tiles once into $tiles (a minute)..." >&2
    rm -rf "$tiles"
    "$build/make_place_tiles" "$tiles" 3600
    touch "$tiles/.complete"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-place-bench.XXXXXX")
server=""
# end the server this script started, and remove its folder
finish() { [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }; rm -rf "$work"; }
trap finish EXIT

# start the server with extra arguments $@; PORT is its port
serve()
{
    [ -z "$server" ] || { kill "$server"; wait "$server" 2>/dev/null || true; }
    rm -f "$work/port"
    python3 tests/http/tile_server.py --root "$tiles" --port-file "$work/port" "$@" >/dev/null &
    server=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    PORT=$(cat "$work/port")
}

# one cut: source $1, size $2, link $3; prints a table row
cut()
{
    local start end out
    start=$(date +%s.%N)
    out=$("$importer" --center 46.55,7.98 --size "$2" --source "$1=http://127.0.0.1:$PORT/$1/" --no-cache "$work/out")
    end=$(date +%s.%N)
    local fetched zoom
    fetched=$(sed -n 's/^fetched    \([0-9]*\) requests, \([^;]*\);.*/\1 | \2/p' <<<"$out")
    zoom=$(sed -n 's/.*tiles under the square at zoom \([0-9]*\).*/ (zoom \1)/p' <<<"$out")
    printf '| %s%s | %s | %s | %s | %.2f s |\n' "$1" "$zoom" "$2" "$3" "$fetched" "$(echo "$end - $start" | bc)"
}

echo "| source | size | link | requests | fetched | time |"
echo "|---|---|---|---|---|---|"
for link in loopback "50 ms, 20 Mbit/s"; do
    if [ "$link" = loopback ]; then serve; else serve --delay 0.05 --rate 2500000; fi
    for source in glo30 terrarium; do
        for size in 5km 20km 100km; do
            cut "$source" "$size" "$link"
        done
    done
done
