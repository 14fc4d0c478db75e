#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# tile_server.py -- a small HTTP server of one folder for the tests: byte ranges, a request log, forced answers, faults, delay, throttling, CORS.
#
# The importer reads elevation and land-cover tiles over HTTP the way it reads them from
# the public buckets: HEAD for the size, then GET with a Range header for
# the header and the blocks it needs.  This server gives the tests the
# same behaviour on 127.0.0.1 from a folder laid out in the real names:
#
#   python3 tests/http/tile_server.py --root DIR [--port-file F] [--log F]
#       [--answer CODE:PATH ...] [--fault KIND:PATH ...] [--delay SECONDS] [--rate BYTES_PER_SECOND] [--cors]
#       [--flaky CODE:COUNT:PATH ...] [--retry-after VALUE]
#
# It binds 127.0.0.1 on a free port (or --port), prints "port N" on a line
# of its own and writes N to --port-file once it accepts connections.  Each
# request is one line of --log: method, path, the Range asked for, the
# status and the body bytes of the answer, tab-separated, written before
# the answer goes out, so a client that has its answer finds its line.  --answer 403:/a/b.tif makes that path answer 403 (any
# status; 404 for a file that is there), --fault KIND:PATH fails that path
# (or every path below a PATH ending in '*') as a bad network or server
# does (FAULTS below), --delay waits before every answer,
# --rate sends bodies at most that fast, --cors lets a page of any origin
# read the answers (and their Content-Range), faults' answers included;
# --flaky 503:2:/11/* answers 503 to the first two GETs of each path below
# /11/ and serves it from the third; --retry-after adds that Retry-After
# header to the forced and flaky answers.  SIGTERM or SIGINT stops it:
# the listening socket closes, the log is flushed and it exits with 0.
import argparse
import http.server
import os
import re
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

CHUNK = 16384  # bytes sent between two throttle checks

# what --fault KIND makes of a request for its path
FAULTS = {
    "silent": "any request is read and never answered: the connection stays open",
    "stall": "GET answers its headers and half the body, then nothing more: the connection stays open",
    "short": "GET answers its headers and half the body, then closes: the body is cut short",
    "html": "HEAD and GET answer 200 with an HTML page in place of the file",
    "reset": "GET is answered by a reset of the connection",
    "getNNN": "GET answers status NNN (e.g. get403, get500); HEAD answers as without the fault",
}
HTML_PAGE = b"<!DOCTYPE html>\n<html><head><title>Not here</title></head><body><p>No such bucket.</p></body></html>\n"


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
            if path == pattern or (pattern.endswith("*") and path.startswith(pattern[:-1])):
                with s.log_lock:
                    s.flaky_seen[path] = s.flaky_seen.get(path, 0) + 1
                    return code if s.flaky_seen[path] <= count else None
        return None

    # the fault --fault sets for this request's path, or None
    def fault(self, path):
        for pattern, kind in self.server.faults:
            if path == pattern or (pattern.endswith("*") and path.startswith(pattern[:-1])):
                return kind
        return None

    # hold the connection open, saying nothing, until the server stops
    def hold(self):
        self.record("held", 0)
        self.wfile.flush()
        self.server.stopping.wait()
        self.close_connection = True

    # a fault's answer for a GET (head False) or HEAD; True when it answered, False to serve as usual
    def serve_fault(self, kind, head, full):
        if kind == "silent":
            self.hold()
        elif kind == "html":
            self.send_response(200)
            self.common_headers()
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(HTML_PAGE)))
            self.record(200, 0 if head else len(HTML_PAGE))
            self.end_headers()
            if not head:
                self.wfile.write(HTML_PAGE)
        elif head:
            return False
        elif kind.startswith("get"):
            self.answer_status(int(kind[3:]), head)
        elif kind == "reset":
            self.record("reset", 0)
            # a linger of 0 makes close() send RST in place of FIN
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        else:
            return self.serve_half(kind, full)
        return True

    # stall or short: the headers of the whole answer, half its body, then silence or a close
    def serve_half(self, kind, full):
        if full is None:
            return False
        size = os.path.getsize(full)
        want = parse_range(self.headers.get("Range"), size)
        first, last = want if want and want != "bad" else (0, size - 1)
        count = last - first + 1
        self.send_response(206 if want else 200)
        self.common_headers()
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(count))
        if want:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.record(kind, count // 2)
        self.end_headers()
        with open(full, "rb") as f:
            f.seek(first)
            self.wfile.write(f.read(count // 2))
        if kind == "stall":
            self.hold()
        else:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        return True

    # GET and HEAD: the forced answer, a fault, 404, the whole file or the range asked for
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
        kind = self.fault(path)
        if kind and self.serve_fault(kind, head, self.local_file()):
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
    p.add_argument("--fault", action="append", default=[], metavar="KIND:PATH",
                   help="fail PATH (or every path below PATH ending in *) as KIND: " + ", ".join(FAULTS))
    p.add_argument("--delay", type=float, default=0, help="seconds to wait before each answer")
    p.add_argument("--rate", type=float, default=0, help="bytes per second of each body at most (0: no limit)")
    p.add_argument("--cors", action="store_true", help="add Access-Control-Allow-Origin: *")
    p.add_argument("--flaky", action="append", default=[], metavar="CODE:COUNT:PATH",
                   help="answer CODE to the first COUNT GETs of PATH (or of each path below PATH ending in *)")
    p.add_argument("--retry-after", default="", help="the Retry-After header of the forced and flaky answers")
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


# the faults as a list of (path or prefix*, kind), in the order given
def parse_faults(items):
    faults = []
    for item in items:
        kind, sep, path = item.partition(":")
        known = kind in FAULTS or re.fullmatch(r"get[1-5]\d\d", kind)
        if not sep or not known or not path.startswith("/"):
            sys.exit("tile_server.py: --fault takes KIND:/PATH with KIND one of %s, not %r" % (", ".join(FAULTS), item))
        faults.append((path, kind))
    return faults


# serve until SIGTERM or SIGINT
def main(argv):
    args = parse_args(argv)
    server = Server(("127.0.0.1", args.port), Handler)
    server.root = os.path.realpath(args.root)
    server.answers = parse_answers(args.answer)
    server.faults = parse_faults(args.fault)
    server.flaky, server.flaky_seen, server.retry_after = parse_flaky(args.flaky), {}, args.retry_after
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
