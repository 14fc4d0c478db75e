// SPDX-License-Identifier: MIT
// link.js -- the page's address is the place it flies over: read on start and on Back, copied by Copy link.
//
// One form names a place: #place=LAT,LON&size=SIZE (the program's bridge
// writes it, so two ways of writing one place give one address).  The
// page's flight (flyOver in page.js) puts it in the address, a new history
// entry for each place flown.  Here the address is read: opened afresh, or
// reached by Back and Forward, it is flown if it is not what is drawn; an
// address without a place where a place is drawn goes back to the sample.
'use strict';

import * as calls from './calls.js';

// the place an address's fragment names: {where, size}, or null for none
export function placeOf(hash) {
  const fields = new URLSearchParams(hash.replace(/^#/, ''));
  const where = fields.get('place');
  if (!where) return null;
  return {where: where, size: fields.get('size') || '20km'};
}

// What the page should do for this address when folder is drawn:
// {fly: {where, size}}, {sample: true}, or {} (it is drawn already).
export function wanted(hash, about) {
  const named = placeOf(hash);
  const drawnPlace = about && about.kind === 'place';
  if (!named) return drawnPlace && about.link ? {sample: true} : {};
  if (drawnPlace && about.link === canonical(named).hash) return {};
  return {fly: named};
}

// the bridge's canonical link of a place: {hash, where, size} or {problem, field}
function canonical(named) {
  return calls.web_place_link(named.where, named.size);
}

// Follow the address: fly to the place it names (this history entry stays
// the one that names it), or go back to the sample; `say` gets a line
// when the address names no place the page can fly.
export function follow(about, fly, sample, say) {
  const want = wanted(location.hash, about);
  if (want.sample) return sample();
  if (!want.fly) return null;
  const link = canonical(want.fly);
  if (link.problem) {
    say('The address names no place the page can fly over: ' + link.problem + '.');
    return null;
  }
  return fly(link.where, link.size);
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
// the copy command); the line said names the address, or asks the user to
// copy it by hand.
export async function copyLink(say) {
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
