#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_installed.sh -- cmake --install puts the program, the sample folder and the docs under a prefix, hardened, and the installed program runs in its sample folder.
source "$(dirname "$0")/lib.sh"
install_start "$@"

prefix="$WORK/prefix"
cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1 ||
    e2e_fail "cmake --install failed: $(tail -c 600 "$WORK/install.log")"
install_check_tree "$prefix"
install_check_hardening "$prefix"
install_check_checker "$prefix"
install_run_sample "$prefix/bin/orvanel" "$prefix/share/orvanel/sample"
