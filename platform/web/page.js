// SPDX-License-Identifier: MIT
// page.js -- the page's side: whether the program can run, the folder it starts in, the status lines, the flight buttons, the user's files and places.
//
// The program reads its three bitmaps from its working directory once, at
// start.  The page writes them there before main runs: the sample from
// beside the page, or the folder the user chose last in this tab (files,
// or a place made by place.js), which keep.js holds across the reload that
// restarts the program.  The status lines say what is drawn, and only once
// it is; a page that cannot run the program says why instead.  Nothing is
// sent anywhere; a place fetches its terrain tiles and nothing else.
'use strict';

import * as calls from './calls.js';
import {join} from './features.js';
import {keep} from './keep.js';
import {place} from './place.js';
import {program} from './seam.js';
import {say} from './words.js';

const FILE_NAMES = ['heightmap.bmp', 'waves.bmp', 'ground.bmp'];
const TEXTURE_NAMES = ['waves.bmp', 'ground.bmp'];
// the files an imported folder may hold beside the three, which the program reads where they are; they say
// where its heightmap lies, so another heightmap that comes without them makes them go
const EXTRA_NAMES = ['place.txt', 'heights.pgm', 'colors.bmp', 'track.txt'];
const PLACE_FIELDS = ['where', 'size', 'tiles'];  // the place form's fields, each with its NAME-problem line

let failed = false;        // the page has said why the program cannot run
let drawnFolder = null;    // what the program starts on
let drawing = false;       // the program has drawn its first frame
let starts = 0;            // the program's starts on a folder in this page: the first, then each restart
const startNotes = [];     // the program's stderr before it draws: the console's, or the failure's details
// what the page's features (features.js) add: called with the folder each time the program starts on one, and
// given a dropped or chosen GPX file
const hooks = {started: [], gpx: null};

// ---- the words on the page ----

// the program cannot run: why, and what to do, in place of a canvas that would stay black
function fail(text) {
  if (failed) return;
  failed = true;
  say('failure-text', text);
  say('failure-details', startNotes.join('\n'));
  document.getElementById('failure-more').hidden = !startNotes.length;
  document.getElementById('failure').hidden = false;
  document.getElementById('app').hidden = true;
}

// why this browser cannot run the program here, or ''
function whyNot() {
  if (typeof WebAssembly !== 'object')
    return 'This browser cannot run WebAssembly, which the program is built as. Open the page in a current browser.';
  const probe = document.createElement('canvas').getContext('webgl');
  if (!probe)
    return 'This browser gives the page no WebGL, which the program draws with. Turn on WebGL (or hardware ' +
           'acceleration) in the browser\'s settings and reload the page, or open it in another browser.';
  const lose = probe.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();  // the probe's context is not needed any more
  return '';
}

// ---- the folder the program starts in ----

// the sample's three files, fetched from beside the page once (the service worker keeps them for a page offline)
const sample = {};
async function sampleFiles(names) {
  const files = {};
  for (const name of names) {
    if (!sample[name]) {
      const reply = await fetch(name);
      if (!reply.ok) throw new Error(name + ': ' + reply.status + ' ' + reply.statusText);
      sample[name] = new Uint8Array(await reply.arrayBuffer());
    }
    files[name] = sample[name];
  }
  return files;
}

// the folder to start on: {files, about, ignored, lost}
async function startingFolder() {
  const kept = await keep.load().catch(() => ({folder: null, lost: true}));
  if (!kept.folder)
    return {files: await sampleFiles(FILE_NAMES), about: {kind: 'sample'}, ignored: [], lost: kept.lost};
  const folder = kept.folder;
  const files = Object.assign({}, folder.files);
  // a place is kept as its heightmap and the files that place it: its textures are the sample's
  if (folder.about.kind === 'place') Object.assign(files, await sampleFiles(TEXTURE_NAMES));
  return {files: files, about: folder.about, ignored: folder.ignored || [], lost: false};
}

// the line that says what is drawn
function describe(folder) {
  let text;
  if (folder.about.kind === 'place') {
    text = 'Flying over ' + folder.about.place + ': ' + folder.about.summary;
  } else if (folder.about.kind === 'files') {
    const names = folder.about.names || Object.keys(folder.files);
    text = 'Flying over your files: ' + names.join(', ') + '.';
    const before = FILE_NAMES.filter((name) => !names.includes(name) && folder.files[name]);
    if (before.length) text += ' Still drawn from before: ' + before.join(', ') + '.';
    if (folder.ignored.length) text += ' Not used (not one of the three names): ' + folder.ignored.join(', ') + '.';
  } else {
    text = 'Flying over the sample.';
    if (folder.lost) text += ' The files chosen before in this tab are no longer kept (the browser\'s storage was cleared).';
  }
  return text;
}

