// SPDX-License-Identifier: MIT
// test_search_module.mjs -- the page's search module (search.js) under Node: the request it makes, the service's answers it reads, the words of its results.
//
// Usage: node test_search_module.mjs SOURCE_DIR
// Exit status 0 when every check holds.  The browser test flies the results; this holds the reading of odd answers.
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const search = await import(pathToFileURL(path.join(process.argv[2], 'platform', 'web', 'search.js')).href);
let failures = 0;

// a check's outcome, printed; a fault counted
function check(what, got, want) {
  const ok = JSON.stringify(got) === JSON.stringify(want);
  console.log((ok ? 'ok: ' : 'FAIL: ') + what + (ok ? '' : ': ' + JSON.stringify(got) + ', not ' + JSON.stringify(want)));
  if (!ok) failures++;
}

// the service: ?geocoder= or the public one, always with one '/' at its end
for (const [query, want] of [
  ['', 'https://nominatim.openstreetmap.org/'],
  ['?geocoder=http://127.0.0.1:8081', 'http://127.0.0.1:8081/'],
  ['?tiles=x&geocoder=http://127.0.0.1:8081/api/', 'http://127.0.0.1:8081/api/'],
]) check('service of ' + JSON.stringify(query), search.service(query), want);

// the request: below the base, the name escaped, the service's format and at most five
check('request', search.requestUrl('http://127.0.0.1:8081/api/', 'Piz Buin & co'),
      'http://127.0.0.1:8081/api/search?q=Piz+Buin+%26+co&format=jsonv2&limit=5');

// answers read as results: positions as strings, kinds, a place without a position left out, five at most
const place = (name, lat, lon, extra) => Object.assign({display_name: name, lat: lat, lon: lon}, extra || {});
const cases = [
  ['positions as strings, a kind of two words', [place('Eiger', '46.5775', '8.0053', {type: 'peak', category: 'natural'})],
   [{name: 'Eiger', kind: 'peak, natural', lat: 46.5775, lon: 8.0053}]],
  ['plain json\'s class, a "yes" type left out, underscores as spaces',
   [place('A', '1', '2', {type: 'yes', class: 'building'}), place('B', '-3.5', '-4', {type: 'nature_reserve'})],
   [{name: 'A', kind: 'building', lat: 1, lon: 2}, {name: 'B', kind: 'nature reserve', lat: -3.5, lon: -4}]],
  ['a result without a position left out', [place('C', '', '5'), place('D', '6', 'x'), place('E', '7', '8')],
   [{name: 'E', kind: '', lat: 7, lon: 8}]],
  ['five at most', Array.from({length: 8}, (_, k) => place('P' + k, String(k), '0')),
   [0, 1, 2, 3, 4].map((k) => ({name: 'P' + k, kind: '', lat: k, lon: 0}))],
  ['no match', [], []],
];
for (const [what, answer, want] of cases) check(what, search.results(JSON.stringify(answer), 'base'), want);

// an answer that is no list of places is an Error in words
for (const [what, text, word] of [['HTML', '<html>blocked</html>', 'not JSON'],
                                  ['an object', '{"error": "Unable to geocode"}', 'other than a list of places']]) {
  let said = '';
  try {
    search.results(text, 'http://x/');
  } catch (error) {
    said = error.message;
  }
  check(what + ' refused in words', said.includes(word) && said.includes('http://x/'), true);
}

// a result's words: its name, kind and position with hemispheres
check('label', search.label({name: 'Table Mountain', kind: 'peak', lat: -33.96284, lon: 18.40376}),
      'Table Mountain (peak): 33.9628 S, 18.4038 E');
check('label without a kind', search.label({name: 'X', kind: '', lat: 0, lon: -0.5}), 'X: 0.0000 N, 0.5000 W');

process.exit(failures ? 1 : 0);
