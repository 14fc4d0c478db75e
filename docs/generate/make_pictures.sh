#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make_pictures.sh -- remake every picture in docs/ from the real programs: the start view and wireframe of the sample, the imported coast, the fly-over film.
# Usage: bash docs/generate/make_pictures.sh [build-dir]   (default build; configured here if it is not;
#        needs xvfb-run, xdotool, ImageMagick and gdal_translate: bash tools/install_deps.sh test)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvanel orvanel-import make_sample_data snapshot

# docs/screenshot.png and docs/wireframe.png: the sample's start pose, filled and after an F press
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/snapshot" docs
# docs/imported.png: the start view over our generated coast, imported with orvanel-import
bash docs/generate/make_import_picture.sh "$build"
# docs/flyover.gif: the README's film, once round the sample island, recorded by orvanel --record
xvfb-run -a -s "-screen 0 1280x1024x24" bash docs/generate/make_film.sh "$build/orvanel" "$build/make_sample_data" docs/flyover.gif