// write the folder for the program before main runs
function prepareFolder() {
  program.addRunDependency('folder');
  startingFolder().then((folder) => {
    for (const name of Object.keys(folder.files)) program.FS.writeFile(name, folder.files[name]);
    drawnFolder = folder;
    say('source', 'Starting the program…');
    program.removeRunDependency('folder');
  }, (error) => fail('The sample could not be loaded from the server (' + error.message + '). Reload the page; ' +
                     'if that does not help, the folder is incomplete: build it again.'));
}

// the program draws: say on what, and what orvanel-import --check says of it
function started() {
  drawing = true;
  for (const line of startNotes.splice(0)) console.warn(line);
  showFolder();
  place.ready(document.getElementById('place'));
  keepPageFiles();  // now that the page has loaded all of its files
}

// the status lines of the folder drawn: what it is, what the checker says of it, its credit and tiles
function showFolder() {
  const problems = calls.web_check_folder(program.FS.cwd());
  say('problems', problems);
  let text = describe(drawnFolder);
  if (!problems) text += ' All three fit the layout the program reads.';
  say('source', text);
  say('credit', drawnFolder.about.credit || '');
  say('fetched', drawnFolder.about.fetched || '');
  for (const hook of hooks.started) hook(drawnFolder);
  document.body.dataset.starts = ++starts;  // the tests see a restart by it
}

// wait for the first drawn frame
function watchStart() {
  if (failed) return;
  if (calls.web_frames_drawn() > 0) started();
  else requestAnimationFrame(watchStart);
}

// ---- restarting on another folder ----

// files of this many bytes in all: whether they are too many to keep for the restart, said in the notice line
function tooLarge(bytes) {
  if (bytes <= keep.LIMIT) return false;
  say('notice', 'These files come to ' + keep.megabytes(bytes) + ' in all, over the ' + keep.megabytes(keep.LIMIT) +
                ' the page keeps for the restart: nothing changed.');
  return true;
}

// Start the program again on folder's files, without reloading the page: they replace those of the same
// names, the others stay, but for the place files of a heightmap that comes without them.  The folder
// drawn is then kept for a reload of the page (a place as its heightmap and place files, its textures being
// the sample's); a word in the notice line when it cannot be.
async function restartOn(folder) {
  const drawn = Object.assign({}, folder, {files: Object.assign({}, drawnFolder.files, folder.files)});
  const stale = folder.files['heightmap.bmp'] ? EXTRA_NAMES.filter((name) => !(name in folder.files)) : [];
  for (const name of stale) delete drawn.files[name];
  for (const name of Object.keys(drawn.files)) if (!drawn.files[name]) delete drawn.files[name];
  if (tooLarge(keep.size(drawn))) return false;
  removeFiles(stale);
  for (const name of Object.keys(folder.files)) {
    if (folder.files[name]) program.FS.writeFile(name, folder.files[name]);
    else removeFiles([name]);  // a file of the folder before, gone
  }
  calls.web_restart();
  if (folder.about.kind !== 'place') leavePlace();
  drawnFolder = drawn;
  showFolder();
  // a place's textures are the sample's: its heightmap and the files that place it are kept
  const placed = {};
  for (const name of ['heightmap.bmp'].concat(EXTRA_NAMES))
    if (drawn.files[name]) placed[name] = drawn.files[name];
  try {
    await keep.save(folder.about.kind === 'place' ? Object.assign({}, drawn, {files: placed}) : drawn);
  } catch (error) {
    say('notice', 'Drawn, but not kept for a reload of the page: ' + error.message + '.');
    return true;
  }
  return true;
}

// the program's files of these names taken away, where they were written
function removeFiles(names) {
  for (const name of names) {
    try {
      program.FS.unlink(name);
    } catch (error) {
      // never written: nothing to take away
    }
  }
}

// back to the sample, and nothing kept for a reload
async function restartOnSample() {
  const files = await sampleFiles(FILE_NAMES);
  await keep.forget();
  for (const name of FILE_NAMES) program.FS.writeFile(name, files[name]);
  removeFiles(EXTRA_NAMES);
  calls.web_restart();
  leavePlace();
  drawnFolder = {files: files, about: {kind: 'sample'}, ignored: [], lost: false};
  showFolder();
}

