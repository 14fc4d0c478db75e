// SPDX-License-Identifier: MIT
// search.js -- a place found by its name: one request to a search service of OpenStreetMap's names, its results as buttons.
//
// The service is the public one unless the page's ?geocoder=URL names
// another of the same interface.  Its rules are the page's: one request
// for each search the user sends (Enter or the button, never while
// typing), the browser's own Referer naming the page, the credit shown
// with the results.  The results of the last search are kept for the tab,
// so that after the flight (a restart) the others can still be chosen.
'use strict';

export const PUBLIC_SERVICE = 'https://nominatim.openstreetmap.org/';
export const CREDIT = '© OpenStreetMap contributors';
export const MOST = 5;  // results asked for and shown
const KEPT_KEY = 'orvanel-search';  // session storage: the last search and its results

// the service's base address: ?geocoder= or the public one, with one '/' at its end
export function service(search) {
  const given = new URLSearchParams(search).get('geocoder');
  const base = given || PUBLIC_SERVICE;
  return base.endsWith('/') ? base : base + '/';
}

// the request's address for a name
export function requestUrl(base, name) {
  const url = new URL('search', base);
  url.search = new URLSearchParams({q: name, format: 'jsonv2', limit: String(MOST)}).toString();
  return url.href;
}

// one result of the service's answer in the page's terms: {name, kind, lat, lon}, or null when it has no position
export function result(item) {
  const lat = Number.parseFloat(item.lat), lon = Number.parseFloat(item.lon);
  if (!Number.isFinite(lat) || !Number.isFinite(lon)) return null;
  const kind = [item.type, item.category || item.class].filter((word) => word && word !== 'yes').join(', ');
  return {name: item.display_name || item.name || 'a place', kind: kind.replace(/_/g, ' '), lat: lat, lon: lon};
}

// the service's answer (its reply's text) as results, best first; an Error in words when it is not an answer
export function results(text, base) {
  let answer;
  try {
    answer = JSON.parse(text);
  } catch (error) {
    throw new Error('The search service at ' + base + ' answered with something other than search results ' +
                    '(not JSON): it is not a search service of this kind, or not its address.');
  }
  if (!Array.isArray(answer))
    throw new Error('The search service at ' + base + ' answered with something other than a list of places.');
  return answer.map(result).filter((found) => found).slice(0, MOST);
}

// the words for a reply the service refused
function refusal(reply, base) {
  const status = 'HTTP ' + reply.status + (reply.statusText ? ' ' + reply.statusText : '');
  const why = reply.status === 429 ? ': too many searches for now; wait a minute and search again'
            : reply.status === 403 ? ': it refuses this page (the public service blocks pages that break its usage rules)'
            : '';
  return new Error('The search service at ' + base + ' refused the search (' + status + ')' + why + '.');
}

// The places the service finds for a name: [{name, kind, lat, lon}],
// best first; an Error in words when there is no answer.
export async function find(name, base) {
  let url, reply;
  try {
    url = requestUrl(base, name);
  } catch (error) {
    throw new Error('The search service\'s address "' + base + '" (?geocoder= in the page\'s address) is not a web address.');
  }
  try {
    reply = await fetch(url, {credentials: 'omit', headers: {Accept: 'application/json'}});
  } catch (error) {
    throw new Error('The search service at ' + base + ' gave no answer the page may read: it cannot be reached ' +
                    '(offline, or a wrong address), or it answered with a block page (too many searches, or a ' +
                    'refused client), which comes without the header that lets pages read it (CORS) and so looks ' +
                    'to the page like no answer at all. Wait a minute and search again, or name another service ' +
                    'with ?geocoder=.');
  }
  if (!reply.ok) throw refusal(reply, base);
  return results(await reply.text(), base);
}

// a result's position as the place field takes it
export function position(found) {
  return found.lat + ', ' + found.lon;
}

// a result's words on its button: "Eiger, Bern, Switzerland (peak, natural): 46.5776 N, 8.0054 E"
export function label(found) {
  const lat = Math.abs(found.lat).toFixed(4) + (found.lat < 0 ? ' S' : ' N');
  const lon = Math.abs(found.lon).toFixed(4) + (found.lon < 0 ? ' W' : ' E');
  return found.name + (found.kind ? ' (' + found.kind + ')' : '') + ': ' + lat + ', ' + lon;
}

// the last search kept for the tab: {name, found} or null
export function kept() {
  try {
    return JSON.parse(sessionStorage.getItem(KEPT_KEY) || 'null');
  } catch (error) {
    return null;
  }
}

// keep a search for the tab (where session storage is off, the results last until the restart)
export function keep(name, found) {
  try {
    sessionStorage.setItem(KEPT_KEY, JSON.stringify({name: name, found: found}));
  } catch (error) {
    // nothing kept: the flight still happens
  }
}
