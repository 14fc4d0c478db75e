// SPDX-License-Identifier: MIT
// place.js -- the place form's work: the terrain tiles under a place fetched and inflated, its heightmap made by the program's own code.
//
// Which tiles, how they decode, how the vertices sample them and how the
// heights map are the product's C++ (place_bridge.cpp, compiled in with
// the program): the page fetches each tile, inflates its pixels with the
// browser's DecompressionStream (canvas decoding may apply colour
// management, which would change the heights) and hands the bytes over.
// A tile the server does not have is open sea, as the importer takes it;
// any other failure ends the cut with a message, and the terrain drawn
// stays as it was.  Nothing but the tiles is fetched.
'use strict';

import * as calls from './calls.js';
import {keep} from './keep.js';
import {program} from './seam.js';
import {say} from './words.js';

export const place = {
  // the form's tile field from the page's ?tiles= parameter
  init(form) {
    const tiles = new URLSearchParams(location.search).get('tiles');
    if (tiles) form.elements.tiles.value = tiles;
    if (typeof DecompressionStream !== 'function') {
      form.querySelector('button[type=submit]').disabled = true;
      say('notice', 'This browser cannot decode terrain tiles (it has no DecompressionStream): places need a current browser.');
    }
  },

  // once the program runs: the public base as the tile field's placeholder
  ready(form) {
    try {
      form.elements.tiles.placeholder = calls.web_place_source().base;
    } catch (error) {
      say('notice', error.message);
    }
  },

  // bytes into the bridge's buffer
  put(bytes) {
    const at = calls.web_place_buffer(bytes.length);
    program.HEAPU8.set(bytes, at);  // the heap is read after the call: it may have grown
  },

  // the bytes the bridge's last answer left in its buffer
  take() {
    const at = calls.web_place_buffer(-1);
    return program.HEAPU8.slice(at, at + calls.web_place_buffer_size());
  },

  // a base URL as the user gave it: '' for the public one; one '/' at its end
  base(text, plan) {
    const url = text.trim() || plan.base;
    let parsed;
    try {
      parsed = new URL(url, location.href);
    } catch (error) {
      throw new Error('The tile server\'s address "' + url + '" is not a web address.');
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:')
      throw new Error('The tile server\'s address must start with http:// or https://, not "' + url + '".');
    return parsed.href.endsWith('/') ? parsed.href : parsed.href + '/';
  },

  // one tile's PNG bytes, or null when the server has none (404: open sea); an Error in words on a failure
  async fetchTile(url, counts, signal) {
    const server = new URL(url).origin;
    let reply;
    counts.requests++;
    try {
      reply = await fetch(url, {credentials: 'omit', signal: signal});
    } catch (error) {
      if (signal.aborted) throw error;  // another tile failed first: its message stands
      if (location.protocol === 'https:' && url.startsWith('http:'))
        throw new Error('The tile server ' + server + ' is not reachable from this https:// page: a browser does ' +
                        'not let it fetch http:// addresses. Use an https:// server.');
      // no answer the page may read: a server that answers but does not let other pages read it, or none at all
      let answered = false;
      counts.requests++;
      try {
        await fetch(url, {mode: 'no-cors', credentials: 'omit'});
        answered = true;
      } catch (probe) {
        answered = false;
      }
      throw new Error(answered
        ? 'The tile server ' + server + ' answered, but the browser blocked the page from reading ' + url +
          ': the likely cause is that the server does not let other sites read its tiles (it sends no ' +
          'Access-Control-Allow-Origin header, CORS). Use a server that does.'
        : 'The tile server ' + server + ' could not be reached for ' + url + ' (no answer: the address is wrong, ' +
          'the server is down, or this machine is offline).');
    }
    if (reply.status === 404) return null;
    if (!reply.ok)
      throw new Error('The tile server ' + server + ' refused ' + url + ': HTTP ' + reply.status +
                      (reply.statusText ? ' ' + reply.statusText : '') + '.');
    const bytes = new Uint8Array(await reply.arrayBuffer());
    counts.bytes += bytes.length;  // the body as fetched: the PNG file
    return bytes;
  },

  // a PNG's zlib stream inflated by the browser
  async inflate(stream) {
    const inflated = new Blob([stream]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(inflated).arrayBuffer());
  },

  // tile k's PNG decoded into the bridge's mosaic; an Error naming the tile on a fault
  async decode(k, url, png) {
    place.put(png);
    let problem = calls.web_place_png(k);
    if (!problem) {
      let pixels;
      try {
        pixels = await place.inflate(place.take());
      } catch (error) {
        problem = 'is a damaged PNG image (its pixels cannot be inflated)';
      }
      if (pixels) {
        place.put(pixels);
        problem = calls.web_place_pixels(k);
      }
    }
    if (problem) throw new Error('The tile ' + url + ' ' + problem + '.');
  },

  // The heightmap of the place the form names: {heightmap, about}; an Error in words when it cannot be made.
  async make(where, size, tiles, progress) {
    const plan = calls.web_place_plan(where, size);
    if (plan.problem) throw new Error(plan.problem.charAt(0).toUpperCase() + plan.problem.slice(1) + '.');
    const base = place.base(tiles, plan);
    const counts = {requests: 0, bytes: 0, done: 0};
    const stop = new AbortController();  // the first failure ends the other fetches
    const show = () => {
      if (!stop.signal.aborted)
        progress('Fetching the ' + plan.tiles.length + ' terrain tiles under ' + plan.place + ' (zoom ' + plan.zoom +
                 ') from ' + new URL(base).origin + ': ' + counts.done + ' so far, ' + keep.megabytes(counts.bytes) + '…');
    };
    show();
    const pngs = await Promise.all(plan.tiles.map(async (path) => {
      const png = await place.fetchTile(base + path, counts, stop.signal);
      counts.done++;
      show();
      return png;
    })).catch((error) => {
      stop.abort();
      throw error;
    });
    progress('Making the heightmap of ' + plan.place + '…');
    let missing = 0;
    for (let k = 0; k < pngs.length; k++) {
      if (pngs[k]) await place.decode(k, base + plan.tiles[k], pngs[k]);
      else missing++;
    }
    const heights = calls.web_place_finish();
    const about = {
      kind: 'place',
      place: plan.place,
      summary: 'a ' + plan.size + ' square from the terrain tiles at zoom ' + plan.zoom + ', 257 × 257 vertices ' +
               plan.spacing + ' apart (' + plan.resampling + '); heights ' + heights.lowest + ' to ' +
               heights.highest + ', ' + heights.step + ' a step, sea level ' + heights.sea_level + '.',
      fetched: 'Fetched ' + (pngs.length - missing) + ' of its ' + pngs.length + ' tiles from ' + base + ' (' +
               counts.requests + ' requests, ' + keep.megabytes(counts.bytes) + ')' +
               (missing ? '; ' + missing + ' missing: open sea, taken as 0 m.' : '.'),
      credit: 'Credit: ' + plan.credit + '.',
    };
    return {heightmap: place.take(), about: about};
  },
};
