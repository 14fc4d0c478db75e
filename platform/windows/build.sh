#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build.sh -- the Windows x86-64 zip of the program, cross-built here with MinGW-w64 against a static freeglut.
#
# Usage: bash platform/windows/build.sh
# Writes build-windows/orvanel-<version>-win64.zip: one folder holding
# orvanel.exe (no DLL beside it), the sample bitmaps, the READMEs and the
# licence.  Everything lives in the build folder:
#   apt/       a private apt configuration with Debian's source index, so
#              the machine's own apt sources stay as they are
#   freeglut/  Debian's freeglut source package, built static for Windows
#              and installed in freeglut/prefix (kept: a second run reuses it)
#   host/      make_sample_data for this machine, which writes the sample
#   target/    the cross build of the program and its zip
#   ORVANEL_WINDOWS_BUILD_DIR  the build folder (default build-windows)
#   ORVANEL_SKIP_DEPS          1: do not look for missing Debian packages
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD

if [ "${ORVANEL_SKIP_DEPS:-0}" != 1 ]; then
    bash tools/install_deps.sh windows
fi
command -v x86_64-w64-mingw32-g++-win32 >/dev/null ||
    { echo "windows/build.sh: no MinGW-w64 cross compiler, x86_64-w64-mingw32-g++-win32 (Debian: apt install mingw-w64)" >&2; exit 1; }
build=${ORVANEL_WINDOWS_BUILD_DIR:-build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
toolchain=$source/platform/windows/mingw-w64-x86_64.cmake
jobs=$(nproc)
((jobs > 4)) && jobs=4

say() { echo "windows/build.sh: $*"; }

# apt-get with the private configuration in $build/apt; the machine's keys,
# its status and its own sources are only read
private_apt()
{
    local apt=$build/apt
    apt-get -q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
        -o Dir::Etc::Preferences="$apt/preferences" -o Dir::Etc::PreferencesParts="$apt/preferences.d" \
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" \
        -o APT::Sandbox::User="$(id -un)" "$@"
}

# the machine's Debian mirror and release, as "URI SUITE" (Debian's main archive if none is found)
debian_mirror()
{
    local codename mirror
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    # shellcheck disable=SC2016  # apt's own $(FIELD) placeholders
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' 2>/dev/null |
        awk -v suite="$codename" '$2 == suite && $3 == "main" {print $1; exit}')
    echo "${mirror:-http://deb.debian.org/debian/} $codename"
}

# the folder of the unpacked freeglut source package, if there is one
unpacked_freeglut()
{
    [ -d "$build/freeglut/src" ] && find "$build/freeglut/src" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' | head -n 1
    return 0
}

# Debian's freeglut source package, unpacked in $build/freeglut/src; FREEGLUT_SRC is its folder
fetch_freeglut()
{
    local apt=$build/apt dir=$build/freeglut/src
    FREEGLUT_SRC=$(unpacked_freeglut)
    [ -n "$FREEGLUT_SRC" ] && return 0
    mkdir -p "$apt"/{lists/partial,cache/archives/partial,sources.list.d,preferences.d} "$dir"
    read -r uri suite < <(debian_mirror)
    echo "deb-src $uri $suite main" >"$apt/sources.list"
    say "fetching Debian's freeglut source package ($uri $suite)"
    private_apt update >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; exit 1; }
    (cd "$dir" && private_apt source freeglut) >"$apt/source.log" 2>&1 || { cat "$apt/source.log" >&2; exit 1; }
    FREEGLUT_SRC=$(unpacked_freeglut)
    [ -n "$FREEGLUT_SRC" ] || { echo "windows/build.sh: apt-get source freeglut unpacked nothing" >&2; exit 1; }
}

# freeglut for Windows, static, as "glut" (GL/glut.h, libglut.a), in $build/freeglut/prefix
build_freeglut()
{
    local prefix=$build/freeglut/prefix stamp=$build/freeglut/prefix/.built
    if [ -f "$stamp" ]; then
        say "freeglut: $(cat "$stamp") (kept from an earlier run)"
        return 0
    fi
    fetch_freeglut
    say "building $(basename "$FREEGLUT_SRC") for Windows (static)"
    rm -rf "$build/freeglut/build" "$prefix"
    cmake -S "$FREEGLUT_SRC" -B "$build/freeglut/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_REPLACE_GLUT=ON \
        -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_GLES=OFF >"$build/freeglut/configure.log" 2>&1 ||
        { cat "$build/freeglut/configure.log" >&2; exit 1; }
    cmake --build "$build/freeglut/build" -j "$jobs" >"$build/freeglut/build.log" 2>&1 ||
        { tail -n 40 "$build/freeglut/build.log" >&2; exit 1; }
    cmake --install "$build/freeglut/build" >/dev/null
    if [ ! -f "$prefix/include/GL/glut.h" ] || [ ! -f "$prefix/lib/libglut.a" ]; then
        echo "windows/build.sh: the freeglut install lacks GL/glut.h or libglut.a" >&2
        exit 1
    fi
    basename "$FREEGLUT_SRC" >"$stamp"
}

# make_sample_data for this machine: the cross build writes its sample with it
build_host_generator()
{
    say "building make_sample_data for this machine"
    cmake -S "$source" -B "$build/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF -DORVANEL_IMPORTER=OFF >/dev/null
    cmake --build "$build/host" -j "$jobs" --target make_sample_data >/dev/null
}

# the program for Windows and its zip
build_target()
{
    say "cross-building orvanel.exe"
    cmake -S "$source" -B "$build/target" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_FIND_ROOT_PATH="$build/freeglut/prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF -DORVANEL_IMPORTER=OFF \
        -DORVANEL_SAMPLE_GENERATOR="$build/host/make_sample_data" >/dev/null
    cmake --build "$build/target" -j "$jobs"
    rm -f "$build/target"/orvanel-*-win64.zip
    (cd "$build/target" && cpack -G ZIP) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
    local zip
    zip=$(find "$build/target" -maxdepth 1 -name 'orvanel-*-win64.zip' | head -n 1)
    [ -n "$zip" ] || { echo "windows/build.sh: cpack made no zip" >&2; exit 1; }
    rm -f "$build"/orvanel-*-win64.zip
    mv "$zip" "$build/"
    say "wrote $build/$(basename "$zip") ($(stat -c %s "$build/$(basename "$zip")") bytes)"
}

build_freeglut
build_host_generator
build_target
