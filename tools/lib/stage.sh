#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# stage.sh -- sourced by tools/test.sh: one stage of the test command run, its "a tool is missing" made a failure.

# Run a stage's command; its "skipped, a tool is missing" (exit status 77)
# fails here with a line saying so, since the test set was installed
# first; any other status is the stage's own.
stage()
{
  local rc=0
  "$@" || rc=$?
  if [ $rc -eq 77 ]; then
    echo "FAIL: $* lacks a tool of the test set (said above), though tools/install_deps.sh test ran" >&2
    exit 1
  fi
  return $rc
}
