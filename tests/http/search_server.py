#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# search_server.py -- a stand-in of a place-name search service for the tests: the service's JSON for a few names, a request log with User-Agents, forced failures.
#
#   python3 tests/http/search_server.py [--port N] [--port-file F] [--log F]
#       [--places FILE] [--fail 403|429|500...] [--hang] [--html] [--cors]
#
# GET /search?q=NAME&format=jsonv2&limit=N answers a JSON array of the
# places of that name (case and surrounding spaces aside), best first, at
# most N (default 10), in the service's shape: lat and lon as strings,
# display_name, name, category, type, place_rank, importance,
# boundingbox [south, north, west, east] as strings, osm_type, osm_id,
# licence.  An unknown name answers [].  Without format=json or jsonv2 it
# answers an HTML page, as the public service does.  --places FILE adds or
# replaces places: a JSON object of name to a list of [display_name, lat,
# lon, type].  --fail CODE answers every request with that status and a
# short HTML body, --hang accepts and never answers, --html answers 200
# with HTML in place of the JSON, --cors adds Access-Control-Allow-Origin.
#
# It binds 127.0.0.1 on a free port (or --port), prints "port N" and writes
# N to --port-file once it listens.  Each request is one line of --log,
# written before the answer goes out: method, path with its query,
# User-Agent ("-" when none), status (0 for one it hangs on), and the time it
# came (seconds since the epoch), tab-separated.  SIGTERM or SIGINT stops it
# with exit status 0.
import argparse
import http.server
import json
import socketserver
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import serving  # noqa: E402

# name: (display_name, lat, lon, type), best first
PLACES = {
    "eiger": [
        ("Eiger, Grindelwald, Bern, Schweiz/Suisse/Svizzera/Svizra", "46.5775", "8.0053", "peak"),
        ("Eiger, Lauterbrunnen, Bern, Schweiz/Suisse/Svizzera/Svizra", "46.5501", "7.9801", "ridge"),
        ("Eigerweg, Bern, Schweiz/Suisse/Svizzera/Svizra", "46.9421", "7.4502", "residential"),
    ],
    "table mountain": [
        ("Table Mountain, Cape Town, Western Cape, South Africa", "-33.9628", "18.4038", "peak"),
    ],
    "fiji": [
        ("Taveuni, Northern, Fiji", "-16.95", "179.97", "island"),
    ],
}
LICENCE = "Data © OpenStreetMap contributors, ODbL 1.0. http://osm.org/copyright"
HTML = b"<!DOCTYPE html><html><head><title>Search</title></head><body>a search page</body></html>\n"


# one result in the service's jsonv2 shape
def result(name, index, entry):
    display, lat, lon, kind = entry
    la, lo = float(lat), float(lon)
    return {
        "place_id": 1000 + index, "licence": LICENCE, "osm_type": "node", "osm_id": 2000 + index,
        "lat": lat, "lon": lon, "category": "natural" if kind in ("peak", "ridge") else "place",
        "type": kind, "place_rank": 18, "importance": round(0.6 - index * 0.1, 3), "addresstype": kind,
        "name": display.split(",")[0], "display_name": display,
        "boundingbox": ["%.7f" % (la - 0.005), "%.7f" % (la + 0.005), "%.7f" % (lo - 0.005), "%.7f" % (lo + 0.005)],
    }


# the request handler: its settings live on the server object
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    # silence the standard per-request lines: our log is the record
    def log_message(self, format, *args):
        pass

    # one line of the request log
    def record(self, status):
        s = self.server
        line = "\t".join([self.command, self.path, self.headers.get("User-Agent") or "-", str(status),
                          "%.3f" % time.time()])
        with s.log_lock:
            if s.log:
                s.log.write(line + "\n")
                s.log.flush()

    # an answer with a body of its type
    def answer(self, status, body, kind):
        self.record(status)
        self.send_response(status)
        if self.server.cors:
            self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    # the JSON of the places the query names, or the page for a query without a format
    def search(self, query):
        q = urllib.parse.parse_qs(query)
        name = " ".join((q.get("q") or [""])[0].split()).lower()
        if (q.get("format") or [""])[0] not in ("json", "jsonv2"):
            return self.answer(200, HTML, "text/html; charset=utf-8")
        try:
            limit = max(1, min(40, int((q.get("limit") or ["10"])[0])))
        except ValueError:
            limit = 10
        found = [result(name, i, e) for i, e in enumerate(self.server.places.get(name, []))][:limit]
        body = json.dumps(found, ensure_ascii=False).encode()
        return self.answer(200, body, "application/json; charset=utf-8")

    # GET: the forced behaviour, or the search
    def do_GET(self):
        s = self.server
        if s.hang:
            self.record(0)
            while not s.stopping.is_set():
                time.sleep(0.05)
            return
        if s.fail:
            return self.answer(s.fail, b"<html><body>blocked</body></html>\n", "text/html")
        if s.html:
            return self.answer(200, HTML, "text/html; charset=utf-8")
        parts = urllib.parse.urlsplit(self.path)
        if parts.path.rstrip("/").endswith("/search") or parts.path == "/search":
            return self.search(parts.query)
        return self.answer(404, b"not found\n", "text/plain")


# the threaded server with the settings the handler reads
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


# the command line
def parse_args(argv):
    p = argparse.ArgumentParser(description="A stand-in of a place-name search service on 127.0.0.1, for the tests.")
    p.add_argument("--port", type=int, default=0, help="the port (default: a free one)")
    p.add_argument("--port-file", help="write the port here once listening")
    p.add_argument("--log", help="append one line per request here")
    p.add_argument("--places", help="a JSON object of name to [[display_name, lat, lon, type], ...]")
    p.add_argument("--fail", type=int, default=0, metavar="CODE", help="answer every request with this status")
    p.add_argument("--hang", action="store_true", help="accept requests and never answer")
    p.add_argument("--html", action="store_true", help="answer 200 with an HTML page in place of JSON")
    p.add_argument("--cors", action="store_true", help="add Access-Control-Allow-Origin: *")
    return p.parse_args(argv)


# the built-in places with those of --places over them
def load_places(path):
    places = {k: list(v) for k, v in PLACES.items()}
    if path:
        with open(path, encoding="utf-8") as f:
            for name, entries in json.load(f).items():
                places[" ".join(name.split()).lower()] = [tuple(str(x) for x in e) for e in entries]
    return places


# serve until SIGTERM or SIGINT
def main(argv):
    args = parse_args(argv)
    server = Server(("127.0.0.1", args.port), Handler)
    server.places = load_places(args.places)
    server.fail, server.hang, server.html, server.cors = args.fail, args.hang, args.html, args.cors
    server.stopping = threading.Event()
    server.log_lock = threading.Lock()
    server.log = open(args.log, "a", encoding="utf-8") if args.log else None
    return serving.serve(server, args.port_file)

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
