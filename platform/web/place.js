// SPDX-License-Identifier: MIT
// place.js -- the place form's work: the terrain tiles under a place fetched and decoded, its heightmap made by the program's own code.
'use strict';

const place = {
  // the form's defaults
  init(form) {
    const tiles = new URLSearchParams(location.search).get('tiles');
    if (tiles) form.elements.tiles.value = tiles;
  },

  // the heightmap of the place: {heightmap: Uint8Array, about}; an Error in words when it cannot be made
  async make(where, size, tiles, progress) {
    progress('');
    throw new Error('Places are not available yet.');
  },
};
