// SPDX-License-Identifier: MIT
// keep.js -- the folder the program restarts on, kept in this browser's IndexedDB for this tab across the reload.
//
// The program reads its files once, at start, so a new folder means a
// fresh start: the page keeps the folder, reloads, and writes it for the
// program before main runs.  The tab's session storage names the record
// (an id for the tab, so two tabs keep two folders); the bytes go to
// IndexedDB, which takes far more than session storage's five million
// characters.  Records that closed tabs left behind are removed a day on.
'use strict';

export const keep = {
  LIMIT: 100 * 1000 * 1000,  // bytes of files kept for one restart, in all
  DATABASE: 'orvanel',
  STORE: 'folders',
  TAB_KEY: 'orvanel-tab',    // session storage: this tab's record
  KEPT_KEY: 'orvanel-kept',  // session storage: a record was kept, so its absence is worth a word
  STALE: 24 * 3600 * 1000,   // milliseconds after which another tab's record is taken as left behind

  // a request's or transaction's end as a promise
  settle(request) {
    return new Promise((resolve, reject) => {
      request.onsuccess = request.oncomplete = () => resolve(request.result);
      request.onerror = request.onabort = () => reject(request.error);
    });
  },

  // the database, with its one store made on first use
  async open() {
    if (typeof indexedDB === 'undefined') throw new Error('this browser gives the page no storage (IndexedDB)');
    const request = indexedDB.open(keep.DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(keep.STORE);
    try {
      return await keep.settle(request);
    } catch (error) {
      throw new Error('this browser does not let the page keep files (' + ((error && error.name) || 'storage refused') + ')');
    }
  },

  // this tab's id, made on its first use (null where session storage is off)
  tab() {
    try {
      let id = sessionStorage.getItem(keep.TAB_KEY);
      if (!id) {
        id = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
        sessionStorage.setItem(keep.TAB_KEY, id);
      }
      return id;
    } catch (error) {
      return null;
    }
  },

  // one transaction on the store: body(store) makes the requests; resolves with body's result once it commits
  async change(mode, body) {
    const db = await keep.open();
    try {
      const transaction = db.transaction(keep.STORE, mode);
      const result = body(transaction.objectStore(keep.STORE));
      await keep.settle(transaction);
      return result instanceof IDBRequest ? result.result : result;
    } finally {
      db.close();
    }
  },

  // the bytes of a folder's files, in all
  size(folder) {
    return Object.values(folder.files).reduce((sum, bytes) => sum + bytes.length, 0);
  },

  // keep folder ({files: {name: Uint8Array}, ...}) for this tab's restart; an Error in words when it cannot be
  async save(folder) {
    const id = keep.tab();
    if (!id) throw new Error('this browser does not let the page remember anything for this tab (session storage is off)');
    try {
      await keep.change('readwrite', (store) => store.put({saved: Date.now(), folder: folder}, id));
    } catch (error) {
      if (error && error.name === 'QuotaExceededError')
        throw new Error('the browser has no room left to keep ' + keep.megabytes(keep.size(folder)) + ' for this site');
      throw error instanceof Error ? error : new Error('the browser refused to keep the files');
    }
    sessionStorage.setItem(keep.KEPT_KEY, '1');
  },

  // {folder, lost}: this tab's folder or null, and whether one was kept but is gone
  async load() {
    let wanted = false;
    try {
      wanted = sessionStorage.getItem(keep.KEPT_KEY) === '1';
    } catch (error) {
      return {folder: null, lost: false};
    }
    if (!wanted) return {folder: null, lost: false};
    const id = keep.tab();
    const record = await keep.change('readonly', (store) => store.get(id)).catch(() => null);
    if (!record) {
      sessionStorage.removeItem(keep.KEPT_KEY);  // said once
      return {folder: null, lost: true};
    }
    keep.tidy(id, record);
    return {folder: record.folder, lost: false};
  },

  // mark this tab's record fresh and remove the ones closed tabs left behind (nothing waits for it)
  tidy(id, record) {
    keep.change('readwrite', (store) => {
      store.put({saved: Date.now(), folder: record.folder}, id);
      store.openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) return;
        if (cursor.key !== id && !(Date.now() - cursor.value.saved < keep.STALE)) cursor.delete();
        cursor.continue();
      };
    }).catch(() => {});
  },

  // forget this tab's folder: the next start is on the sample
  async forget() {
    try {
      sessionStorage.removeItem(keep.KEPT_KEY);
    } catch (error) {
      return;
    }
    const id = keep.tab();
    await keep.change('readwrite', (store) => store.delete(id)).catch(() => {});
  },

  // a size in the page's words: "3.6 MB", "812 kB"
  megabytes(bytes) {
    if (bytes < 1000 * 1000) return Math.max(1, Math.round(bytes / 1000)) + ' kB';
    return (bytes / 1e6).toFixed(bytes < 1e7 ? 1 : 0) + ' MB';
  },
};
