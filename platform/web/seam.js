// SPDX-License-Identifier: MIT
// seam.js -- the page's one handle on the program's runtime, and the reading of the program's JSON answers.
//
// The program's script (Emscripten's, not a module) reads its settings
// from the global Module and adds its runtime to it: that object is made
// here, the one global the page has, and the modules reach the runtime
// only by importing it.
'use strict';

export const program = {};
window.Module = program;

// a JSON answer of the program's function name, parsed; an Error in words when it does not parse
export function parsed(name, text) {
  try {
    return JSON.parse(text);
  } catch (error) {
    const shown = String(text).length > 80 ? String(text).slice(0, 80) + '…' : String(text);
    throw new Error('The program\'s answer to ' + name + ' could not be read (' + error.message + '): "' + shown + '".');
  }
}
