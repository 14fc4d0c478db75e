#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install_deps.sh -- install the Debian packages one set needs, if missing: "run" (default) to build and run, "web" for the web folder too, "windows" to cross-build the Windows zip, "test" to test too.
set -euo pipefail

usage() { echo "usage: bash tools/install_deps.sh [run|web|windows|test]" >&2; exit 2; }
[ $# -le 1 ] || usage
set_name=${1:-run}

# building and running: compiler, CMake, GL/GLU/GLUT and GDAL (for the importer), Mesa's drivers,
# giflib (the films of --record); file, which cpack's library dependency search runs
packages=(
  build-essential cmake pkg-config
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri
  libgif-dev
  libgdal-dev ca-certificates  # HTTPS for --center: a minimal Debian has no certificates
  file dpkg-dev
)
# the Windows zip: the MinGW-w64 cross compiler (the run set's dpkg-dev unpacks freeglut's source package)
windows_packages=(mingw-w64)
case "$set_name" in
  run) ;;
  # the web folder: Emscripten (its GL emulation and GLUT come with it)
  web) packages+=(emscripten) ;;
  windows) packages+=("${windows_packages[@]}") ;;
  # the tests: unit tests and benchmarks, the X server and input tools of the
  # end-to-end tests, screenshots, GL tracing, the fuzzer, GDAL's command-line tools;
  # the Windows build and Wine to run it; the web build, the browser that runs it
  # and its DevTools client, gdb to read the native camera
  test)
    packages+=(
      libgtest-dev libbenchmark-dev
      xvfb xauth x11-utils xdotool imagemagick apitrace
      libx11-dev  # Xlib, for the end-to-end tests' window-closing helper
      clang libclang-rt-14-dev
      gdal-bin
      strace  # the importer's kill and fault-injection tests
      "${windows_packages[@]}" wine wine64
      emscripten chromium python3-websocket gdb
      npm  # axe-core for the web test, from the npm registry (nodejs comes with emscripten)
      lintian
      shellcheck  # every script of the tree, in the lint test
      groff-base  # sets the manual pages, whose synopses the package test compares with --help
      ffmpeg  # --record OUT.mp4 runs it; ffprobe reads the film back
    ) ;;
  *) usage ;;
esac

missing=()
for p in "${packages[@]}"; do
  [ "$p" = npm ] && command -v npm >/dev/null && continue  # a nodejs of its own may bring npm with it
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# root installs; anyone else through sudo, or is told in one line what root must run
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install_deps.sh: installing needs root; as root run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "installing: ${missing[*]} (with what they need; this takes a while)"
echo "updating the package lists..."
$sudo apt-get update -q
# apt's own progress stays visible: a fresh machine fetches a few hundred MB here
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
