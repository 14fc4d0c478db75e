#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh -- build the bitmap and folder-file fuzz targets with clang and libFuzzer, then fuzz them for a bounded time.
#
# Usage: bash tests/fuzz/run.sh [build dir] [seconds]
#   build dir  default <repo>/build-fuzz; objects, seeds, corpus and crash artifacts go there
#   seconds    default $FUZZ_SECONDS or 60: the bitmaps for that long, the folder's
#              other files (place.txt, heights.pgm, colors.bmp) for half of it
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
"$CXX" "${FLAGS[@]}" -fsanitize=fuzzer,$SANITIZE -fno-sanitize-recover=all \
    "$ROOT/tests/fuzz/fuzz_folder_files.cpp" "$OUT"/obj/*.o -o "$OUT/fuzz_folder_files"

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

# ---- the folder's other files: the first byte picks place.txt (0), heights.pgm (1), colors.bmp (2) ----
FOLDER_SEEDS=$OUT/folder-seeds
rm -rf "$FOLDER_SEEDS"
mkdir -p "$FOLDER_SEEDS" "$OUT/folder-corpus"
printf '\000height_base_m = -12.5 # byte 0\nheight_step_m = 11.76\nheights_file = heights.pgm\nheights_base_m = -100\nheights_step_m = 0.25\nsea_level_m = 0\nmetres_per_unit_x = 78.125\nmetres_per_unit_z = 78.125\n' >"$FOLDER_SEEDS/place"
printf '\000height_base_m = 0\nheight_step_m = 1e-3\nsea_level_m = none\nmetres_per_unit_x = 0.001\nmetres_per_unit_z = 200000\n' >"$FOLDER_SEEDS/place-extremes"
{ printf '\001P5\n257 257\n65535\n'; head -c 132098 /dev/zero | tr '\000' '\377'; } >"$FOLDER_SEEDS/heights-top"
{ printf '\001P5 # c\n257\t257\r65535\n'; head -c 132097 /dev/zero; } >"$FOLDER_SEEDS/heights-one-short"
{ printf '\002'; cat "$OUT/samples/heightmap.bmp"; } >"$FOLDER_SEEDS/colors"
FOLDER_SECONDS=$(( (RUN_SECONDS + 1) / 2 ))
echo "run.sh: fuzzing the folder's other files for $FOLDER_SECONDS s"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$OUT/fuzz_folder_files" -max_total_time="$FOLDER_SECONDS" -max_len=200000 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$OUT/artifacts/" -print_final_stats=1 "$OUT/folder-corpus" "$FOLDER_SEEDS"
echo "run.sh: no crash in $FOLDER_SECONDS s"
