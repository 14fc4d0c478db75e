#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lib.sh -- shared steps of the Windows scripts: the build folder of platform/windows/build.sh, its zip unpacked, Wine in a private prefix.
#
# A script starts with
#     source "$(dirname "$0")/lib.sh"
#     win_start "$@"   # $1 = the Windows build folder, $2 = the Linux orvanel, $3 = its make_sample_data
# which sets BUILD, SOURCE, VERSION and ZIP, checks the tools, makes $WORK
# through the end-to-end helpers (tests/e2e/lib.sh), writes the Linux
# sample into $WORK/sample and unpacks the zip into $WORK/zip; $UNPACKED
# is the folder the zip holds.

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# shellcheck disable=SC2034  # the source tree, for the scripts that compare against it
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

win_start()
{
    if [ $# -ne 3 ] || [ ! -f "$1/target/CMakeCache.txt" ]; then
        echo "usage: bash $0 <Windows build folder (platform/windows/build.sh)> <orvanel> <make_sample_data>" >&2
        exit 2
    fi
    BUILD=$(cd "$1" && pwd)
    e2e_setup "$2" "$3"
    e2e_need cmake objdump cmp
    VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/target/CMakeCache.txt")
    ZIP=$BUILD/orvanel-$VERSION-win64.zip
    [ -f "$ZIP" ] || e2e_fail "no $ZIP: run platform/windows/build.sh"
    e2e_make_data "$WORK/sample"
    mkdir "$WORK/zip"
    (cd "$WORK/zip" && cmake -E tar xf "$ZIP") || e2e_fail "cannot unpack $ZIP"
    # shellcheck disable=SC2034  # the zip's folder, for the scripts that check or run it
    UNPACKED=$WORK/zip/orvanel-$VERSION-win64
}

# ---- Wine ----------------------------------------------------------------------

WINE=""         # the 64-bit Wine loader
WINESERVER=""
WIN_PREFIX=""   # this run's Wine prefix, once made

# find Wine's 64-bit loader and server; status 1 (and WIN_MISSING says why) if absent
win_find_wine()
{
    WINE=$(command -v wine64 || true)
    [ -n "$WINE" ] || { [ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64; }
    WINESERVER=$(command -v wineserver || true)
    [ -n "$WINESERVER" ] || { [ -x /usr/lib/wine/wineserver ] && WINESERVER=/usr/lib/wine/wineserver; }
    WIN_MISSING=""
    [ -n "$WINE" ] || WIN_MISSING="no wine64 (Debian packages wine and wine64)"
    [ -n "$WINESERVER" ] || WIN_MISSING="no wineserver (Debian packages wine and wine64)"
    [ -z "$WIN_MISSING" ]
}

# a fresh Wine prefix in $WORK/wineprefix, exported as WINEPREFIX.  Wine's
# first start (several seconds, some 700 MB of DLLs) happens once, into
# $BUILD/wine/prefix; each run links that one's files (the registry copied,
# as Wine rewrites it), so nothing the run does reaches the kept one.
win_prefix()
{
    local kept=$BUILD/wine/prefix version
    version=$("$WINE" --version 2>/dev/null)
    export WINEDEBUG=-all
    if [ "$(cat "$BUILD/wine/version" 2>/dev/null)" != "$version" ]; then
        rm -rf "$BUILD/wine"
        mkdir -p "$BUILD/wine"
        e2e_note "making a Wine prefix for $version in $kept (once)"
        # no .NET or HTML engine prompts; no display needed
        WINEPREFIX=$kept WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="" timeout 300 "$WINE" wineboot -i \
            >"$BUILD/wine/wineboot.log" 2>&1 || e2e_fail "wineboot failed: $(tail -c 400 "$BUILD/wine/wineboot.log")"
        WINEPREFIX=$kept timeout 60 "$WINESERVER" -w
        echo "$version" >"$BUILD/wine/version"
    fi
    WIN_PREFIX=$WORK/wineprefix
    export WINEPREFIX=$WIN_PREFIX
    cp -al "$kept" "$WINEPREFIX" 2>/dev/null || { rm -rf "$WINEPREFIX"; cp -a "$kept" "$WINEPREFIX"; }
    local reg
    for reg in "$WINEPREFIX"/*.reg; do
        cp --remove-destination "$kept/${reg##*/}" "$reg"
    done
}

# end the Wine server of this run's prefix (and so whatever still runs in it), none other
win_end_wine()
{
    [ -n "$WIN_PREFIX" ] && [ -d "$WIN_PREFIX" ] || return 0
    WINEPREFIX=$WIN_PREFIX timeout 10 "$WINESERVER" -k 2>/dev/null
    WINEPREFIX=$WIN_PREFIX timeout 10 "$WINESERVER" -w 2>/dev/null
    return 0
}

# wait until window $WIN is mapped and viewable: Wine names its X window before it maps it
win_wait_viewable()
{
    local end=$((SECONDS + E2E_WAIT))
    while [ $SECONDS -lt $end ]; do
        e2e_alive "before showing its window"
        xwininfo -id "$WIN" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
        sleep 0.1
    done
    e2e_fail "window $WIN was not shown within ${E2E_WAIT}s"
}
