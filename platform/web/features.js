// SPDX-License-Identifier: MIT
// features.js -- joins the page's features to it: the search by name, the address as the place, Record, a dropped GPX file, the heights control.
//
// Each feature is a module of its own; this one wires them to the page's
// elements and, through join, to page.js's flight (flyOver) and hooks.
// Everything that asks the program waits until it draws.
'use strict';

import * as calls from './calls.js';
import {say} from './words.js';
import * as link from './link.js';
import * as search from './search.js';
import * as gpx from './gpx.js';
import {watchRecord} from './film.js';
import {watchScale} from './scale.js';

const byId = (id) => document.getElementById(id);
let page = null;  // what page.js gives join: {hooks, flyOver, restartOnSample, drawing(), folder()}

// fly over a position and size from the place form's tile server: a new history entry
function flyTo(where, size) {
  byId('where').value = where;
  byId('size').value = size;
  return page.flyOver(where, size, byId('tiles').value, 'push');
}

// ---- search ----

// the results as buttons, each flying over its place; the credit shown with them
function showResults(found) {
  const list = byId('results');
  list.textContent = '';
  for (const place of found) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = search.label(place);
    button.addEventListener('click', () => flyTo(search.position(place), byId('size').value));
    const item = document.createElement('li');
    item.append(button);
    list.append(item);
  }
  byId('search-credit').hidden = !found.length;
}

// the search form sent: a position is flown at once; a name asks the service once, and its first result is flown
async function useSearch(event) {
  event.preventDefault();
  const name = byId('name').value.trim();
  if (!name) return say('search-said', 'Type the name of a place, then press Enter or Search.');
  if (!page.drawing()) return say('search-said', 'The program is still starting: search again in a moment.');
  const asPosition = calls.web_parse_position(name);
  if (!asPosition.problem) return flyTo(asPosition.text, byId('size').value);
  const base = search.service(location.search), button = byId('find');
  button.disabled = true;
  say('search-said', 'Searching ' + base + ' for "' + name + '"…');
  let found;
  try {
    found = await search.find(name, base);
  } catch (error) {
    showResults([]);
    return say('search-said', error.message + ' The terrain drawn stays as it was.');
  } finally {
    button.disabled = false;
  }
  showResults(found);
  if (!found.length) return say('search-said', 'The search service at ' + base + ' knows no place named "' + name + '".');
  search.keep(name, found);
  say('search-said', 'Found ' + found.length + (found.length === 1 ? ' place' : ' places') + ' named "' + name +
      '"; flying over the first (choose another below).');
  return flyTo(search.position(found[0]), byId('size').value);
}

// the last search's results again after a restart
function showKept() {
  const last = search.kept();
  if (!last || !last.found || !last.found.length) return;
  byId('name').value = last.name;
  showResults(last.found);
  say('search-said', 'Places named "' + last.name + '":');
}

// ---- GPX tracks ----

// a GPX file: fly over the square that holds its track, the track kept in the folder as track.txt
async function useGpx(file) {
  if (!page.drawing()) return say('notice', 'The program is still starting: drop the file again in a moment.');
  let track, plan;
  try {
    track = gpx.readGpx(await file.text(), file.name);
    plan = gpx.planTrack(track, calls);
  } catch (error) {
    return say('notice', error.message + ' The terrain drawn stays as it was.');
  }
  const note = 'The ' + track.kind + ' "' + track.name + '" (' + track.points.length + ' points) lies in this square; ' +
               'the page flies over its place, and keeps the track in the folder as track.txt (grid rows and columns), ' +
               'which orvanel --path track flies along.';
  byId('where').value = plan.where;
  byId('size').value = plan.size;
  return page.flyOver(plan.where, plan.size, byId('tiles').value, 'push',
                      {files: {'track.txt': new TextEncoder().encode(plan.text)}, note: note});
}

// ---- the heights control ----

// the program's heights at x times their true scale; when the user moved the control, a word where that changes nothing
function exaggerate(x, moved) {
  if (!page.drawing()) return;
  const scaled = calls.web_set_exaggeration(x);
  say('exaggeration-said', scaled || !moved ? '' : 'These files do not say how large the terrain is (no place.txt ' +
      'beside them): their heights are drawn as they are, whatever the control says.');
}

// ---- the page ----

// each time the program starts on a folder: the kept heights, the kept search, the address followed
function onStarted(folder) {
  startScale();
  showKept();
  document.body.dataset.link = (folder.about.kind === 'place' && folder.about.link) || '';
  followAddress(folder, false);
}

// fly over the place the address names (moved: reached by Back or Forward), or back to the sample where it names none
function followAddress(folder, moved) {
  link.follow(folder.about, moved, (where, size) => {
    byId('where').value = where;
    byId('size').value = size;
    return page.flyOver(where, size, byId('tiles').value, 'replace');
  }, () => page.restartOnSample(), (view) => calls.web_set_view(view.x, view.z, view.yaw, view.pitch),
  (line) => say('notice', line)).catch((error) => say('notice', 'The place of the address could not be flown (' +
                                                      ((error && error.message) || error) + ').'));
}

// the camera as the program holds it: {x, z, yaw, pitch}
function camera() {
  const field = (k) => calls.web_camera_field(k);
  return {x: field(0), z: field(2), yaw: field(4), pitch: field(3)};
}

let startScale = null;

// Join the features to the page: its flight, its hooks, whether the
// program draws and the folder it draws (page.js calls it once).
export function join(given) {
  page = given;
  startScale = watchScale(byId('exaggeration'), byId('exaggeration-value'), exaggerate);
  watchRecord(byId('record'), byId('canvas'), byId('film'));
  byId('search').addEventListener('submit', useSearch);
  byId('copy-link').addEventListener('click', () => link.copyLink(camera(), (line) => say('link-said', line)));
  window.addEventListener('popstate', () => { if (page.drawing()) followAddress(page.folder(), true); });
  page.hooks.gpx = useGpx;
  page.hooks.started.push(onStarted);
}
