#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_deb.sh -- cpack -G DEB makes the packages orvanel and orvanel-import: names, fields, contents, library dependencies, lintian, and programs that run unpacked.
source "$(dirname "$0")/lib.sh"
install_start "$@"
e2e_need lintian dpkg-deb
arch=$(dpkg --print-architecture)

# ---- build them ----
rm -f "$BUILD"/*.deb
(cd "$BUILD" && cpack -G DEB) >"$WORK/cpack.log" 2>&1 || e2e_fail "cpack -G DEB failed: $(tail -c 600 "$WORK/cpack.log")"
(cd "$BUILD" && ls -- *.deb) >"$WORK/debs" 2>/dev/null || true
printf '%s\n' "orvanel-import_${VERSION}-1_${arch}.deb" "orvanel_${VERSION}-1_${arch}.deb" | LC_ALL=C sort >"$WORK/debs.expected"
LC_ALL=C sort -o "$WORK/debs" "$WORK/debs"
cmp -s "$WORK/debs" "$WORK/debs.expected" || e2e_fail "cpack made $(tr '\n' ' ' <"$WORK/debs"), expected $(tr '\n' ' ' <"$WORK/debs.expected")"
deb_of() { echo "$BUILD/${1}_${VERSION}-1_${arch}.deb"; }
maintainer=$(sed -n 's/^ORVANEL_MAINTAINER:[A-Z]*=//p' "$BUILD/CMakeCache.txt")

# ---- control fields ----
# package section recommends: the fields that differ between the two
for expected in "orvanel graphics libgl1-mesa-dri" "orvanel-import science orvanel"; do
    read -r pkg section recommends <<<"$expected"
    deb=$(deb_of "$pkg")
    field() { dpkg-deb -f "$deb" "$1"; }
    for pair in "Package=$pkg" "Version=${VERSION}-1" "Architecture=$arch" "Section=$section" \
                "Recommends=$recommends" "Maintainer=$maintainer" "Source=orvanel"; do
        [ "$(field "${pair%%=*}")" = "${pair#*=}" ] || e2e_fail "$pkg: ${pair%%=*} is \"$(field "${pair%%=*}")\", expected \"${pair#*=}\""
    done
    [ -n "$(field Description)" ] || e2e_fail "$pkg has no Description"
    # the package names Depends mentions, alternatives included, one a line
    tr ',|' '\n' <<<"$(field Depends)" | awk 'NF {print $1}' >"$WORK/$pkg.depends"
    e2e_note "$pkg: Section $section, Recommends $recommends, Depends $(field Depends)"
done
! grep -q '^libgdal' "$WORK/orvanel.depends" || e2e_fail "the viewer's package depends on GDAL: $(cat "$WORK/orvanel.depends")"
grep -q '^libgdal' "$WORK/orvanel-import.depends" || e2e_fail "the importer's package does not depend on GDAL"

# ---- contents: owned by root; the two together are an install ----
root="$WORK/root"
for pkg in orvanel orvanel-import; do
    dpkg-deb -c "$(deb_of "$pkg")" >"$WORK/$pkg.contents" || e2e_fail "dpkg-deb cannot list the $pkg package"
    if awk '$2 != "root/root" || ($6 ~ /^\.\/usr\/bin\/./ && $1 != "-rwxr-xr-x")' "$WORK/$pkg.contents" | grep .; then
        e2e_fail "$pkg: entries not owned by root, or a program without mode 755 (above)"
    fi
    dpkg -x "$(deb_of "$pkg")" "$root" || e2e_fail "dpkg -x of the $pkg package failed"
done
{ grep -q '\./usr/bin/orvanel-import$' "$WORK/orvanel-import.contents" && ! grep -q '\./usr/bin/orvanel-import$' "$WORK/orvanel.contents"; } ||
    e2e_fail "the importer is not in orvanel-import alone"
{ grep -q '\./usr/bin/orvanel-check$' "$WORK/orvanel.contents" && ! grep -q '\./usr/bin/orvanel-check$' "$WORK/orvanel-import.contents"; } ||
    e2e_fail "the checker is not in the viewer's package alone"
install_check_tree "$root/usr"
install_check_hardening "$root/usr"

# ---- stripped programs; every library one links comes from a package its own depends on ----
# the package holding library file $1 (dpkg knows /lib and /usr/lib apart)
owner_of()
{
    local path
    for path in "$1" "$(realpath "$1")" "${1#/usr}" "/usr$1"; do
        dpkg -S "$path" 2>/dev/null | awk -F: 'NR == 1 {print $1}' | grep . && return 0
    done
    return 1
}
# program:package
for pair in orvanel:orvanel orvanel-check:orvanel orvanel-import:orvanel-import; do
    program=${pair%%:*} pkg=${pair#*:}
    bin="$root/usr/bin/$program"
    if objdump -h "$bin" | awk '{print $2}' | grep -E '^\.(debug_|symtab$|comment$)'; then
        e2e_fail "$program is not stripped: it keeps the sections above"
    fi
    ldd "$bin" >"$WORK/ldd.out" 2>&1 || e2e_fail "ldd $bin: $(head -c 400 "$WORK/ldd.out")"
    for lib in $(objdump -p "$bin" | awk '$1 == "NEEDED" {print $2}'); do
        path=$(awk -v lib="$lib" '$1 == lib && $2 == "=>" {print $3}' "$WORK/ldd.out")
        { [ -n "$path" ] && [ -e "$path" ]; } || e2e_fail "$program needs $lib, which is not found"
        owner=$(owner_of "$path") || e2e_fail "no package holds $path ($lib of $program)"
        grep -qxF "$owner" "$WORK/$pkg.depends" || e2e_fail "$program needs $lib from $owner, which the Depends of $pkg does not name"
    done
done
for lib in libglut libglu libc6; do
    grep -q "^$lib" "$WORK/orvanel.depends" || e2e_fail "orvanel's Depends names no $lib"
done
e2e_note "both programs are stripped and each package's Depends covers the libraries its program links"

# apt can resolve the dependencies here (the programs run here, so they are installed)
apt-get install --simulate --no-install-recommends "$(deb_of orvanel)" "$(deb_of orvanel-import)" >"$WORK/apt.log" 2>&1 ||
    e2e_fail "apt cannot install the packages: $(tail -c 600 "$WORK/apt.log")"
for pkg in orvanel orvanel-import; do
    grep -q "^Inst $pkg " "$WORK/apt.log" || e2e_fail "apt would not install $pkg: $(tail -c 600 "$WORK/apt.log")"
done
e2e_note "apt would install both"

# ---- lintian, pedantic and with informational tags: nothing that is an error or a warning ----
lintian -I --pedantic "$(deb_of orvanel)" "$(deb_of orvanel-import)" >"$WORK/lintian.log" 2>&1 ||
    e2e_fail "lintian failed: $(head -c 800 "$WORK/lintian.log")"
if grep -E '^[EW]: ' "$WORK/lintian.log"; then
    e2e_fail "lintian reports errors or warnings (above)"
fi
e2e_note "lintian: no error, no warning ($(grep -c '^[IPX]: ' "$WORK/lintian.log") other tags)"

# ---- the launcher: the installed program in the installed sample folder, with our icon ----
desktop="$root/usr/share/applications/orvanel.desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
{ [ "$(entry Exec)" = orvanel ] && [ -x "$root/usr/bin/$(entry Exec)" ]; } || e2e_fail "the launcher runs \"$(entry Exec)\""
{ [ "$(entry Path)" = /usr/share/orvanel/sample ] && [ -f "$root$(entry Path)/heightmap.bmp" ]; } ||
    e2e_fail "the launcher starts in \"$(entry Path)\", not the installed sample folder"
[ "$(identify -format '%m %wx%h' "$root/usr/share/icons/hicolor/128x128/apps/$(entry Icon).png")" = "PNG 128x128" ] ||
    e2e_fail "the launcher's icon \"$(entry Icon)\" is not a 128 x 128 PNG in the hicolor theme"
e2e_note "the launcher starts /usr/bin/orvanel in the sample folder, with a 128 x 128 icon"

# ---- the unpacked programs: --help, --version, usage errors, and every option of --help in the manual page ----
# program, arguments, exit status expected; --help and --version with no display: they open nothing
for expected in "orvanel --help 0" "orvanel -h 0" "orvanel --version 0" "orvanel no-such-folder 2" \
                "orvanel-check --help 0" "orvanel-check --version 0" "orvanel-check one two 2" \
                "orvanel-check --no-such-option 2" \
                "orvanel-import --help 0" "orvanel-import --version 0" "orvanel-import 2" "orvanel-import --no-such-option 2"; do
    read -r -a words <<<"$expected"
    pkg=${words[0]} want=${words[-1]} args=("${words[@]:1:${#words[@]}-2}")
    rc=0
    DISPLAY="" timeout "$E2E_WAIT" "$root/usr/bin/$pkg" "${args[@]}" >"$WORK/opt.out" 2>"$WORK/opt.err" || rc=$?
    [ "$rc" -eq "$want" ] || e2e_fail "$pkg ${args[*]} exited with $rc, expected $want: $(head -c 300 "$WORK/opt.err")"
    out=$(cat "$WORK/opt.err")
    [ "$want" -ne 0 ] || out=$(cat "$WORK/opt.out")
    case "${args[*]}" in
        # the importer names the GDAL it runs on after its own version
        --version) [[ "$out" = "$pkg $VERSION" || "$out" = "$pkg $VERSION ("* ]] || e2e_fail "$pkg --version printed \"$out\"" ;;
        *) grep -q "^usage: $pkg" <<<"$out" || e2e_fail "$pkg ${args[*]} printed no synopsis: $(head -c 300 <<<"$out")" ;;
    esac
done
# the text of a SYNOPSIS section or of the usage lines, one line each with its spaces made single
one_spaced() { sed 's/^ *//; s/  */ /g'; }
for pkg in orvanel orvanel-check orvanel-import; do
    "$root/usr/bin/$pkg" --help | grep -oE -- '(^|[ [|])--?[a-z][a-z-]*' | sed 's/^[ [|]//' | sort -u >"$WORK/options"
    zcat "$root/usr/share/man/man1/$pkg.1.gz" | sed 's/\\-/-/g' >"$WORK/$pkg.man"
    while read -r option; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$WORK/$pkg.man" || e2e_fail "$pkg --help names $option, its manual page does not"
    done <"$WORK/options"
    # the synopsis too, line by line as groff sets it (wide, unhyphenated, plain): an option the
    # manual's synopsis leaves out while its text names it is caught here
    # (a line of --help's synopsis that does not start with the program's name continues the one before)
    "$root/usr/bin/$pkg" --help |
        awk -v pkg="$pkg" '/^$/ {exit} {sub(/^usage: /, "")} $1 == pkg {if (line != "") print line; line = $0; next}
                           {line = line " " $0} END {if (line != "") print line}' | one_spaced >"$WORK/$pkg.help.synopsis"
    zcat "$root/usr/share/man/man1/$pkg.1.gz" | groff -man -Tascii -rLL=250n -rHY=0 -P-cbou 2>"$WORK/groff.log" |
        awk '/^SYNOPSIS/ {on = 1; next} /^[A-Z]/ {on = 0} on && NF' | one_spaced >"$WORK/$pkg.man.synopsis"
    [ -s "$WORK/$pkg.man.synopsis" ] || e2e_fail "groff set no SYNOPSIS of $pkg's manual page: $(head -c 300 "$WORK/groff.log")"
    diff "$WORK/$pkg.help.synopsis" "$WORK/$pkg.man.synopsis" >"$WORK/synopsis.diff" ||
        e2e_fail "the synopsis of $pkg --help and of its manual page differ (--help < > manual): $(cat "$WORK/synopsis.diff")"
done
e2e_note "--help and --version exit 0, usage errors 2, every option and the synopsis of --help are in the manual pages"

install_check_checker "$root/usr"
install_run_sample "$root/usr/bin/orvanel" "$root/usr/share/orvanel/sample"
