#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# tile_server.py -- a small HTTP server of one folder for the tests: byte ranges, a request log, forced answers, delay, throttling, CORS.
#
# The importer reads elevation tiles over HTTP the way it reads them from
# the public buckets: HEAD for the size, then GET with a Range header for
# the header and the blocks it needs.  This server gives the tests the
# same behaviour on 127.0.0.1 from a folder laid out in the real names:
#
#   python3 tests/http/tile_server.py --root DIR [--port-file F] [--log F]
#       [--answer CODE:PATH ...] [--delay SECONDS] [--rate BYTES_PER_SECOND] [--cors]
#       [--flaky CODE:COUNT:PATH ...] [--retry-after VALUE] [--hold PATH ...] [--cut PATH ...] [--html PATH ...]
#
# It binds 127.0.0.1 on a free port (or --port), prints "port N" on a line
# of its own and writes N to --port-file once it accepts connections.  Each
# request is one line of --log: method, path, the Range asked for, the
# status and the body bytes of the answer, tab-separated, written before
# the answer goes out, so a client that has its answer finds its line.  --answer 403:/a/b.tif makes that path answer 403 (any
# status; 404 for a file that is there), --delay waits before every answer,
# --rate sends bodies at most that fast, --cors lets a page of any origin
# read the answers (and their Content-Range).  For a page's fetches, each
# with the CORS headers when --cors is given, and a PATH ending in '*'
# taking every path below it: --flaky 503:2:/11/* answers 503 to the first
# two GETs of each such path and serves it from the third; --retry-after
# adds that Retry-After header to the forced and flaky answers; --hold
# never answers a GET of the path (the connection stays open until the
# server stops); --cut sends the headers and half the body, then closes;
# --html answers 200 with an HTML page in place of the file.  SIGTERM or SIGINT stops it:
# the listening socket closes, the log is flushed and it exits with 0.
import argparse
import http.server
import os
import re
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

CHUNK = 16384  # bytes sent between two throttle checks
NOT_A_TILE = b"<!DOCTYPE html>\n<html><head><title>Not found</title></head><body><p>No such tile.</p></body></html>\n"


# does path fall under one of the patterns (a pattern ending in '*' takes every path below it)?
def matches(path, patterns):
    return any(path == p or (p.endswith("*") and path.startswith(p[:-1])) for p in patterns)


# the byte range of a Range header over a file of size bytes: (first, last), None for none, "bad" when unsatisfiable
def parse_range(header, size):
    m = re.fullmatch(r"bytes=(\d*)-(\d*)", (header or "").strip())
    if not m or (m.group(1) == "" and m.group(2) == ""):
        return None
    if m.group(1) == "":
        n = int(m.group(2))
        return (max(0, size - n), size - 1) if n > 0 and size > 0 else "bad"
    first = int(m.group(1))
    last = int(m.group(2)) if m.group(2) else size - 1
    if first >= size or last < first:
        return "bad"
    return first, min(last, size - 1)


