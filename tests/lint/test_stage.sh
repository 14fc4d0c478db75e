#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_stage.sh -- the test command's stages: a missing tool (77) fails with its line, other statuses pass through.
#
# Usage: bash tests/lint/test_stage.sh [SOURCE_DIR]   (default: this tree)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
# shellcheck source=tools/lib/stage.sh
source "$root/tools/lib/stage.sh"

# the exit status and standard error of "stage CMD..." in a subshell, as "STATUS|ERR"
run_stage()
{
  local err rc=0
  err=$( (stage "$@") 2>&1 >/dev/null) || rc=$?
  echo "$rc|$err"
}

# a stage's command that ends with status $1
# shellcheck disable=SC2317  # called through stage
exits() { return "$1"; }

status=0
# the command of a stage, the status the test command must end with, and a word its line must hold
while IFS=';' read -r cmd want word; do
  read -r -a argv <<<"$cmd"
  got=$(run_stage "${argv[@]}")
  if [ "${got%%|*}" != "$want" ] || [[ ${got#*|} != *"$word"* ]]; then
    echo "FAIL: stage $cmd: status and line '$got', wanted $want with '$word'" >&2
    status=1
  fi
done <<'CASES'
true;0;
false;1;
exits 3;3;
exits 77;1;lacks a tool of the test set
CASES
[ $status -eq 0 ] && echo "ok: a stage that lacks a tool fails with its line; other statuses pass through"
exit $status
