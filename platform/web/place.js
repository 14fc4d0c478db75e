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
import {fetchTile, request} from './fetching.js';
import {keep} from './keep.js';
import {program} from './seam.js';
import {say} from './words.js';

const TEMPLATE = '{z}/{x}/{y}.png';  // the tile path other tools write after the base

// an Error in words about the form's field of this name ('where', 'size', 'tiles')
function fieldError(field, text) {
  const error = new Error(text);
  error.field = field;
  return error;
}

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

  // A base URL as the user gave it: '' for the public one; one '/' at its end.  The template form other
  // tools take (BASE{z}/{x}/{y}.png) is taken as its base.
  base(text, plan) {
    let url = text.trim() || plan.base;
    if (url.endsWith(TEMPLATE)) url = url.slice(0, -TEMPLATE.length);
    if (/[{}]/.test(url))
      throw fieldError('tiles', 'The tile server\'s address "' + url + '" has a template the page does not take: give the ' +
                      'address of the pyramid, the part before ' + TEMPLATE + '.');
    let parsed;
    try {
      parsed = new URL(url, location.href);
    } catch (error) {
      throw fieldError('tiles', 'The tile server\'s address "' + url + '" is not a web address.');
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:')
      throw fieldError('tiles', 'The tile server\'s address must start with http:// or https://, not "' + url + '".');
    return parsed.href.endsWith('/') ? parsed.href : parsed.href + '/';
  },

  // Every tile of the square missing: whether the server has the pyramid at all (its one tile at zoom 0).
  // Nothing when it has (the square is open sea); an Error naming the address when it has not.
  async checkBase(base, counts, stop) {
    const top = base + '0/0/0.png';
    const reply = await request(top, counts, stop);
    if (reply.bytes) return;
    throw fieldError('tiles', 'The tile server at ' + base + ' has none of the square\'s tiles and not even ' + top +
                    ' (HTTP ' + reply.status + '), which every terrain pyramid has: the address is likely wrong ' +
                    '(a typo, or a folder above or below the pyramid\'s; give the part before ' + TEMPLATE + ').');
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
  // progress(line) is told at the start, at each tenth of the tiles at most, and at the end; stop
  // (an AbortController) ends the fetches (the Cancel button), with its reason as the Error.
  async make(where, size, tiles, progress, stop) {
    const plan = calls.web_place_plan(where, size);
    if (plan.problem)
      throw fieldError(plan.problem.startsWith('the size') ? 'size' : 'where',
                       plan.problem.charAt(0).toUpperCase() + plan.problem.slice(1) + '.');
    const base = place.base(tiles, plan);
    const counts = {requests: 0, bytes: 0, done: 0};
    const total = plan.tiles.length;
    const show = () => progress('Fetching the ' + total + ' terrain tiles under ' + plan.place + ' (zoom ' + plan.zoom +
                                ') from ' + new URL(base).origin + ': ' + counts.done + ' so far, ' +
                                keep.megabytes(counts.bytes) + '…');
    show();
    const pngs = await Promise.all(plan.tiles.map(async (path) => {
      const png = await fetchTile(base + path, counts, stop);
      counts.done++;
      // a screen reader hears the line: at each tenth at most
      if (!stop.signal.aborted && Math.floor(counts.done * 10 / total) > Math.floor((counts.done - 1) * 10 / total))
        show();
      return png;
    })).catch((error) => {
      stop.abort(error);  // the first failure ends the other fetches
      throw stop.signal.reason instanceof Error ? stop.signal.reason : error;
    });
    const missing = pngs.filter((png) => !png).length;
    if (missing === total) await place.checkBase(base, counts, stop);
    progress('Making the heightmap of ' + plan.place + '…');
    for (let k = 0; k < pngs.length; k++)
      if (pngs[k]) await place.decode(k, base + plan.tiles[k], pngs[k]);
    return place.finish(plan, base, counts, missing, total);
  },

  // {heightmap, about}: the heightmap from the tiles put in, and the words of what it is
  finish(plan, base, counts, missing, total) {
    const heights = calls.web_place_finish();
    const sea = missing === total
      ? '; none of them is on the server, which has the pyramid: the square is open sea, taken as 0 m.'
      : missing ? '; ' + missing + ' missing: open sea, taken as 0 m.' : '.';
    const about = {
      kind: 'place',
      place: plan.place,
      summary: 'a ' + plan.size + ' square from the terrain tiles at zoom ' + plan.zoom + ', 257 × 257 vertices ' +
               plan.spacing + ' apart (' + plan.resampling + '); heights ' + heights.lowest + ' to ' +
               heights.highest + ', ' + heights.step + ' a step, sea level ' + heights.sea_level + '.' +
               (missing === total ? ' The square is open sea.' : ''),
      fetched: 'Fetched ' + (total - missing) + ' of its ' + total + ' tiles from ' + base + ' (' +
               counts.requests + ' requests, ' + keep.megabytes(counts.bytes) + ')' + sea,
      credit: 'Credit: ' + plan.credit + '.',
    };
    const files = {'heightmap.bmp': place.take()};
    for (const name of heights.files) {  // place.txt, heights.pgm, colors.bmp, as the importer writes them
      const problem = calls.web_place_file(name);
      if (problem) throw new Error(problem);
      files[name] = place.take();
    }
    return {heightmap: files['heightmap.bmp'], files: files, about: about};
  },
};