// the chosen or dropped files: the three names are used, the rest named as left out
async function useFiles(list) {
  const chosen = Array.from(list);
  const track = chosen.find((file) => /\.gpx$/i.test(file.name));
  if (track && hooks.gpx) return hooks.gpx(track);
  const wanted = (file) => FILE_NAMES.includes(file.name) || EXTRA_NAMES.includes(file.name);
  const used = chosen.filter(wanted);
  const ignored = chosen.filter((file) => !wanted(file)).map((file) => file.name);
  if (!used.length) {
    say('notice', 'None of these files is named ' + FILE_NAMES.join(', ') + ': nothing changed.');
    return;
  }
  if (tooLarge(used.reduce((sum, file) => sum + file.size, 0))) return;  // before reading them all
  say('notice', 'Reading ' + used.map((file) => file.name).join(', ') + '…');
  const files = {};
  for (const file of used) {
    try {
      files[file.name] = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      say('notice', 'The file ' + file.name + ' could not be read (' + readFailure(error) + '): nothing changed.');
      return;
    }
  }
  if (await restartOn({files: files, ignored: ignored, about: {kind: 'files', names: Object.keys(files)}}))
    say('notice', '');
}

// why a chosen file could not be read, in words
function readFailure(error) {
  if (error && error.name === 'NotFoundError') return 'it is no longer there';
  if (error && error.name === 'NotReadableError') return 'the browser may not read it: it changed or is locked';
  return (error && error.message) || 'the browser gave no reason';
}

// chosen or dropped files used; anything that goes wrong said in the notice line
function filesChosen(list) {
  return useFiles(list).catch((error) => say('notice', 'These files could not be used (' +
                                             ((error && error.message) || error) + '): nothing changed.'));
}

// the form's fields: a problem tied to its field (aria-invalid, aria-describedby), or none (field null)
function markField(form, field, text) {
  for (const name of PLACE_FIELDS) {
    const input = form.elements[name];
    const bad = name === field;
    say(name + '-problem', bad ? text : '');
    if (bad) {
      input.setAttribute('aria-invalid', 'true');
      input.setAttribute('aria-describedby', name + '-problem');
    } else {
      input.removeAttribute('aria-invalid');
      input.removeAttribute('aria-describedby');
    }
  }
}

// the place form busy fetching (its button kept focusable, Cancel shown) or not
function placeBusy(form, busy, stop) {
  const cancel = document.getElementById('cancel');
  form.querySelector('#go').setAttribute('aria-disabled', busy ? 'true' : 'false');
  cancel.hidden = !busy;
  cancel.onclick = busy ? () => stop.abort(new Error('The fetch was cancelled.')) : null;
  if (!busy && document.activeElement === cancel) form.querySelector('#go').focus();
}

// Fly over a place: fetch its tiles, make its heightmap, start again on
// it (the files of an imported folder beside the three gone), the address
// naming it (entry 'push': a new history entry; 'replace': this one);
// extra: {files, note} more files for its folder and a line to say once
// it is drawn.  False when it did not (the notice line, and the field at
// fault, say why).  The place form shows the fetch, whoever asked for it.
async function flyOver(where, size, tiles, entry, extra) {
  const form = document.getElementById('place');
  if (form.querySelector('#go').getAttribute('aria-disabled') === 'true') return false;  // already fetching
  if (!drawing) {  // the program's code makes the place
    say('notice', 'The program is still starting: ask again in a moment.');
    return false;
  }
  const stop = new AbortController();
  placeBusy(form, true, stop);
  markField(form, null);
  try {
    const made = await place.make(where, size, tiles, (line) => say('notice', line), stop);
    return await startOnPlace(made, calls.web_place_link(where, size), entry, extra);
  } catch (error) {
    const text = (error && error.message) || String(error);
    if (error && error.field) markField(form, error.field, text);
    say('notice', text + ' The terrain drawn stays as it was.');
    return false;
  } finally {
    placeBusy(form, false, stop);
  }
}

// the program started on a place made (link: its one form), the address and history naming it
async function startOnPlace(made, link, entry, extra) {
  const files = Object.assign({'heightmap.bmp': made.heightmap}, await sampleFiles(TEXTURE_NAMES));
  for (const name of EXTRA_NAMES) files[name] = null;  // none of the folder before; the place's own, where made
  Object.assign(files, made.files || {}, (extra && extra.files) || {});
  Object.assign(made.about, {link: link.hash, where: link.where, size: link.size});
  const address = location.pathname + location.search + link.hash;
  if (entry === 'push' && location.hash !== link.hash) history.pushState(null, '', address);
  else history.replaceState(null, '', address);
  if (!await restartOn({files: files, ignored: [], about: made.about})) return false;
  say('notice', (extra && extra.note) || '');
  return true;
}

// a folder that is no place: the address names none, a new history entry (Back returns to the place)
function leavePlace() {
  if (location.hash) history.pushState(null, '', location.pathname + location.search);
}

// the place form: its place flown, a new entry in the tab's history; the focus stays where it is
async function usePlace(event) {
  event.preventDefault();
  const form = event.target;
  await flyOver(form.elements.where.value, form.elements.size.value, form.elements.tiles.value, 'push');
}

// ---- the page's controls ----

