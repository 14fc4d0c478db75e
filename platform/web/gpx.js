// SPDX-License-Identifier: MIT
// gpx.js -- a GPS track dropped on the page: its points read, the square that holds them, the track in the square's grid (track.txt).
//
// A GPX file holds track points (trkpt), route points (rtept) or both:
// the track's are taken, else the route's.  The square is the one the
// importer's --track cuts: centred on the middle of the points' extent,
// its side the extent's longer one with a margin, rounded up to a whole
// kilometre and grown until every point lies inside it.

export const MARGIN = 0.1;           // share of the extent added on each side
export const MIN_SIDE = 1000;        // metres: the smallest place the page cuts
export const MAX_SIDE = 500000;      // metres: the largest
const METRES_PER_DEGREE = 111320;    // along a meridian, near enough to size a square
const LAST_VERTEX = 256;             // the grid's last row and column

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

// the points' longitudes unwrapped round the first, so that a track across the antimeridian stays whole
function unwrapped(points) {
  const first = points[0].lon;
  return points.map((p) => first + ((((p.lon - first) % 360) + 540) % 360) - 180);
}

// a longitude into -180 .. 180
function wrapped(lon) {
  return ((((lon + 180) % 360) + 360) % 360) - 180;
}

// Whether every point lies in the square of this centre and side, by the grid
// of the place cut: grid(lat, lon, centreLat, centreLon, side) = [row, col].
function holds(points, centre, side, grid) {
  return points.every((p) => grid(p.lat, p.lon, centre.lat, centre.lon, side).every((v) => v >= 0 && v <= LAST_VERTEX));
}

// The square that holds the points: {lat, lon, side} (side in metres); an Error in words when none is small enough.
export function squareOf(points, grid) {
  const lons = unwrapped(points);
  const south = Math.min(...points.map((p) => p.lat)), north = Math.max(...points.map((p) => p.lat));
  const west = Math.min(...lons), east = Math.max(...lons);
  const centre = {lat: (south + north) / 2, lon: wrapped((west + east) / 2)};
  const tall = (north - south) * METRES_PER_DEGREE;
  const wide = (east - west) * METRES_PER_DEGREE * Math.cos(centre.lat * Math.PI / 180);
  let side = Math.max(MIN_SIDE, Math.ceil(Math.max(tall, wide) * (1 + 2 * MARGIN) / 1000) * 1000);
  while (side <= MAX_SIDE && !holds(points, centre, side, grid)) side += 1000;
  if (side > MAX_SIDE)
    throw new Error('The track spans more than the ' + MAX_SIDE / 1000 + ' km square the page can fly over.');
  return {lat: centre.lat, lon: centre.lon, side: side};
}

// track.txt for the points in the square: a comment, then "x z" a line (grid row, grid column)
export function trackText(track, square, grid) {
  const lines = ['# track.txt -- the ' + track.kind + ' of ' + track.name.replace(/\s+/g, ' ') + ' in world units: x the ' +
                 'grid row (north to south), z the grid column (west to east); written by the page'];
  for (const p of track.points) {
    const [x, z] = grid(p.lat, p.lon, square.lat, square.lon, square.side);
    lines.push(x.toFixed(4) + ' ' + z.toFixed(4));
  }
  return lines.join('\n') + '\n';
}

// the position and size of the square as the place form takes them
export function placeOfSquare(square) {
  return {where: square.lat.toFixed(6) + ',' + square.lon.toFixed(6), size: square.side / 1000 + 'km'};
}
