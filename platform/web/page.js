// SPDX-License-Identifier: MIT
// page.js -- the page's side: the folder the program starts in, the banner, the user's files and the restart on them.
//
// The program reads its three bitmaps from its working directory once, at
// start.  The page writes them there before main runs: the sample from
// beside the page, or the user's files, kept in this tab's sessionStorage
// over a reload so that the program starts afresh on them.  Nothing is
// sent anywhere.
'use strict';

const FILE_NAMES = ['heightmap.bmp', 'waves.bmp', 'ground.bmp'];
const STORE_KEY = 'orvanel-folder';  // {files: {name: base64}, ignored: [name]}

// the folder the user chose last in this tab, or null for the sample
function storedFolder() {
  try {
    return JSON.parse(sessionStorage.getItem(STORE_KEY));
  } catch (e) {
    return null;
  }
}

// bytes to base64 and back, for sessionStorage
function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
function fromBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// the sample's three files, fetched from beside the page
async function sampleFiles() {
  const files = {};
  for (const name of FILE_NAMES) {
    const reply = await fetch(name);
    if (!reply.ok) throw new Error(name + ': ' + reply.status + ' ' + reply.statusText);
    files[name] = new Uint8Array(await reply.arrayBuffer());
  }
  return files;
}

// the files to start on, by name, and a line saying whose they are
async function startingFolder() {
  const folder = storedFolder();
  if (!folder) return {files: await sampleFiles(), source: 'Flying over the sample.'};
  const files = {};
  for (const name of Object.keys(folder.files)) files[name] = fromBase64(folder.files[name]);
  let source = 'Flying over your files: ' + Object.keys(files).join(', ') + '.';
  if (folder.ignored.length)
    source += ' Not used (not one of the three names): ' + folder.ignored.join(', ') + '.';
  return {files: files, source: source};
}

// keep the chosen files for the restart, then restart; a message when there is nothing to use
async function useFiles(list) {
  const folder = {files: {}, ignored: []};
  for (const file of list) {
    if (FILE_NAMES.includes(file.name))
      folder.files[file.name] = toBase64(new Uint8Array(await file.arrayBuffer()));
    else
      folder.ignored.push(file.name);
  }
  const problems = document.getElementById('problems');
  if (!Object.keys(folder.files).length) {
    problems.textContent = 'None of these files is named ' + FILE_NAMES.join(', ') + ': nothing changed.';
    return;
  }
  try {
    sessionStorage.setItem(STORE_KEY, JSON.stringify(folder));
  } catch (e) {
    problems.textContent = 'These files are too large to keep for the restart: nothing changed.';
    return;
  }
  location.reload();
}

// what orvanel-import --check finds wrong in the working directory
function showCheck() {
  const text = Module.ccall('web_check_folder', 'string', ['string'], [FS.cwd()]);
  document.getElementById('problems').textContent = text;
  if (!text) document.getElementById('source').textContent += ' All three fit the layout the program reads.';
}

// the file chooser, the drop box and the sample button
function watchChoices() {
  const box = document.getElementById('folder');
  document.getElementById('files').addEventListener('change', (e) => useFiles(e.target.files));
  document.getElementById('sample').addEventListener('click', () => {
    sessionStorage.removeItem(STORE_KEY);
    location.reload();
  });
  box.addEventListener('dragover', (e) => { e.preventDefault(); box.classList.add('dropping'); });
  box.addEventListener('dragleave', () => box.classList.remove('dropping'));
  box.addEventListener('drop', (e) => {
    e.preventDefault();
    box.classList.remove('dropping');
    useFiles(e.dataTransfer.files);
  });
  // the right button flies: no menu over the canvas
  document.getElementById('canvas').addEventListener('contextmenu', (e) => e.preventDefault());
}

var Module = {
  canvas: document.getElementById('canvas'),
  // the program's banner, under the canvas
  print: (line) => { document.getElementById('banner').textContent += line + '\n'; },
  // the program's stderr, and the emulation's notes at start
  printErr: (line) => console.warn(line),
  preRun: [() => {
    addRunDependency('folder');
    startingFolder().then((folder) => {
      for (const name of Object.keys(folder.files)) FS.writeFile(name, folder.files[name]);
      document.getElementById('source').textContent = folder.source;
      removeRunDependency('folder');
    }, (error) => {
      document.getElementById('source').textContent = 'Cannot load the sample: ' + error.message;
    });
  }],
  onRuntimeInitialized: showCheck,
};

watchChoices();
