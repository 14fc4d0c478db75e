#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lib.sh -- shared checks of the packaging scripts: what an installed tree holds, and the installed program run in its sample folder.
#
# A script starts with
#     source "$(dirname "$0")/lib.sh"
#     install_start "$@"    # $1 = a build folder configured without the tests
# which sets BUILD, SOURCE and VERSION, checks the tools and makes $WORK
# through the end-to-end helpers (tests/e2e/lib.sh), whose X server,
# program and clean-up helpers it then uses.

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

install_start()
{
    if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
        echo "usage: bash $0 <build folder>" >&2
        exit 2
    fi
    BUILD=$(cd "$1" && pwd)
    e2e_setup "$BUILD/orvanel" "$BUILD/make_sample_data"
    e2e_need objdump readelf cmp sha256sum
    VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
    [ -n "$VERSION" ] || e2e_fail "no project version in $BUILD/CMakeCache.txt"
    e2e_make_data "$WORK/sample"
}

# the files (and links) an install holds under its prefix, one a line, sorted
install_expected_files()
{
    {
        echo bin/orvanel
        echo bin/orvanel-import
        printf 'share/orvanel/sample/%s\n' heightmap.bmp waves.bmp ground.bmp
        echo share/doc/orvanel/README.md
        printf 'share/doc/%s/copyright\nshare/doc/%s/changelog.Debian.gz\n' orvanel orvanel orvanel-import orvanel-import
        printf 'share/man/man1/%s.1.gz\n' orvanel orvanel-import
        printf 'share/lintian/overrides/%s\n' orvanel orvanel-import
        echo share/applications/orvanel.desktop
        echo share/icons/hicolor/128x128/apps/orvanel.png
        (cd "$SOURCE" && printf 'share/doc/orvanel/%s\n' docs/*.md docs/*.png)
    } | LC_ALL=C sort
}

# prefix $1 holds exactly the expected files and no empty folder: the
# sample as the generator writes it, the README as in the source, programs
# that find their libraries without a path into the build
install_check_tree()
{
    local prefix=$1 f rpath
    (cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$WORK/installed.list"
    install_expected_files >"$WORK/expected.list"
    diff "$WORK/expected.list" "$WORK/installed.list" >"$WORK/list.diff" ||
        e2e_fail "$prefix does not hold the expected files (expected < > installed): $(head -c 800 "$WORK/list.diff")"
    (cd "$prefix" && find . -type d -empty -printf '%P\n') >"$WORK/empty.list"
    [ ! -s "$WORK/empty.list" ] || e2e_fail "$prefix holds empty folders: $(tr '\n' ' ' <"$WORK/empty.list")"
    for f in heightmap.bmp waves.bmp ground.bmp; do
        cmp -s "$prefix/share/orvanel/sample/$f" "$WORK/sample/$f" ||
            e2e_fail "the installed sample $f is not what make_sample_data writes"
    done
    cmp -s "$prefix/share/doc/orvanel/README.md" "$SOURCE/README.md" || e2e_fail "the installed README differs from the source's"
    for f in "$prefix"/bin/*; do
        [ -x "$f" ] || e2e_fail "$f is not executable"
        rpath=$(objdump -p "$f" | awk '$1 == "RPATH" || $1 == "RUNPATH"')
        [ -z "$rpath" ] || e2e_fail "$f keeps a library path: $rpath"
    done
    e2e_note "$(wc -l <"$WORK/installed.list") files as expected under $prefix"
}

# the programs under prefix $1 carry Debian's hardening (cmake/hardening.cmake):
# relocations resolved at start (BIND_NOW) and then read-only (GNU_RELRO),
# the stack protector, and the fortified forms of the C library's calls
install_check_hardening()
{
    local program bin dynamic symbols
    for program in orvanel orvanel-import; do
        bin=$1/bin/$program
        dynamic=$(readelf -d "$bin") || e2e_fail "readelf cannot read $bin"
        { grep -qE '\(FLAGS\) +.*\bBIND_NOW\b' <<<"$dynamic" && grep -qE '\(FLAGS_1\) +Flags:.* NOW\b' <<<"$dynamic"; } ||
            e2e_fail "$program is linked without -z now: no BIND_NOW in its dynamic section"
        readelf -lW "$bin" | grep -q '^ *GNU_RELRO ' || e2e_fail "$program is linked without -z relro: no GNU_RELRO segment"
        symbols=$(readelf --dyn-syms -W "$bin" | awk '{sub(/@.*/, "", $8); print $8}')
        grep -qx '__stack_chk_fail' <<<"$symbols" || e2e_fail "$program is built without the stack protector"
        grep -qE '^__[a-z]+_chk$' <<<"$symbols" || e2e_fail "$program calls no fortified function: built without _FORTIFY_SOURCE"
    done
    e2e_note "orvanel and orvanel-import: BIND_NOW, RELRO, the stack protector and fortified calls"
}

# the installed checker passes the installed sample (it may say so) and
# names a bad file at the start of a line
install_check_checker()
{
    local checker="$1/bin/orvanel-import" rc=0
    "$checker" --check "$1/share/orvanel/sample" >"$WORK/check.out" 2>&1 || rc=$?
    { [ "$rc" -eq 0 ] && ! grep -Eq '^(heightmap|waves|ground)\.bmp: ' "$WORK/check.out"; } ||
        e2e_fail "orvanel-import --check on the installed sample: exit $rc, $(head -c 400 "$WORK/check.out")"
    cp -r "$WORK/sample" "$WORK/bad"
    truncate -s 1000 "$WORK/bad/heightmap.bmp"
    rc=0
    "$checker" --check "$WORK/bad" >"$WORK/check.out" 2>&1 || rc=$?
    { [ "$rc" -eq 1 ] && grep -q '^heightmap\.bmp: ' "$WORK/check.out" &&
        ! grep -Eq '^(waves|ground)\.bmp: ' "$WORK/check.out"; } ||
        e2e_fail "orvanel-import --check on a cut heightmap.bmp: exit $rc, $(head -c 400 "$WORK/check.out")"
    e2e_note "the installed checker passes the sample and names a cut heightmap.bmp"
}

# the program $1, run in sample folder $2 under a private X server: the
# banner, its window, a frame of the island, and it keeps drawing
install_run_sample()
{
    ORVANEL=$1
    [ -n "$XVFB_PID" ] || e2e_xvfb
    e2e_launch "$2"
    e2e_expect_banner
    e2e_expect_window_geometry
    e2e_expect_colour "$WORK/first.png" 640x60+0+0 "sky at the top" 'B >= 230 && B >= R + 60'
    e2e_expect_colour "$WORK/first.png" 640x25+0+250 "island below the horizon" 'G >= R + 40 && G >= B + 40'
    e2e_expect_running 3
    e2e_stop_program
    e2e_expect_banner
    e2e_note "$1 runs in $2"
}
