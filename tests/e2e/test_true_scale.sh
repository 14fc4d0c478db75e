#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_true_scale.sh -- the real program on a folder with place.txt: at the bytes' own scale the sample's picture, a bad one ignored, --exaggeration and no sea seen.
source "$(dirname "$0")/lib.sh"
e2e_start "$@"

# the place file of the sample at the bytes' own scale: 3.90625 m a step over
# 78.125 m a unit is the 0.05 units of a step, the sea at 4.9 steps
place_text()
{
    printf '# place.txt -- the sample island at its bytes'"'"' own scale\n'
    printf 'height_base_m = 0\nheight_step_m = 3.90625\nsea_level_m = %s\n' "$1"
    printf 'metres_per_unit_x = %s\nmetres_per_unit_z = 78.125\n' "$2"
}

# the first settled picture of the program in folder $1 into $2, and the program ended
picture_of()
{
    e2e_launch "$1"
    cp "$E2E_LOGS/first.png" "$2"
    e2e_stop_program || e2e_fail "the program did not end on SIGTERM in $1"
}

e2e_make_data "$WORK/plain"
picture_of "$WORK/plain" "$WORK/plain.png"

# a place file taken as absent: the very picture
e2e_make_data "$WORK/bad"
place_text 19.140625 0 >"$WORK/bad/place.txt"
picture_of "$WORK/bad" "$WORK/bad.png"
e2e_diff "$WORK/plain.png" "$WORK/bad.png"
[ "$DIFF" -eq 0 ] || e2e_fail "a place file with 0 metres a unit changed $DIFF pixels ($WORK/bad.png)"
e2e_note "a place file with 0 metres a unit is ignored: the sample's picture"

# at the bytes' own scale the scaled heights draw the sample's picture, within the shore's
# float conditioning (the sea floor's corners at 0 where the bytes leave one of them at 1)
e2e_make_data "$WORK/same"
place_text 19.140625 78.125 >"$WORK/same/place.txt"
picture_of "$WORK/same" "$WORK/same.png"
e2e_diff "$WORK/plain.png" "$WORK/same.png"
[ "$DIFF" -le 1000 ] || e2e_fail "the sample's own scale drawn from place.txt differs in $DIFF pixels ($WORK/same.png)"
e2e_note "the sample at its own scale through place.txt: $DIFF of 307,200 pixels differ"

# three times as tall: the peaks rise into the sky's rows
cat >"$WORK/orvanel-x3" <<SCRIPT
#!/usr/bin/env bash
exec "$ORVANEL" --exaggeration 3 "\$@"
SCRIPT
chmod +x "$WORK/orvanel-x3"
ORVANEL_ONE=$ORVANEL
ORVANEL=$WORK/orvanel-x3
picture_of "$WORK/same" "$WORK/x3.png"
ORVANEL=$ORVANEL_ONE
e2e_count "$WORK/plain.png" 640x120+0+60 'b - g > 0.2'
sky_before=$COUNT
e2e_count "$WORK/x3.png" 640x120+0+60 'b - g > 0.2'
((COUNT < sky_before - 5000)) || e2e_fail "--exaggeration 3 left $COUNT sky pixels in rows 60..179 (of $sky_before): the peaks did not rise ($WORK/x3.png)"
e2e_note "--exaggeration 3: sky pixels in rows 60..179 fall from $sky_before to $COUNT"

# no sea: the start pose's foreground is the sea floor itself, without the blended water
e2e_make_data "$WORK/dry"
place_text none 78.125 >"$WORK/dry/place.txt"
picture_of "$WORK/dry" "$WORK/dry.png"
e2e_mean "$WORK/plain.png" 640x60+0+420
wet_blue=$B
e2e_mean "$WORK/dry.png" 640x60+0+420
((B < wet_blue - 20)) || e2e_fail "with no sea the foreground stays as blue ($B against $wet_blue with water, $WORK/dry.png)"
e2e_note "no sea: the foreground's blue falls from $wet_blue to $B without the water"
