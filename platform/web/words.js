// SPDX-License-Identifier: MIT
// words.js -- the page's words: the text of its status and notice lines.
'use strict';

// the text of the page's element of this id
export function say(id, text) {
  document.getElementById(id).textContent = text;
}
