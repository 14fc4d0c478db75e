#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_readme.sh -- the documents' example outputs of orvanel-import are what the real programs print now.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
{ [ $# -ge 3 ] && [ -x "$3" ]; } || e2e_fail "usage: bash $0 <orvanel> <make_sample_data> <orvanel-import>"
e2e_need gdal_translate convert diff
build=$(dirname "$(realpath "$3")")
[ -x "$build/make_sample_data" ] || e2e_fail "no make_sample_data beside $3"
bash "$(dirname "$0")/../../docs/generate/make_readme_examples.sh" --check "$build" >"$WORK/check.out" 2>&1 ||
    e2e_fail "$(cat "$WORK/check.out")"
e2e_note "$(tail -n 1 "$WORK/check.out")"
