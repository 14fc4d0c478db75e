#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_contents.sh -- the Windows zip holds one folder with what README-windows.txt and the build guide list, the sample as Linux writes it, and an .exe that imports only Windows' own DLLs.
source "$(dirname "$0")/lib.sh"
win_start "$@"

# ---- one folder, holding exactly what README-windows.txt lists ----
(cd "$WORK/zip" && find . -mindepth 1 -maxdepth 1 -printf '%P\n') >"$WORK/top.list"
[ "$(cat "$WORK/top.list")" = "orvanel-$VERSION-win64" ] ||
    e2e_fail "the zip does not hold the one folder orvanel-$VERSION-win64: $(tr '\n' ' ' <"$WORK/top.list")"
(cd "$UNPACKED" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort) >"$WORK/zip.list"
# the "Files" section: "  name   what it is", up to the end
tr -d '\r' <"$UNPACKED/README-windows.txt" | awk '/^Files$/ {on = 1; next} on && /^  [^ ]/ {print $1}' |
    LC_ALL=C sort >"$WORK/listed.list"
diff "$WORK/listed.list" "$WORK/zip.list" >"$WORK/list.diff" ||
    e2e_fail "the zip does not hold what README-windows.txt lists (listed < > in the zip): $(head -c 600 "$WORK/list.diff")"
# the build guide's section on the zip names the same files
# shellcheck disable=SC2016  # Markdown's backquotes, literally
awk '/^## The Windows zip/ {on = 1; next} /^## / {on = 0} on && /^\| `[^`]*` \|/' "$SOURCE/docs/building.md" |
    sed 's/^| `\([^`]*\)`.*/\1/' | LC_ALL=C sort >"$WORK/guide.list"
diff "$WORK/guide.list" "$WORK/zip.list" >"$WORK/guide.diff" ||
    e2e_fail "the zip does not hold what docs/building.md's section on it lists (listed < > in the zip): $(head -c 600 "$WORK/guide.diff")"
e2e_note "the zip holds orvanel-$VERSION-win64/ with $(wc -l <"$WORK/zip.list") files, as README-windows.txt and docs/building.md list"

# ---- the files themselves ----
for f in heightmap.bmp waves.bmp ground.bmp; do
    cmp -s "$UNPACKED/$f" "$WORK/sample/$f" || e2e_fail "$f in the zip is not what the Linux make_sample_data writes"
done
cmp -s "$UNPACKED/README.md" "$SOURCE/README.md" || e2e_fail "README.md in the zip differs from the source's"
cmp -s "$UNPACKED/LICENSE" "$SOURCE/LICENSE" || e2e_fail "LICENSE in the zip differs from the source's"
# README-windows.txt: the source's text with Windows line ends on every line
tr -d '\r' <"$UNPACKED/README-windows.txt" | cmp -s - "$SOURCE/platform/windows/README-windows.txt" ||
    e2e_fail "README-windows.txt in the zip is not the source's text"
lines=$(wc -l <"$UNPACKED/README-windows.txt")
crlf=$(grep -c $'\r$' "$UNPACKED/README-windows.txt")
((lines > 0 && crlf == lines)) || e2e_fail "README-windows.txt has $crlf CRLF line ends in $lines lines"
e2e_note "the sample bitmaps equal the Linux generator's; README.md, LICENSE and README-windows.txt (CRLF) are the source's"

# ---- the program: a 64-bit console program importing only Windows' own DLLs ----
exe=$UNPACKED/orvanel.exe
objdump -p "$exe" >"$WORK/exe.headers" 2>&1 || e2e_fail "objdump cannot read orvanel.exe: $(head -c 400 "$WORK/exe.headers")"
grep -q '^Magic[[:space:]]*020b' "$WORK/exe.headers" || e2e_fail "orvanel.exe is not a 64-bit (PE32+) program"
# console: a double-click opens the console with the controls beside the window
grep -q '^Subsystem.*(Windows CUI)' "$WORK/exe.headers" ||
    e2e_fail "orvanel.exe is not a console program: $(grep '^Subsystem' "$WORK/exe.headers")"
awk '/DLL Name:/ {print tolower($3)}' "$WORK/exe.headers" | LC_ALL=C sort >"$WORK/dlls.list"
[ -s "$WORK/dlls.list" ] || e2e_fail "objdump shows no imported DLL for orvanel.exe"
# Windows' own: the kernel, windows and drawing, GL and GLU, the multimedia timer, the C runtime
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll opengl32.dll glu32.dll winmm.dll msvcrt.dll "
while read -r dll; do
    [[ "$system_dlls" == *" $dll "* ]] || e2e_fail "orvanel.exe imports $dll, which is not one of Windows' own DLLs"
done <"$WORK/dlls.list"
e2e_note "orvanel.exe imports only $(tr '\n' ' ' <"$WORK/dlls.list")"
