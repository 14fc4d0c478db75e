#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test_import_names.sh -- orvanel-import --place, --center as people write it and --track, the real program against stand-ins on 127.0.0.1: what it prints, its exit status, the files.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" "$2"
e2e_importer "${@:3}"

# start server $1 (tile_server.py or search_server.py) with its arguments; its pid in $SERVER, port in $PORT
serve()
{
    local script=$1
    shift
    e2e_serve "$script" "$(basename "$script" .py)" "$@"
    SERVER=$E2E_SERVED
    PORT=$E2E_PORT
}

serve tile_server.py --root "$WORK/tiles"
source_arg="glo30=http://127.0.0.1:$PORT/glo30/"
serve search_server.py --log "$WORK/asked"
search=$SERVER
export ORVANEL_GEOCODER="http://127.0.0.1:$PORT/"

# a name, the service from the environment: what was found on stdout, progress only on stderr, the credit
"$IMPORTER" --place Eiger --source "$source_arg" "$WORK/eiger" >"$WORK/eiger.out" 2>"$WORK/eiger.err" ||
    e2e_fail "orvanel-import --place Eiger failed: $(cat "$WORK/eiger.err")"
! grep -qvE '^orvanel-import: (finding tiles|opening tiles|cutting) ([0-9]+\.\.\.)*100 %$' "$WORK/eiger.err" ||
    e2e_fail "orvanel-import --place wrote more than its progress to stderr: $(cat "$WORK/eiger.err")"
for want in "found      Eiger, Grindelwald" "taken: --center 46.5775,8.0053" "or         --center 46.5501,7.9801" \
    "search     asked $ORVANEL_GEOCODER" "place      46.5775 N, 8.0053 E, a 20 km square" \
    "© OpenStreetMap contributors (ODbL 1.0)"; do
    grep -qF -- "$want" "$WORK/eiger.out" || e2e_fail "the output lacks \"$want\": $(cat "$WORK/eiger.out")"
done
grep -qF "Credit: © OpenStreetMap contributors (ODbL 1.0)" "$WORK/eiger/CREDIT.txt" ||
    e2e_fail "CREDIT.txt lacks the names' credit: $(cat "$WORK/eiger/CREDIT.txt")"
{ [ "$(wc -l <"$WORK/asked")" -eq 1 ] &&
    grep -qP '^GET\t/search\?q=Eiger&format=jsonv2&limit=5\torvanel-import/0\.1\.0 \(\+' "$WORK/asked"; } ||
    e2e_fail "the service did not see one request naming the program: $(cat "$WORK/asked")"
"$IMPORTER" --check "$WORK/eiger" >/dev/null || e2e_fail "--check rejects the named place"
e2e_note "--place Eiger: the first result cut, one request naming the program, the names credited"

# the same name again asks nothing, with the service gone; the first result's --center gives the same heights
e2e_end "$search"
"$IMPORTER" --place Eiger --source "$source_arg" "$WORK/again" >"$WORK/again.out" 2>&1 ||
    e2e_fail "the same name again needed the service: $(cat "$WORK/again.out")"
grep -qF "nothing asked: the answer was kept by an earlier search" "$WORK/again.out" ||
    e2e_fail "the second --place does not say it asked nothing: $(cat "$WORK/again.out")"
"$IMPORTER" --center "46°34'39\"N 8°0'19.08\"E" --source "$source_arg" "$WORK/dms" >/dev/null 2>&1 ||
    e2e_fail "--center in degrees, minutes and seconds failed"
{ cmp -s "$WORK/eiger/heightmap.bmp" "$WORK/again/heightmap.bmp" &&
    cmp -s "$WORK/eiger/heightmap.bmp" "$WORK/dms/heightmap.bmp"; } ||
    e2e_fail "the name's heights differ from its kept answer's or from --center at the same point"
e2e_note "the same name again asks nothing; --center 46°34'39\"N 8°0'19.08\"E gives the same heights"

# failures: one line each; a refused position is a usage error (2), a failing service 1; the folder as it was
serve search_server.py --fail 429
blocked="http://127.0.0.1:$PORT/"
serve search_server.py
sums=$(md5sum "$WORK/eiger"/*)
check_failure()
{
    local want_rc=$1 want=$2 rc=0
    shift 2
    "$IMPORTER" "$@" "$WORK/eiger" >"$WORK/fail.out" 2>"$WORK/fail.err" || rc=$?
    [ "$rc" -eq "$want_rc" ] || e2e_fail "$* exited with $rc, not $want_rc: $(cat "$WORK/fail.err")"
    head -n 1 "$WORK/fail.err" | grep -qF -- "$want" || e2e_fail "$* did not say \"$want\": $(cat "$WORK/fail.err")"
    [ "$want_rc" -eq 2 ] || [ "$(wc -l <"$WORK/fail.err")" -eq 1 ] || e2e_fail "$* said more than one line: $(cat "$WORK/fail.err")"
    [ "$(md5sum "$WORK/eiger"/*)" = "$sums" ] || e2e_fail "$* changed the folder"
}
check_failure 1 "refused (HTTP 429 Too Many Requests)" --place Matterhorn --geocoder "$blocked"
check_failure 1 "no place named 'Nowhere' found by http://127.0.0.1:$PORT/x/" --place Nowhere \
    --geocoder "http://127.0.0.1:$PORT/x" --config GDAL_HTTP_TIMEOUT 5
check_failure 2 "orvanel-import: --center takes LAT,LON: '46 33 7' is not a position: 3 numbers" --center "46 33 7"
check_failure 2 "two latitudes" --center "46.55N 7.98S"
e2e_note "a refused request and no result are one line and exit status 1, an ambiguous position 2, the folder kept"

# a GPS track: the square round it, track.txt in order inside the grid, --check content
cat >"$WORK/walk.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="orvanel tests" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>a walk</name><trkseg>
    <trkpt lat="46.545" lon="7.970"/><trkpt lat="46.550" lon="7.978"/><trkpt lat="46.556" lon="7.985"/>
    <trkpt lat="46.560" lon="7.992"/><trkpt lat="46.558" lon="8.001"/>
  </trkseg></trk>
</gpx>
GPX
"$IMPORTER" --track "$WORK/walk.gpx" --source "$source_arg" "$WORK/walk" >"$WORK/walk.out" 2>"$WORK/walk.err" ||
    e2e_fail "orvanel-import --track failed: $(cat "$WORK/walk.err")"
grep -qF "track      walk.gpx, 5 points, in a 3 km square round" "$WORK/walk.out" ||
    e2e_fail "the output does not name the track and its square: $(cat "$WORK/walk.out")"
awk '!/^#/ { n++; if ($1 < 0 || $1 > 256 || $2 < 0 || $2 > 256) bad++; if (n > 1 && $2 <= z) back++; z = $2 }
     END { exit !(n == 5 && !bad && !back) }' "$WORK/walk/track.txt" ||
    e2e_fail "track.txt does not hold the 5 points, in the grid, walked east: $(cat "$WORK/walk/track.txt")"
"$IMPORTER" --check "$WORK/walk" >/dev/null || e2e_fail "--check rejects the track's folder"
e2e_note "--track: a 3 km square round the walk, its 5 points in track.txt in the grid, in order"
