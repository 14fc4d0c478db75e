// SPDX-License-Identifier: MIT
// sw.js -- the page's service worker: the page's own files kept in this browser, so that a reload offline still opens the page.
//
// Every request for a file of the page's own folder goes to the server
// first, so a new build is seen at once; its answer is kept, and when the
// server cannot be reached the kept copy answers instead.  The files are
// kept at install (the fixed list below) and as they are fetched; the page
// also names the files it loaded (a message of {keep: [url]}), since the
// first visit loads them before this worker runs.  Requests elsewhere (the
// terrain tiles) are left alone.  The last folder comes back from the
// page's IndexedDB copy, not from here.
'use strict';

const CACHE = 'orvanel-page-1';
const FILES = ['./', 'orvanel.html', 'index.html', 'orvanel.js', 'orvanel.wasm', 'page.js', 'calls.js', 'keep.js',
               'place.js', 'fetching.js', 'seam.js', 'words.js', 'features.js', 'link.js', 'search.js', 'film.js',
               'gpx.js', 'scale.js', 'heightmap.bmp', 'waves.bmp', 'ground.bmp'];

// is this a request for one of the page's own files?
function own(request) {
  return request.method === 'GET' && new URL(request.url).origin === self.location.origin;
}

// the server's answer, kept when it is whole; the kept copy when the server cannot be reached
async function answer(request) {
  const cache = await caches.open(CACHE);
  try {
    const reply = await fetch(request);
    if (reply.ok && reply.status === 200) await cache.put(request, reply.clone());
    return reply;
  } catch (error) {
    const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    if (kept) return kept;
    throw error;
  }
}

// keep these addresses of the page's folder, each as the server gives it now (one that fails is left out)
async function keepFiles(urls) {
  const cache = await caches.open(CACHE);
  await Promise.all(urls.map((url) => cache.add(url).catch(() => {})));
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepFiles(FILES).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  const old = caches.keys().then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))));
  event.waitUntil(old.then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (own(event.request)) event.respondWith(answer(event.request));
});

self.addEventListener('message', (event) => {
  const urls = event.data && Array.isArray(event.data.keep) ? event.data.keep : [];
  const mine = urls.filter((url) => new URL(url, self.location.href).origin === self.location.origin);
  event.waitUntil(keepFiles(mine));
});
