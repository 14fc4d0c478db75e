# SPDX-License-Identifier: MIT
# range_server.py -- a tiny HTTP server on 127.0.0.1 for the importer's tests: files of one folder, byte ranges, a count of bytes served.
#
#   python3 range_server.py FOLDER PORT_FILE
# serves FOLDER's files (GET and HEAD, with "Range: bytes=A-B") on a port it
# picks, written to PORT_FILE once it listens.  GET /_served answers the
# bytes of file contents served so far, GET /_reset sets that count to 0;
# neither is counted.  It runs until it is killed.
import http.server
import os
import re
import sys
import threading

FOLDER = os.path.realpath(sys.argv[1])
SERVED = [0]
LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    """One request: a file, a range of it, or the count."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        """Quiet: the tests read the count, not a log."""

    def reply(self, status, body, headers=()):
        """Send status, headers and body (none for HEAD)."""
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        """As GET, without the body."""
        self.do_GET()

    def do_GET(self):
        """The count, the reset, or the file asked for (whole or a range)."""
        if self.path == "/_served":
            with LOCK:
                return self.reply(200, str(SERVED[0]).encode())
        if self.path == "/_reset":
            with LOCK:
                SERVED[0] = 0
            return self.reply(200, b"0")
        path = os.path.realpath(os.path.join(FOLDER, self.path.split("?")[0].lstrip("/")))
        if not path.startswith(FOLDER + os.sep) or not os.path.isfile(path):
            return self.reply(404, b"not found")
        size = os.path.getsize(path)
        wanted = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        first, last, status = 0, size - 1, 200
        if wanted:
            first = int(wanted.group(1))
            last = min(int(wanted.group(2)), size - 1) if wanted.group(2) else size - 1
            status = 206
            if first > last:
                return self.reply(416, b"", [("Content-Range", "bytes */%d" % size)])
        with open(path, "rb") as f:
            f.seek(first)
            body = f.read(last - first + 1)
        if self.command == "GET":
            with LOCK:
                SERVED[0] += len(body)
        headers = [("Accept-Ranges", "bytes")]
        if status == 206:
            headers.append(("Content-Range", "bytes %d-%d/%d" % (first, last, size)))
        self.reply(status, body, headers)


def main():
    """Listen on a free port of 127.0.0.1, say which, and serve."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[2] + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[2] + ".part", sys.argv[2])
    server.serve_forever()


main()
