#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test.sh -- install what is missing, build, and run every test: the normal
# build (unit and end-to-end), the sanitizer build (unit tests), and the
# build without the tests, installed and packaged as a user would.
# Last, the Windows zip and its .exe under Wine.
#
# Every tool a stage needs comes with "tools/install_deps.sh test": once it
# has run, a stage that finds one missing (a script's exit status 77, or a
# part CMake left out) fails the command with a line saying what is missing.
#   ORVANEL_JOBS  parallel jobs of the builds and ctest (default: every processor)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh test
jobs=${ORVANEL_JOBS:-$(nproc)}

# stage CMD...: a stage run, its missing tool (77) a failure (tools/lib/stage.sh)
# shellcheck source=tools/lib/stage.sh
source "tools/lib/stage.sh"

# BUILD_TESTING spelled out: a build folder configured without the tests keeps it off
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
# the parts CMake leaves out quietly when their package is missing
for part in "fuzz.bitmaps clang++ (clang)" "bench.bench_frame Google Benchmark (libbenchmark-dev)"; do
  read -r name needs <<<"$part"
  ctest --test-dir build -N -R "^${name//./\\.}\$" | grep -q '^Total Tests: 1$' ||
    { echo "FAIL: the build has no $name test: CMake did not find $needs" >&2; exit 1; }
done
cmake --build build -j "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"

# the web folder, built afresh with Emscripten, in headless Chromium against the
# native program's frames (tests/web/run.sh; under a minute on 2 cores)
rm -rf build-web
ORVANEL_SKIP_DEPS=1 stage bash platform/web/build.sh build-web
stage bash tests/web/run.sh build build-web/web

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DORVANEL_SANITIZE=ON -DORVANEL_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs" -LE e2e

# the program, importer and sample tool with the test libraries out of reach,
# then installed into a prefix and packaged, each run from where it landed
# (--no-warn-unused-cli: the two hiding switches are unused by design)
rm -rf build-notest
cmake -S . -B build-notest -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli >/dev/null
cmake --build build-notest -j "$jobs"
for t in tests/install/test_*.sh; do
  echo "== $t"
  stage bash "$t" build-notest
done

# the Windows zip built afresh (freeglut and Wine's prefix are kept in
# build-windows), then checked, and its .exe run under Wine against the
# frames of the program built above (tests/windows/)
rm -rf build-windows/host build-windows/target
ORVANEL_SKIP_DEPS=1 stage bash platform/windows/build.sh
for t in tests/windows/test_*.sh; do
  echo "== $t"
  stage bash "$t" build-windows build/orvanel build/make_sample_data
done