# the request handler: its settings live on the server object
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, as the buckets do

    # silence the standard per-request lines on stderr: our log is the record
    def log_message(self, format, *args):
        pass

    # one line of the request log
    def record(self, status, sent):
        s = self.server
        line = "\t".join([self.command, self.path, self.headers.get("Range") or "-", str(status), str(sent)])
        with s.log_lock:
            if s.log:
                s.log.write(line + "\n")
                s.log.flush()

    # the headers every answer carries
    def common_headers(self):
        if self.server.cors:
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges, Retry-After")

    # an answer without a file body
    def answer_status(self, status, head):
        body = b"" if head else ("%d\n" % status).encode()
        self.send_response(status)
        self.common_headers()
        if self.server.retry_after:
            self.send_header("Retry-After", self.server.retry_after)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.record(status, len(body))
        self.end_headers()
        if body:
            self.wfile.write(body)

    # write body bytes, no faster than the server's rate: each piece waits until its time has come
    def send_body(self, f, count):
        rate, sent, start = self.server.rate, 0, time.monotonic()
        piece = CHUNK if rate <= 0 else max(1024, min(CHUNK, int(rate / 20)))  # 20 pieces a second at most
        while sent < count:
            chunk = f.read(min(piece, count - sent))
            if not chunk:
                break
            if rate > 0:
                early = (sent + len(chunk)) / rate - (time.monotonic() - start)
                if early > 0:
                    time.sleep(early)
            self.wfile.write(chunk)
            sent += len(chunk)
        return sent

    # the file of the path under the root, or None when the path leaves it or names no file
    def local_file(self):
        rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        full = os.path.realpath(os.path.join(self.server.root, rel))
        if not full.startswith(self.server.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    # the status of a flaky path's GET while it still fails, or None
    def flaky_status(self, path):
        s = self.server
        for code, count, pattern in s.flaky:
            if matches(path, [pattern]):
                with s.log_lock:
                    s.flaky_seen[path] = s.flaky_seen.get(path, 0) + 1
                    return code if s.flaky_seen[path] <= count else None
        return None

    # --hold, --cut or --html for a GET of this path: True when it answered so
    def page_fault(self, path):
        s = self.server
        if matches(path, s.hold):
            self.record("held", 0)
            s.stopping.wait()
            self.close_connection = True
            return True
        if matches(path, s.html):
            self.send_response(200)
            self.common_headers()
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(NOT_A_TILE)))
            self.record(200, len(NOT_A_TILE))
            self.end_headers()
            self.wfile.write(NOT_A_TILE)
            return True
        full = self.local_file()
        if full is None or not matches(path, s.cut):
            return False
        with open(full, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.common_headers()
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.record("cut", len(body) // 2)
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()
        self.connection.shutdown(socket.SHUT_RDWR)
        self.close_connection = True
        return True

    # GET and HEAD: the forced answer, a page's fault, 404, the whole file or the range asked for
    def serve(self, head):
        s = self.server
        if s.delay > 0:
            time.sleep(s.delay)
        path = urllib.parse.urlsplit(self.path).path
        if path in s.answers:
            return self.answer_status(s.answers[path], head)
        status = None if head else self.flaky_status(path)
        if status:
            return self.answer_status(status, head)
        if not head and self.page_fault(path):
            return None
        full = self.local_file()
        if full is None:
            return self.answer_status(404, head)
        size = os.path.getsize(full)
        want = parse_range(self.headers.get("Range"), size)
        if want == "bad":
            self.send_response(416)
            self.common_headers()
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.record(416, 0)
            return self.end_headers()
        first, last = want if want else (0, size - 1)
        count = last - first + 1 if size > 0 else 0
        self.send_response(206 if want else 200)
        self.common_headers()
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(count))
        if want:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.record(206 if want else 200, 0 if head else count)
        self.end_headers()
        if not head and count > 0:
            with open(full, "rb") as f:
                f.seek(first)
                self.send_body(f, count)

    # a file, a range of it, or the status forced for its path
    def do_GET(self):
        self.serve(False)

    # the same without the body: the size for a client that asks first
    def do_HEAD(self):
        self.serve(True)

    # a page's preflight before a ranged cross-origin fetch
    def do_OPTIONS(self):
        self.send_response(204)
        self.common_headers()
        if self.server.cors:
            self.send_header("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS")
            self.send_header("Access-Control-Allow-Headers", "Range")
        self.send_header("Content-Length", "0")
        self.record(204, 0)
        self.end_headers()


# the threaded server with the settings the handler reads
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


# the command line: the folder, where to say the port, the log and the answers to force
def parse_args(argv):
    p = argparse.ArgumentParser(description="Serve a folder on 127.0.0.1 with byte ranges, for the tests.")
    p.add_argument("--root", required=True, help="the folder to serve")
    p.add_argument("--port", type=int, default=0, help="the port (default: a free one)")
    p.add_argument("--port-file", help="write the port here once listening")
    p.add_argument("--log", help="append one line per request here")
    p.add_argument("--answer", action="append", default=[], metavar="CODE:PATH",
                   help="answer CODE for PATH (e.g. 403:/dem/a.tif); repeatable")
    p.add_argument("--delay", type=float, default=0, help="seconds to wait before each answer")
    p.add_argument("--rate", type=float, default=0, help="bytes per second of each body at most (0: no limit)")
    p.add_argument("--cors", action="store_true", help="add Access-Control-Allow-Origin: *")
    p.add_argument("--flaky", action="append", default=[], metavar="CODE:COUNT:PATH",
                   help="answer CODE to the first COUNT GETs of PATH (or of each path below PATH ending in *)")
    p.add_argument("--retry-after", default="", help="the Retry-After header of the forced and flaky answers")
    p.add_argument("--hold", action="append", default=[], metavar="PATH", help="never answer a GET of PATH")
    p.add_argument("--cut", action="append", default=[], metavar="PATH", help="send half the body of PATH, then close")
    p.add_argument("--html", action="append", default=[], metavar="PATH", help="answer an HTML page for PATH")
    return p.parse_args(argv)


# the flaky paths as a list of (status, count, path or prefix*)
def parse_flaky(items):
    flaky = []
    for item in items:
        m = re.fullmatch(r"([1-5]\d\d):(\d+):(/.*)", item)
        if not m:
            sys.exit("tile_server.py: --flaky takes CODE:COUNT:/PATH, not %r" % item)
        flaky.append((int(m.group(1)), int(m.group(2)), m.group(3)))
    return flaky


# the forced answers as a table of path to status
def parse_answers(items):
    answers = {}
    for item in items:
        code, sep, path = item.partition(":")
        if not sep or not code.isdigit() or not path.startswith("/"):
            sys.exit("tile_server.py: --answer takes CODE:/PATH, not %r" % item)
        answers[path] = int(code)
    return answers


# serve until SIGTERM or SIGINT
def main(argv):
    args = parse_args(argv)
    server = Server(("127.0.0.1", args.port), Handler)
    server.root = os.path.realpath(args.root)
    server.answers = parse_answers(args.answer)
    server.flaky, server.flaky_seen, server.retry_after = parse_flaky(args.flaky), {}, args.retry_after
    server.hold, server.cut, server.html = args.hold, args.cut, args.html
    server.stopping = threading.Event()  # set at the end: held connections are let go
    server.delay, server.rate, server.cors = args.delay, args.rate, args.cors
    server.log_lock = threading.Lock()
    server.log = open(args.log, "a") if args.log else None
    port = server.server_address[1]
    # a signal ends serve_forever from another thread, since it blocks this one
    stop = lambda *_: (server.stopping.set(), threading.Thread(target=server.shutdown, daemon=True).start())
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)  # whole or absent, for a reader that polls
    print("port %d" % port, flush=True)
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    if server.log:
        with server.log_lock:
            server.log.close()
            server.log = None
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
