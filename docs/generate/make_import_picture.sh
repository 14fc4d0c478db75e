#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make_import_picture.sh -- docs/imported.png: the program's start view over our generated coast, imported with orvanel-import.
# Usage: bash docs/generate/make_import_picture.sh [build-dir]   (needs xvfb-run, xdotool, ImageMagick, gdal_translate)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-picture.XXXXXX")
trap 'rm -rf "$work"' EXIT

awk -f sample/coast.awk >"$work/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$work/coast.asc" "$work/coast.tif"
"$build/orvanel-import" "$work/coast.tif" "$work/data"

# under a private X server: start the program in the folder, let it settle, grab its window
cat >"$work/grab.sh" <<'GRAB'
set -euo pipefail
cd "$1/data"
LIBGL_ALWAYS_SOFTWARE=1 "$2/orvanel" >/dev/null &
pid=$!
win=$(timeout 30 xdotool search --sync --name '^OpenGL Demo - Orvanel$' | head -n 1)
sleep 3
import -window "$win" "$1/shot.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
GRAB
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/grab.sh" "$work" "$build"
mkdir -p docs
convert "$work/shot.png" -strip docs/imported.png
echo "wrote docs/imported.png"