// the flight buttons: fly while held (pointer or key), and S and F as the keys send them
function watchFlight() {
  const fly = document.getElementById('fly');
  let flying = false;
  const hold = (down) => {
    if (down === flying) return;
    flying = down;
    fly.classList.toggle('held', down);
    if (drawing) program.programInput.button(2, down);  // the right button, as GLUT numbers it
  };
  fly.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();  // no text selection, no focus ring on a touch
    fly.setPointerCapture(e.pointerId);
    hold(true);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) fly.addEventListener(type, () => hold(false));
  fly.addEventListener('keydown', (e) => {
    if (e.key === ' ' || e.key === 'Enter') {
      e.preventDefault();
      if (!e.repeat) hold(true);
    }
  });
  fly.addEventListener('keyup', (e) => { if (e.key === ' ' || e.key === 'Enter') hold(false); });
  fly.addEventListener('blur', () => hold(false));
  fly.addEventListener('contextmenu', (e) => e.preventDefault());
  document.getElementById('back').addEventListener('click', () => { if (drawing) program.programInput.key('s'); });
  const wire = document.getElementById('wire');
  const showMode = () => { if (drawing) wire.setAttribute('aria-pressed', calls.web_fill_mode() ? 'false' : 'true'); };
  wire.addEventListener('click', () => {
    if (drawing) program.programInput.key('f');
    showMode();
  });
  window.addEventListener('keyup', showMode);  // F on the canvas toggles it too
}

// the file chooser, the drop box, the sample button and the place form
function watchChoices() {
  const box = document.getElementById('folder');
  const input = document.getElementById('files');
  input.addEventListener('change', () => filesChosen(input.files).finally(() => { input.value = ''; }));
  document.getElementById('sample').addEventListener('click', () => {
    if (drawing) restartOnSample().catch((error) => say('notice', 'The sample could not be loaded (' + error.message + ').'));
  });
  box.addEventListener('dragover', (e) => { e.preventDefault(); box.classList.add('dropping'); });
  box.addEventListener('dragleave', () => box.classList.remove('dropping'));
  box.addEventListener('drop', (e) => {
    e.preventDefault();
    box.classList.remove('dropping');
    filesChosen(e.dataTransfer.files);
  });
  document.getElementById('place').addEventListener('submit', usePlace);
  // the right button flies: no menu over the canvas
  document.getElementById('canvas').addEventListener('contextmenu', (e) => e.preventDefault());
}

// ---- the program ----

Object.assign(program, {
  canvas: document.getElementById('canvas'),
  // the program's banner, under the canvas
  print: (line) => { document.getElementById('banner').textContent += line + '\n'; },
  // the program's stderr and the emulation's notes; held back until it draws, to be shown if it never does
  printErr: (line) => { if (drawing) console.warn(line); else startNotes.push(line); },
  preRun: [prepareFolder],
  postRun: [watchStart],
  onAbort: (what) => fail((/wasm/.test(String(what)) ? 'The program\'s WebAssembly file could not be loaded'
                                                     : 'The program could not start') + ' (' + what + '). Reload the ' +
                          'page; if that does not help, the folder on the server is incomplete or damaged: build it again.'),
  // an error thrown by the program: said on the page rather than left to the console
  quit: (status, thrown) => {
    if (thrown && thrown.name === 'ExitStatus') return;
    fail('The program stopped with an error (' + thrown + '). Reload the page to start it again.');
  },
});

// load the program, whose script tag the build put into the template
function loadProgram() {
  const script = document.createElement('script');
  script.src = document.getElementById('program').content.querySelector('script').getAttribute('src');
  script.onerror = () => fail('The program (' + script.src + ') could not be loaded from the server. Reload the ' +
                              'page; if that does not help, the folder is incomplete: build it again.');
  document.body.appendChild(script);
}

// the service worker that keeps the page's own files for a reload offline, told which files this page loaded;
// a browser without one (or a page not served over https:// or from this machine) just goes without
function keepPageFiles() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then((registration) => {
    const loaded = performance.getEntriesByType('resource').map((entry) => entry.name);
    registration.active.postMessage({keep: [location.href.split('?')[0]].concat(loaded)});
  }).catch((error) => console.info('The page\'s files are not kept for offline use: ' + error.message));
}

// a failure the page has already described is not reported again as an uncaught one
window.addEventListener('unhandledrejection', (e) => { if (failed) e.preventDefault(); });
window.addEventListener('error', (e) => { if (failed) e.preventDefault(); });

const cannot = whyNot();
if (cannot) {
  fail(cannot);
} else {
  watchChoices();
  watchFlight();
  place.init(document.getElementById('place'));
  join({hooks: hooks, flyOver: flyOver, restartOnSample: restartOnSample, drawing: () => drawing,
        folder: () => drawnFolder});
  loadProgram();
}
