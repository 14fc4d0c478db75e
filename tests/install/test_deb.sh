# SPDX-License-Identifier: MIT
# test_deb.sh -- cpack -G DEB makes a package with the right name, version, contents and library dependencies, whose program runs unpacked.
source "$(dirname "$0")/lib.sh"
install_start "$@"

# ---- build it ----
rm -f "$BUILD"/orvanel_*.deb
(cd "$BUILD" && cpack -G DEB) >"$WORK/cpack.log" 2>&1 || e2e_fail "cpack -G DEB failed: $(tail -c 600 "$WORK/cpack.log")"
debs=("$BUILD"/orvanel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || e2e_fail "cpack made no single orvanel_*.deb in $BUILD: ${debs[*]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "orvanel_${VERSION}-1_${arch}.deb" ] || e2e_fail "unexpected package file name $(basename "$deb")"

# ---- control fields ----
field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package orvanel" "Version ${VERSION}-1" "Architecture $arch" "Section games"; do
    read -r name value <<<"$expected"
    [ "$(field "$name")" = "$value" ] || e2e_fail "$name is \"$(field "$name")\", expected \"$value\""
done
for name in Maintainer Description; do
    [ -n "$(field "$name")" ] || e2e_fail "the package has no $name"
done
depends=$(field Depends)
e2e_note "Depends: $depends"
# the package names Depends mentions, alternatives included, one a line
tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}' >"$WORK/depends.names"

# ---- contents: the same files as an install, owned by root ----
dpkg-deb -c "$deb" >"$WORK/contents" || e2e_fail "dpkg-deb cannot list $deb"
if awk '$2 != "root/root"' "$WORK/contents" | grep -q .; then
    e2e_fail "entries not owned by root: $(awk '$2 != "root/root"' "$WORK/contents" | head -n 3)"
fi
if awk '$6 ~ /^\.\/usr\/bin\/./ && $1 != "-rwxr-xr-x"' "$WORK/contents" | grep -q .; then
    e2e_fail "a program without mode 755: $(awk '$6 ~ /^\.\/usr\/bin\/./' "$WORK/contents")"
fi
root="$WORK/root"
dpkg -x "$deb" "$root" || e2e_fail "dpkg -x $deb failed"
install_check_tree "$root/usr"

# ---- every library a program links comes from a package it depends on ----
# the package holding library file $1 (dpkg knows /lib and /usr/lib apart)
owner_of()
{
    local path
    for path in "$1" "$(realpath "$1")" "${1#/usr}" "/usr$1"; do
        dpkg -S "$path" 2>/dev/null | awk -F: 'NR == 1 {print $1}' | grep . && return 0
    done
    return 1
}
for bin in "$root"/usr/bin/*; do
    ldd "$bin" >"$WORK/ldd.out" 2>&1 || e2e_fail "ldd $bin: $(head -c 400 "$WORK/ldd.out")"
    for lib in $(objdump -p "$bin" | awk '$1 == "NEEDED" {print $2}'); do
        path=$(awk -v lib="$lib" '$1 == lib && $2 == "=>" {print $3}' "$WORK/ldd.out")
        [ -n "$path" ] && [ -e "$path" ] || e2e_fail "$(basename "$bin") needs $lib, which is not found"
        pkg=$(owner_of "$path") || e2e_fail "no package holds $path ($lib of $(basename "$bin"))"
        grep -qxF "$pkg" "$WORK/depends.names" ||
            e2e_fail "$(basename "$bin") needs $lib from $pkg, which Depends does not name: $depends"
    done
done
for pkg in libglut libglu libc6; do
    grep -q "^$pkg" "$WORK/depends.names" || e2e_fail "Depends names no $pkg: $depends"
done
e2e_note "Depends covers every library the programs link"

# apt can resolve the dependencies here (the program runs here, so they are installed)
apt-get install --simulate --no-install-recommends "$deb" >"$WORK/apt.log" 2>&1 ||
    e2e_fail "apt cannot install the package: $(tail -c 600 "$WORK/apt.log")"
grep -q '^Inst orvanel ' "$WORK/apt.log" || e2e_fail "apt would not install orvanel: $(tail -c 600 "$WORK/apt.log")"
e2e_note "apt would install it"

# ---- the unpacked program ----
install_check_checker "$root/usr"
install_run_sample "$root/usr/bin/orvanel" "$root/usr/share/orvanel/sample"
