#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make_readme_examples.sh -- the documents' example outputs of orvanel-import, made by running it; --check only compares.
# Usage: bash docs/generate/make_readme_examples.sh [--check] [build-dir]
#   Each block between "<!-- example: NAME -->" and "<!-- end of example -->" in
#   README.md and docs/*.md is replaced by what the real program prints for
#   that example (docs/importer.md holds them today).
#   With --check nothing is written: exit 1 and a diff when a document differs.
#   The "lux" example needs Debian's r-cran-terra package (fetched, never
#   installed); when it cannot be had, its block is left as it is.
set -euo pipefail
cd "$(dirname "$0")/../.."
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
build=$(realpath "${1:-build}")
importer="$build/orvanel-import"
[ -x "$importer" ] || { echo "make_readme_examples.sh: no $importer; build first" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanel-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"

# the command as typed, then its output, indented as a code block; $1 the example's name
example()
{
    local name=$1
    shift
    { echo "\$ orvanel-import $*"; (cd "$work" && "$importer" "$@" 2>&1) || true; } | sed 's/^/    /' >"$work/out/$name"
}

# coast: our generated coast (sample/coast.awk) on a 30 m UTM grid
awk -f sample/coast.awk >"$work/coast.asc"
gdal_translate -q -ot Int16 -a_srs EPSG:32632 "$work/coast.asc" "$work/coast.tif"
example coast coast.tif coast

# check: a folder whose height field an image tool wrote with its long header, and no ground.bmp
mkdir "$work/mine"
mkdir "$work/sample"
"$build/make_sample_data" "$work/sample" >/dev/null
convert "$work/sample/heightmap.bmp" -type TrueColor "$work/mine/heightmap.bmp"
cp "$work/sample/waves.bmp" "$work/mine/"
example check --check mine

# lux: the Luxembourg elevation model that comes with Debian's r-cran-terra package
if (cd "$work" && timeout 120 apt-get download -qq r-cran-terra >/dev/null 2>&1) &&
    dpkg-deb -x "$work"/r-cran-terra_*.deb "$work/x" 2>/dev/null; then
    cp "$work/x/usr/lib/R/site-library/terra/ex/elev.tif" "$work/elev.tif"
    example lux elev.tif lux
else
    echo "make_readme_examples.sh: r-cran-terra cannot be fetched here: the lux example is left as it is" >&2
fi

# each document with example blocks, every block made here replaced
documents=()
for doc in README.md docs/*.md; do
    grep -q '^<!-- example: ' "$doc" && documents+=("$doc")
done
[ ${#documents[@]} -gt 0 ] || { echo "make_readme_examples.sh: no example blocks in README.md or docs/*.md" >&2; exit 2; }
stale=0
for doc in "${documents[@]}"; do
    mkdir -p "$work/new/$(dirname "$doc")"
    awk -v dir="$work/out" '
        /^<!-- end of example -->$/ { skipping = 0 }
        !skipping { print }
        /^<!-- example: [a-z]+ / {
            name = $3; file = dir "/" name
            if ((getline line < file) > 0) {
                print "";  print line
                while ((getline line < file) > 0) print line
                print ""
                skipping = 1
            }
        }' "$doc" >"$work/new/$doc"
    if [ "$check" = 1 ]; then
        diff -u "$doc" "$work/new/$doc" || stale=1
    elif ! cmp -s "$doc" "$work/new/$doc"; then
        cp "$work/new/$doc" "$doc"
        echo "wrote the example outputs into $doc"
    fi
done

if [ "$check" = 1 ]; then
    if [ "$stale" = 1 ]; then
        echo "the example outputs of ${documents[*]} are stale: run bash docs/generate/make_readme_examples.sh" >&2
        exit 1
    fi
    echo "the example outputs of ${documents[*]} are what the programs print"
fi
