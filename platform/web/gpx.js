// SPDX-License-Identifier: MIT
// gpx.js -- a GPS track dropped on the page: its points read from the GPX file, the square that holds them and its track.txt.
//
// A GPX file holds track points (trkpt), route points (rtept) or both:
// the track's are taken, else the route's, as the importer takes them.
// The square and the grid are the program's (feature_bridge.cpp), the
// same as orvanel-import --track's.

// The points of a GPX file's text: {points: [{lat, lon}], kind: 'track'
// or 'route', name}; an Error in words when it holds none.
export function readGpx(text, fileName) {
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length || doc.documentElement.localName !== 'gpx')
    throw new Error('The file ' + fileName + ' is not a GPX file (its text is not a <gpx> document).');
  const pick = (tag) => Array.from(doc.getElementsByTagNameNS('*', tag)).map((point) => ({
    lat: Number.parseFloat(point.getAttribute('lat')),
    lon: Number.parseFloat(point.getAttribute('lon')),
  })).filter((p) => Number.isFinite(p.lat) && Number.isFinite(p.lon) && Math.abs(p.lat) <= 90 && Math.abs(p.lon) <= 180);
  let points = pick('trkpt'), kind = 'track';
  if (!points.length) {
    points = pick('rtept');
    kind = 'route';
  }
  if (!points.length)
    throw new Error('The file ' + fileName + ' holds no track points and no route points: there is nothing to fly over.');
  return {points: points, kind: kind, name: nameOf(doc, kind === 'track' ? 'trk' : 'rte') || fileName};
}

// the name of the first track (trk) or route (rte) of a GPX document, or ''
function nameOf(doc, tag) {
  const holder = doc.getElementsByTagNameNS('*', tag)[0];
  const named = holder && Array.from(holder.children).find((child) => child.localName === 'name');
  return named ? named.textContent.trim() : '';
}

// The square that holds a track (read by readGpx) and its track.txt, by
// the program's own code (the importer's --track): {where, size, text};
// an Error in words when no place holds it.  calls: the program's wrappers (calls.js).
export function planTrack(track, calls) {
  calls.web_track_clear();
  for (const p of track.points) calls.web_track_add(p.lat, p.lon);
  const plan = calls.web_track_square(track.name);
  if (plan.problem) throw new Error('The ' + track.kind + ' of ' + track.name + ' cannot be flown: ' + plan.problem + '.');
  return plan;
}
