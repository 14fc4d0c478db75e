// SPDX-License-Identifier: MIT
// link.js -- the page's address is the place it flies over: read on start and on Back, copied by Copy link.
//
// One form names a place: #place=LAT,LON&size=SIZE (the program's bridge
// writes it, so two ways of writing one place give one address); a copied
// link adds the view, &view=X,Z,YAW,PITCH (the camera's grid position and
// its heading and tilt in degrees), put back once the place is drawn.  The
// page's flight (flyOver in page.js) puts it in the address, a new history
// entry for each place flown.  Here the address is read: opened afresh, or
// reached by Back and Forward, it is flown if it is not what is drawn.  An
// address without a place, reached by Back, goes back to the sample; opened
// on a place the tab kept, it is given that place's link.
'use strict';

import * as calls from './calls.js';

// the place an address's fragment names: {where, size}, or null for none
export function placeOf(hash) {
  const fields = new URLSearchParams(hash.replace(/^#/, ''));
  const where = fields.get('place');
  if (!where) return null;
  return {where: where, size: fields.get('size') || '20km'};
}

// the view an address's fragment holds: {x, z, yaw, pitch}, or null for none (or one that is not four numbers)
export function viewOf(hash) {
  const text = new URLSearchParams(hash.replace(/^#/, '')).get('view');
  const numbers = text ? text.split(',').map(Number) : [];
  if (numbers.length !== 4 || !numbers.every(Number.isFinite)) return null;
  return {x: numbers[0], z: numbers[1], yaw: numbers[2], pitch: numbers[3]};
}

// the address's fragment with this camera's view in it (the place and size kept as they are)
export function withView(hash, camera) {
  const fields = new URLSearchParams(hash.replace(/^#/, ''));
  const view = [camera.x, camera.z].map((v) => v.toFixed(3)).concat([camera.yaw, camera.pitch].map((v) => v.toFixed(2)));
  const place = fields.get('place'), size = fields.get('size');
  return '#place=' + place + (size ? '&size=' + size : '') + '&view=' + view.join(',');
}

// What the page should do for this address when folder is drawn (moved:
// the address was reached by Back or Forward): {fly: {where, size}},
// {sample: true}, {name: HASH} (give the address the drawn place's link),
// or {} (it is drawn already).
export function wanted(hash, about, moved) {
  const named = placeOf(hash);
  const drawnPlace = about && about.kind === 'place';
  if (!named) return drawnPlace && about.link ? (moved ? {sample: true} : {name: about.link}) : {};
  if (drawnPlace && about.link === canonical(named).hash) return {};
  return {fly: named};
}

// the bridge's canonical link of a place: {hash, where, size} or {problem, field}
function canonical(named) {
  return calls.web_place_link(named.where, named.size);
}

// Follow the address (moved: reached by Back or Forward): fly to the place
// it names (this history entry stays the one that names it), or go back to
// the sample; then put back the view it holds with look(view).  `say` gets
// a line when the address names no place the page can fly.
export async function follow(about, moved, fly, sample, look, say) {
  const want = wanted(location.hash, about, moved), view = viewOf(location.hash);
  if (want.sample) return sample();
  if (want.name) return history.replaceState(null, '', location.pathname + location.search + want.name);
  if (want.fly) {
    const link = canonical(want.fly);
    if (link.problem) return say('The address names no place the page can fly over: ' + link.problem + '.');
    if (!await fly(link.where, link.size)) return null;
  }
  if (view && placeOf(location.hash)) look(view);
  return null;
}

// copy text with the older way a page has: a selected field and the copy command; whether it worked
function copyByCommand(text) {
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.appendChild(field);
  field.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch (error) {
    copied = false;
  }
  field.remove();
  return copied;
}

// Copy the page's address to the clipboard (the browser's clipboard, else
// the copy command), over a place with camera's view in it; the line said
// names the address, or asks the user to copy it by hand.
export async function copyLink(camera, say) {
  if (placeOf(location.hash)) history.replaceState(null, '', location.pathname + location.search +
                                                   withView(location.hash, camera));
  const address = location.href;
  try {
    if (!navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(address);
    say('Copied the link: ' + address);
  } catch (error) {
    if (copyByCommand(address)) say('Copied the link: ' + address);
    else say('The browser does not let the page copy: select and copy this link yourself: ' + address);
  }
}
