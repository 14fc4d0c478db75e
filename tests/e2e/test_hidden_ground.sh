#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_hidden_ground.sh -- mountains drawn with the hidden ground left out: every frame the same pixels as with all of it drawn.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

CHECK=$(dirname "$ORVANEL")/check_hidden_ground  # built beside the program (tests/CMakeLists.txt)
[ -x "$CHECK" ] || e2e_fail "no $CHECK beside the program"
mkdir "$WORK/alps"
LIBGL_ALWAYS_SOFTWARE=1 "$CHECK" "$WORK/alps" >"$WORK/check.log" 2>&1 || e2e_fail "$(cat "$WORK/check.log")"
while read -r line; do e2e_note "$line"; done <"$WORK/check.log"
