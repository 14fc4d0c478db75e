#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_resources.sh -- each .exe of the zip carries the island icon, version information and a manifest, as Explorer and Windows read them from its PE resource table.
source "$(dirname "$0")/lib.sh"
win_start "$@"
e2e_need python3 identify

copyright=$(grep -m 1 '^Copyright ' "$SOURCE/LICENSE")
# program and the description its Details tab shows
for expected in "orvanel:Orvanel terrain fly-over" "orvanel-check:Orvanel folder check"; do
    program=${expected%%:*} description=${expected#*:}
    exe=$UNPACKED/$program.exe out=$WORK/$program
    python3 "$SOURCE/tests/windows/pe_resources.py" "$exe" "$out" >"$WORK/$program.log" 2>&1 ||
        e2e_fail "$program.exe: $(cat "$WORK/$program.log")"

    # ---- version information: what the Details tab shows ----
    for pair in "FileDescription=$description" "FileVersion=$VERSION" "ProductName=Orvanel" "ProductVersion=$VERSION" \
                "OriginalFilename=$program.exe" "InternalName=$program" "LegalCopyright=$copyright" \
                "FixedFileVersion=$VERSION.0" "Translation=0409 1200"; do
        got=$(sed -n "s/^${pair%%=*}: //p" "$out/details.txt")
        [ "$got" = "${pair#*=}" ] || e2e_fail "$program.exe: ${pair%%=*} is \"$got\", expected \"${pair#*=}\""
    done
    e2e_note "$program.exe: $(sed -n 's/^FileDescription: //p' "$out/details.txt"), version $(sed -n 's/^FileVersion: //p' "$out/details.txt"), $(sed -n 's/^LegalCopyright: //p' "$out/details.txt")"

    # ---- the icon: the ICO make_icon drew, every size Explorer picks from, north up ----
    cmp -s "$out/icon.ico" "$BUILD/target/icon/orvanel.ico" || e2e_fail "$program.exe's icon is not the ICO make_icon drew"
    sizes=$(identify -format '%w ' "$out/icon.ico")
    sizes=${sizes% }
    for size in 16 24 32 48 64 256; do
        [[ " $sizes " == *" $size "* ]] || e2e_fail "$program.exe's icon has no $size x $size image (it has: $sizes)"
    done
    python3 "$SOURCE/tests/e2e/icon_faces_north.py" "$out/icon.ico" "$UNPACKED/heightmap.bmp" >"$WORK/north.log" 2>&1 ||
        e2e_fail "$program.exe: $(cat "$WORK/north.log")"
    e2e_note "$program.exe: icon of $sizes pixels; $(cat "$WORK/north.log")"

    # ---- the manifest: its identity, the user's own rights, the systems it was made for, DPI aware ----
    for pair in "version=$VERSION.0" "processorArchitecture=amd64" "requestedExecutionLevel=asInvoker" \
                "supportedOS={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" "supportedOS={35138b9a-5d96-4fbd-8e2d-a2440225f93a}" \
                "dpiAware=true/pm" "dpiAwareness=PerMonitorV2, PerMonitor"; do
        grep -qxF "${pair%%=*}: ${pair#*=}" "$out/manifest.txt" ||
            e2e_fail "$program.exe's manifest lacks ${pair%%=*} ${pair#*=}: $(tr '\n' ';' <"$out/manifest.txt")"
    done
    e2e_note "$program.exe: manifest $(tr '\n' ';' <"$out/manifest.txt" | sed 's/;$//')"
done
