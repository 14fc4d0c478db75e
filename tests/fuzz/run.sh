#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh -- build the bitmap fuzz target with clang and libFuzzer, then fuzz it for a bounded time.
#
# Usage: bash tests/fuzz/run.sh [build dir] [seconds]
#   build dir  default <repo>/build-fuzz; objects, seeds, corpus and crash artifacts go there
#   seconds    default $FUZZ_SECONDS or 60
# Exits non-zero when the build fails or the fuzzer finds a crash, a leak,
# a sanitizer report or a broken layout check (the input is kept in
# <build dir>/artifacts/).  Needs clang++ with its sanitizer and fuzzer
# runtimes (tools/install_deps.sh: clang, libclang-rt-14-dev).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(mkdir -p "${1:-$ROOT/build-fuzz}" && cd "${1:-$ROOT/build-fuzz}" && pwd)
RUN_SECONDS=${2:-${FUZZ_SECONDS:-60}}
CXX=${FUZZ_CXX:-clang++}

command -v "$CXX" >/dev/null || { echo "run.sh: $CXX not found" >&2; exit 1; }

FLAGS=(-std=c++17 -g -O2 -fno-omit-frame-pointer -Wall -Wextra -I"$ROOT")
SANITIZE=address,undefined
# every program source but the entry point, the GL stand-in, the test fixtures, their bitmap writer and sample
SOURCES=()
for src in "$ROOT"/math/*.cpp "$ROOT"/common/*.cpp "$ROOT"/terrain/*.cpp "$ROOT"/render/*.cpp "$ROOT"/app/*.cpp \
    "$ROOT"/tests/gl_standin.cpp "$ROOT"/tests/test_support.cpp \
    "$ROOT"/image_files/bmp_file.cpp "$ROOT"/image_files/file_bytes.cpp "$ROOT"/sample/sample_terrain.cpp; do
    [ "$(basename "$src")" = main.cpp ] || SOURCES+=("$src")
done

# ---- build ----
rm -rf "$OUT/obj"
mkdir -p "$OUT/obj"
echo "run.sh: building the fuzz target in $OUT with $CXX"
pids=()
for src in "${SOURCES[@]}"; do
    obj=$OUT/obj/$(echo "${src#"$ROOT"/}" | tr / _).o
    "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link,$SANITIZE -fno-sanitize-recover=all -c "$src" -o "$obj" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || { echo "run.sh: compiling failed" >&2; exit 1; }
done
"$CXX" "${FLAGS[@]}" -fsanitize=fuzzer,$SANITIZE -fno-sanitize-recover=all \
    "$ROOT/tests/fuzz/fuzz_bitmaps.cpp" "$OUT"/obj/*.o -o "$OUT/fuzz_bitmaps"

# ---- seed corpus: the sample files and a few cut and padded variants ----
"$CXX" -std=c++17 -O1 -I"$ROOT" "$ROOT/sample/make_sample_data.cpp" "$ROOT/sample/sample_terrain.cpp" \
    "$ROOT/image_files/bmp_file.cpp" "$ROOT/image_files/file_bytes.cpp" -o "$OUT/make_sample_data"
SEEDS=$OUT/seeds
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$OUT/corpus" "$OUT/artifacts" "$OUT/samples"
"$OUT/make_sample_data" "$OUT/samples"
cp "$OUT/samples/heightmap.bmp" "$OUT/samples/waves.bmp" "$SEEDS/"
: >"$SEEDS/empty"
head -c 20 "$OUT/samples/waves.bmp" >"$SEEDS/in-header"
head -c 54 "$OUT/samples/waves.bmp" >"$SEEDS/header-only"
head -c 2074 "$OUT/samples/waves.bmp" >"$SEEDS/waves-cut-mid-row"
head -c 49205 "$OUT/samples/waves.bmp" >"$SEEDS/waves-one-short"
head -c 77654 "$OUT/samples/heightmap.bmp" >"$SEEDS/heightmap-cut-mid-row"
head -c 198457 "$OUT/samples/heightmap.bmp" >"$SEEDS/heightmap-one-short"
{ cat "$OUT/samples/waves.bmp"; head -c 3000 /dev/zero; } >"$SEEDS/waves-longer"

# ---- fuzz ----
echo "run.sh: fuzzing for $RUN_SECONDS s"
cd "$OUT"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$OUT/fuzz_bitmaps" -max_total_time="$RUN_SECONDS" -max_len=200000 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$OUT/artifacts/" -print_final_stats=1 "$OUT/corpus" "$SEEDS"
echo "run.sh: no crash in $RUN_SECONDS s"
