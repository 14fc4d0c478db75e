#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make_import_picture.sh -- docs/imported.png: the program's start view over our generated coast, imported with orvanel-import.
# Usage: bash docs/generate/make_import_picture.sh [build-dir]
#   (the build holds orvanel, make_sample_data and orvanel-import; needs Xvfb,
#   xdotool, ImageMagick and gdal_translate: bash tools/install_deps.sh test)
# The window is grabbed once its first drawn frame holds still, as the
# end-to-end tests wait for it (tests/e2e/lib.sh); on a failure the work
# folder is kept with its logs.
# not set -e: the end-to-end helpers test statuses themselves
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build}")
source tests/e2e/lib.sh
e2e_start "$build/orvanel" "$build/make_sample_data"
e2e_need gdal_translate
[ -x "$build/orvanel-import" ] || e2e_fail "no $build/orvanel-import; build it first"

awk -f sample/coast.awk >"$WORK/coast.asc" || e2e_fail "sample/coast.awk failed"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$WORK/coast.asc" "$WORK/coast.tif" || e2e_fail "gdal_translate failed"
"$build/orvanel-import" "$WORK/coast.tif" "$WORK/data" >"$WORK/import.log" || e2e_fail "orvanel-import failed: $(cat "$WORK/import.log")"

# the program in the imported folder on a private X server, until its first frame holds still
e2e_spawn "$WORK/data"
e2e_wait_window
e2e_settle "$WORK/shot.png"
e2e_stop_program || e2e_fail "the program did not end when asked"
mkdir -p docs
convert "$WORK/shot.png" -strip docs/imported.png || e2e_fail "cannot write docs/imported.png"
echo "wrote docs/imported.png"
