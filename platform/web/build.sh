#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build.sh -- build the web folder: the page, its script, the program's .js and .wasm, the sample bitmaps.
#
# Usage: bash platform/web/build.sh [FOLDER]     (default build-web)
# Writes FOLDER/web, which any static web server can serve
# (platform/web/serve.sh).  Needs Debian's emscripten and a native compiler:
# the sample bitmaps are written by the native generator, built first in
# FOLDER/native.
#   ORVANEL_SKIP_DEPS  1: do not look for missing Debian packages
set -euo pipefail
build=$(realpath -m "${1:-build-web}")
cd "$(dirname "$0")/../.."
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

if [ "${ORVANEL_SKIP_DEPS:-0}" != 1 ]; then
    bash tools/install_deps.sh web >&2
fi
command -v emcmake >/dev/null || { echo "platform/web/build.sh: emcmake not found (Debian: apt install emscripten)" >&2; exit 1; }
# emcc's optimiser looks for its modules where Debian's nodejs keeps them
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# the sample generator for this machine: only it is built natively
cmake -S . -B "$build/native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DORVANEL_IMPORTER=OFF >/dev/null
cmake --build "$build/native" -j "$jobs" --target make_sample_data

# the page (Debian's emscripten ships its system libraries built: EM_CACHE stays unset)
emcmake cmake -S . -B "$build/wasm" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DORVANEL_IMPORTER=OFF \
    -DORVANEL_SAMPLE_GENERATOR="$build/native/make_sample_data" >/dev/null
cmake --build "$build/wasm" -j "$jobs" --target orvanel
rm -rf "$build/web"
cp -r "$build/wasm/web" "$build/web"
echo "the web folder: $build/web (serve it with: bash platform/web/serve.sh $build/web)" >&2
