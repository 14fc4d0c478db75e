#!/usr/bin/env bash
# run.sh -- install what is missing, build, write the sample bitmaps and start the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target orvanel make_sample_data

mkdir -p build/data
build/make_sample_data build/data
# the program reads its three bitmaps from the working directory
cd build/data
exec ../orvanel "$@"
