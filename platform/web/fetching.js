// SPDX-License-Identifier: MIT
// fetching.js -- one terrain tile fetched as a bad network allows: given up after a silence, retried when the server asks, every failure in words.
//
// Each request has an AbortController of its own: it is aborted when no
// byte has come for the page's wait (30 s, or ?wait=SECONDS), or when the
// whole cut stops (the Cancel button, or another tile's failure).  A busy
// or failing server (429, 500, 502, 503, 504) is asked again, three tries
// in all, after a growing pause or the Retry-After it sends.  The browser's
// own words ("Failed to fetch") never reach the page: each failure is said
// as what happened, at which server.
'use strict';

export const WAIT = 30;          // seconds without a byte after which a request is given up
const TRIES = 3;                 // requests of one tile at most
const RETRIED = [429, 500, 502, 503, 504];
const FIRST_PAUSE = 1000;        // milliseconds before the second try; doubled for each later one
const LONGEST_PAUSE = 30 * 1000; // a Retry-After is honoured up to this

// the seconds a request may go without a byte: the page's ?wait=SECONDS, else WAIT
export function waitSeconds() {
  const asked = Number(new URLSearchParams(location.search).get('wait'));
  return asked > 0 ? asked : WAIT;
}

// a failure of the whole cut: stop.signal's reason when it was stopped, else this one
function stopped(stop, error) {
  return stop.signal.aborted && stop.signal.reason instanceof Error ? stop.signal.reason : error;
}

// the milliseconds a Retry-After header asks for (seconds or a date), or null
export function retryAfter(header) {
  if (!header) return null;
  const seconds = Number(header);
  if (Number.isFinite(seconds) && seconds >= 0) return seconds * 1000;
  const date = Date.parse(header);
  return Number.isNaN(date) ? null : Math.max(0, date - Date.now());
}

// the pause before try number next (2, 3, ...): the server's Retry-After if it sent one, else a growing one
export function pauseBefore(next, header) {
  const asked = retryAfter(header);
  return Math.min(asked === null ? FIRST_PAUSE * 2 ** (next - 2) : asked, LONGEST_PAUSE);
}

// wait ms, or until the cut stops
function pause(ms, stop) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(resolve, ms);
    stop.signal.addEventListener('abort', () => {
      clearTimeout(timer);
      reject(stopped(stop, new Error('stopped')));
    }, {once: true});
  });
}

// the body of reply, read piece by piece; alive() is called on each piece (it re-arms the silence timer)
async function body(reply, alive, counts) {
  const reader = reply.body.getReader();
  const pieces = [];
  let length = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    alive();
    pieces.push(value);
    length += value.length;
    counts.bytes += value.length;
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

// why no answer could be read from url, in words (a probe without CORS tells a blocked answer from none)
async function unreached(url, counts) {
  const server = new URL(url).origin;
  if (location.protocol === 'https:' && url.startsWith('http:'))
    return new Error('The tile server ' + server + ' is not reachable from this https:// page: a browser does ' +
                     'not let it fetch http:// addresses. Use an https:// server.');
  let answered = false;
  counts.requests++;
  try {
    await fetch(url, {mode: 'no-cors', credentials: 'omit', signal: AbortSignal.timeout(waitSeconds() * 1000)});
    answered = true;
  } catch (probe) {
    answered = false;
  }
  return new Error(answered
    ? 'The tile server ' + server + ' answered, but the browser blocked the page from reading ' + url +
      ': the likely cause is that the server does not let other sites read its tiles (it sends no ' +
      'Access-Control-Allow-Origin header, CORS). Use a server that does.'
    : 'The tile server ' + server + ' could not be reached for ' + url + ' (no answer: the address is wrong, ' +
      'the server is down, or this machine is offline).');
}

// One GET of url: {status, statusText, retryAfter, bytes (when ok)}; an Error in words when no answer came,
// when it went silent for the wait, or when the connection broke while the body came.
export async function request(url, counts, stop) {
  const wait = waitSeconds();
  const own = new AbortController();
  let silent = false, timer = 0, answered = false;
  const alive = () => {
    clearTimeout(timer);
    timer = setTimeout(() => { silent = true; own.abort(); }, wait * 1000);
  };
  const onStop = () => own.abort();
  stop.signal.addEventListener('abort', onStop);
  alive();
  counts.requests++;
  try {
    const reply = await fetch(url, {credentials: 'omit', signal: own.signal});
    answered = true;
    alive();
    const answer = {status: reply.status, statusText: reply.statusText, retryAfter: reply.headers.get('Retry-After')};
    if (reply.ok) answer.bytes = await body(reply, alive, counts);
    else reply.body && reply.body.cancel().catch(() => {});
    return answer;
  } catch (error) {
    if (stop.signal.aborted) throw stopped(stop, error);
    const server = new URL(url).host;
    if (silent)
      throw new Error('The tile server ' + server + ' sent nothing for ' + wait + ' s ' + (answered ? 'while ' + url +
                      ' arrived' : 'after the page asked for ' + url) + ': it timed out (the server or the network ' +
                      'is too slow or stuck). Try again later, or another server.');
    if (answered)
      throw new Error('The connection to the tile server ' + server + ' broke while ' + url + ' arrived. Try ' +
                      'again: the network may have dropped for a moment.');
    throw await unreached(url, counts);
  } finally {
    clearTimeout(timer);
    stop.signal.removeEventListener('abort', onStop);
  }
}

// One tile's PNG bytes, or null when the server has none (404: open sea); retried on a busy or failing
// server; an Error in words on any other failure.
export async function fetchTile(url, counts, stop) {
  for (let attempt = 1; ; attempt++) {
    const reply = await request(url, counts, stop);
    if (reply.status === 404) return null;
    if (reply.bytes) return reply.bytes;
    if (RETRIED.includes(reply.status) && attempt < TRIES) {
      await pause(pauseBefore(attempt + 1, reply.retryAfter), stop);
      continue;
    }
    throw new Error('The tile server ' + new URL(url).origin + ' refused ' + url + ': HTTP ' + reply.status +
                    (reply.statusText ? ' ' + reply.statusText : '') +
                    (attempt > 1 ? ' (asked ' + attempt + ' times)' : '') + '.');
  }
}
