// SPDX-License-Identifier: MIT
// test_fetching.mjs -- the page's tile fetches (platform/web/fetching.js) under Node, against a stand-in server: retries, their pauses, Retry-After, words.
//
// Usage: node test_fetching.mjs SOURCE_DIR
// fetch and the timers are stand-ins: each request answers from a script of
// statuses, and every pause is recorded and taken at once.  Exit status 0
// when every check holds.
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const source = process.argv[2];
let failures = 0;

// a check's outcome, printed; a fault counted
function check(what, ok, detail) {
  console.log((ok ? 'ok: ' : 'FAIL: ') + what + (ok ? '' : ': ' + detail));
  if (!ok) failures++;
}

// a wait of 1000 s for a byte (?wait=), so the silence timer is told from a retry's pause
globalThis.location = new URL('http://127.0.0.1:8080/orvanel.html?wait=1000');
// a pause that never ended leaves nothing to run: Node would end quietly, as if all were well
process.on('beforeExit', () => {
  console.log('FAIL: a fetch never ended');
  process.exit(1);
});
const pauses = [];
const realTimeout = globalThis.setTimeout;
// the silence timer (the page's wait) never fires; any shorter wait is a retry's pause, taken at once
globalThis.setTimeout = (fn, ms) => {
  if (ms >= 1000 * 1000) return realTimeout(() => {}, 0);
  pauses.push(ms);
  return realTimeout(fn, 0);
};

// a stand-in fetch answering the statuses of script in turn (a number, or [status, Retry-After])
function serve(script) {
  let k = 0;
  const asked = [];
  globalThis.fetch = async (url) => {
    asked.push(url);
    const step = script[Math.min(k++, script.length - 1)];
    const [status, after] = Array.isArray(step) ? step : [step, null];
    const body = status === 200 ? new Uint8Array([137, 80, 78, 71]) : new Uint8Array(0);
    return new Response(status === 204 ? null : body, {status, headers: after === null ? {} : {'Retry-After': after}});
  };
  return asked;
}

const fetching = await import(pathToFileURL(path.join(source, 'platform', 'web', 'fetching.js')));
// five seconds on, up to the next whole second: an HTTP date has no fraction, and
// one cut short could leave less than 4 s once the cases before this one have run
const soon = new Date(Math.ceil((Date.now() + 5000) / 1000) * 1000).toUTCString();
const cases = [  // what, the server's script, requests, pauses (ms, approximately for a date), the outcome
  ['a tile at once', [200], 1, [], 'bytes'],
  ['a missing tile is open sea, not asked again', [404], 1, [], 'null'],
  ['503 twice, then the tile: growing pauses', [503, 503, 200], 3, [1000, 2000], 'bytes'],
  ['429 with Retry-After in seconds', [[429, '4'], 200], 2, [4000], 'bytes'],
  ['502 with Retry-After as a date', [[502, soon], 200], 2, [5000], 'bytes'],
  ['504 asking for too long a pause: 30 s at most', [[504, '600'], 200], 2, [30000], 'bytes'],
  ['a Retry-After of no form: the growing pause', [[503, 'soon'], 200], 2, [1000], 'bytes'],
  ['500 every time: three tries, then words', [500], 3, [1000, 2000], /HTTP 500.*\(asked 3 times\)/],
  ['403 is not asked again', [403], 1, [], /refused .*HTTP 403\.$/],
];
for (const [what, script, requests, expected, outcome] of cases) {
  const asked = serve(script);
  pauses.length = 0;
  let result;
  try {
    const bytes = await fetching.fetchTile('http://127.0.0.1:9/11/1068/723.png', {requests: 0, bytes: 0},
                                           new AbortController());
    result = bytes === null ? 'null' : bytes instanceof Uint8Array ? 'bytes' : String(bytes);
  } catch (error) {
    result = error;
  }
  const near = pauses.length === expected.length && pauses.every((ms, k) => Math.abs(ms - expected[k]) <= 1000);
  const right = outcome instanceof RegExp ? result instanceof Error && outcome.test(result.message) : result === outcome;
  check(what, asked.length === requests && near && right,
        JSON.stringify({requests: asked.length, pauses, result: String(result && result.message || result)}));
}

// a cut stopped (Cancel) during a pause ends with the stop's own reason, asking no more
{
  const asked = serve([503]);
  const stop = new AbortController();
  globalThis.setTimeout = (fn) => realTimeout(() => {}, 0);  // the pause never ends by itself
  const pending = fetching.fetchTile('http://127.0.0.1:9/t.png', {requests: 0, bytes: 0}, stop).catch((e) => e);
  await new Promise((resolve) => realTimeout(resolve, 10));
  stop.abort(new Error('The fetch was cancelled.'));
  const error = await pending;
  check('Cancel during a pause ends the fetch with its words', error instanceof Error &&
        error.message === 'The fetch was cancelled.' && asked.length === 1, String(error) + ', ' + asked.length);
}
process.exit(failures ? 1 : 0);
