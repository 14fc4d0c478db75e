#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make_film.sh -- docs/flyover.gif: the README's fly-over of the sample island, recorded by orvanel --record.
# Usage: bash docs/generate/make_film.sh ORVANEL MAKE_SAMPLE_DATA OUT.gif
#   (run on an X display, e.g. under xvfb-run; make_pictures.sh runs it so).
# The one command of the README's film: the end-to-end test of --record
# records it again and compares the two.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: bash docs/generate/make_film.sh ORVANEL MAKE_SAMPLE_DATA OUT.gif" >&2
    exit 2
fi
orvanel=$(realpath "$1")
make_data=$(realpath "$2")
out=$(realpath -m "$3")
data=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-film.XXXXXX")
trap 'rm -rf "$data"' EXIT
"$make_data" "$data"
# once round the island in 8 seconds at 20 frames a second, 400 x 300
(cd "$data" && LIBGL_ALWAYS_SOFTWARE=1 "$orvanel" --record "$out" --frames 160 --fps 20 --size 400x300)
