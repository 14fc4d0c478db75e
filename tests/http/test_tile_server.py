#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# test_tile_server.py -- the tests' tile server answers ranges, forced statuses and CORS as the importer and a page need, logs each request and stops cleanly.
import http.client
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tile_server.py")
BODY = bytes(range(256)) * 40  # 10240 bytes, each position telling its offset


# a server on a folder holding a/b.bin, with extra arguments; its port, process and log
class Running:
    def __init__(self, extra=()):
        self.dir = tempfile.TemporaryDirectory()
        root = os.path.join(self.dir.name, "root")
        os.makedirs(os.path.join(root, "a"))
        with open(os.path.join(root, "a", "b.bin"), "wb") as f:
            f.write(BODY)
        self.log = os.path.join(self.dir.name, "log")
        port_file = os.path.join(self.dir.name, "port")
        self.proc = subprocess.Popen([sys.executable, SERVER, "--root", root, "--port-file", port_file,
                                      "--log", self.log, *extra], stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline()  # "port N", once it listens
        self.port = int(first.split()[1])
        with open(port_file) as f:
            assert int(f.read()) == self.port

    # one request; (status, headers, body)
    def ask(self, method, path, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.request(method, path, headers=headers or {})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, body

    # the log's lines, split into their five fields
    def lines(self):
        with open(self.log) as f:
            return [line.rstrip("\n").split("\t") for line in f]

    # SIGTERM; the exit status
    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.dir.cleanup()
        return rc


class TileServerTest(unittest.TestCase):
    def test_ranges_head_and_missing_files_answer_as_a_bucket_does(self):
        s = Running()
        try:
            cases = [  # Range header, status, first byte, length
                (None, 200, 0, len(BODY)),
                ("bytes=0-99", 206, 0, 100),
                ("bytes=10000-", 206, 10000, 240),
                ("bytes=-16", 206, len(BODY) - 16, 16),
                ("bytes=10200-20000", 206, 10200, 40),
            ]
            for rng, status, first, length in cases:
                got, headers, body = s.ask("GET", "/a/b.bin", {"Range": rng} if rng else {})
                self.assertEqual(got, status, rng)
                self.assertEqual(body, BODY[first:first + length], rng)
                self.assertEqual(headers["content-length"], str(length), rng)
                if rng:
                    self.assertEqual(headers["content-range"], "bytes %d-%d/%d" % (first, first + length - 1, len(BODY)))
            self.assertEqual(s.ask("GET", "/a/b.bin", {"Range": "bytes=20000-"})[0], 416)
            status, headers, body = s.ask("HEAD", "/a/b.bin")
            self.assertEqual((status, headers["content-length"], headers["accept-ranges"], body), (200, str(len(BODY)), "bytes", b""))
            self.assertEqual(s.ask("GET", "/a/none.bin")[0], 404)
            self.assertEqual(s.ask("GET", "/../log")[0], 404)  # outside the root
            self.assertNotIn("access-control-allow-origin", headers)
        finally:
            self.assertEqual(s.stop(), 0)

    def test_log_has_each_request_with_its_range_status_and_bytes(self):
        s = Running()
        try:
            s.ask("HEAD", "/a/b.bin")
            s.ask("GET", "/a/b.bin", {"Range": "bytes=0-99"})
            s.ask("GET", "/a/none.bin")
            # each line is in the log by the time its answer has arrived
            self.assertEqual(s.lines(), [["HEAD", "/a/b.bin", "-", "200", "0"],
                                         ["GET", "/a/b.bin", "bytes=0-99", "206", "100"],
                                         ["GET", "/a/none.bin", "-", "404", "4"]])
        finally:
            self.assertEqual(s.stop(), 0)

    def test_forced_answers_cors_delay_and_rate(self):
        s = Running(["--answer", "403:/a/b.bin", "--answer", "404:/a/c.bin", "--cors", "--delay", "0.2"])
        try:
            start = time.monotonic()
            status, headers, _ = s.ask("HEAD", "/a/b.bin")
            self.assertGreaterEqual(time.monotonic() - start, 0.2)
            self.assertEqual(status, 403)
            self.assertEqual(headers["access-control-allow-origin"], "*")
            self.assertIn("Content-Range", headers["access-control-expose-headers"])
            self.assertEqual(s.ask("GET", "/a/c.bin")[0], 404)
            status, headers, _ = s.ask("OPTIONS", "/a/b.bin")
            self.assertEqual((status, headers["access-control-allow-headers"]), (204, "Range"))
        finally:
            self.assertEqual(s.stop(), 0)
        s = Running(["--rate", "20000"])
        try:
            start = time.monotonic()
            self.assertEqual(s.ask("GET", "/a/b.bin")[2], BODY)
            self.assertGreaterEqual(time.monotonic() - start, 0.4)  # 10240 bytes at 20000 a second
        finally:
            self.assertEqual(s.stop(), 0)

    def test_a_pages_faults_flaky_held_cut_and_html_with_cors(self):
        s = Running(["--cors", "--flaky", "503:2:/a/*", "--retry-after", "1", "--fault", "html:/a/page.bin",
                     "--fault", "short:/a/b.bin", "--fault", "silent:/a/held.bin"])
        try:
            # the first two GETs of a path below /a/ fail with the header, the third is served; HEAD is not counted
            for expected in (503, 503):
                status, headers, _ = s.ask("GET", "/a/none.bin")
                self.assertEqual((status, headers["retry-after"], headers["access-control-allow-origin"]),
                                 (expected, "1", "*"))
            self.assertIn("Retry-After", headers["access-control-expose-headers"])
            self.assertEqual(s.ask("GET", "/a/none.bin")[0], 404)
            for path in ("/a/page.bin", "/a/b.bin", "/a/held.bin"):
                s.ask("GET", path)  # their two failures each
                s.ask("GET", path)
            status, headers, body = s.ask("GET", "/a/page.bin")
            self.assertEqual((status, headers["content-type"], body[:15]), (200, "text/html", b"<!DOCTYPE html>"))
            self.assertEqual(headers["access-control-allow-origin"], "*")
            # half the body, then the connection closes: the client sees it cut short
            c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
            c.request("GET", "/a/b.bin")
            r = c.getresponse()
            self.assertEqual(r.getheader("Content-Length"), str(len(BODY)))
            with self.assertRaises(http.client.IncompleteRead) as cut:
                r.read()
            self.assertEqual(cut.exception.partial, BODY[:len(BODY) // 2])
            c.close()
            # never answered, until the server stops
            c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=0.5)
            c.request("GET", "/a/held.bin")
            with self.assertRaises(OSError):
                c.getresponse()
            c.close()
        finally:
            self.assertEqual(s.stop(), 0)

    def test_faults_fail_each_request_as_a_bad_network_or_server_does(self):
        s = Running(["--fault", "get500:/a/b.bin", "--fault", "html:/h/*", "--fault", "short:/s/b.bin"])
        try:
            # a status on GET only: the size is still had from HEAD
            self.assertEqual(s.ask("HEAD", "/a/b.bin")[:2][0], 200)
            self.assertEqual(s.ask("GET", "/a/b.bin", {"Range": "bytes=0-99"})[0], 500)
            status, headers, body = s.ask("GET", "/h/any/thing.tif")  # every path below the prefix
            self.assertEqual((status, headers["content-type"]), (200, "text/html"))
            self.assertTrue(body.startswith(b"<!DOCTYPE html>"))
        finally:
            self.assertEqual(s.stop(), 0)
        s = Running(["--fault", "short:/a/b.bin", "--fault", "reset:/r.bin", "--fault", "silent:/q/*"])
        try:
            with self.assertRaises(http.client.IncompleteRead):  # the length promised, half of it sent
                s.ask("GET", "/a/b.bin")
            with self.assertRaises((ConnectionResetError, http.client.RemoteDisconnected)):
                s.ask("GET", "/r.bin")
            self.assert_held(s, "/q/x.png")
            self.assertEqual([line[3] for line in s.lines()], ["short", "reset", "held"])
        finally:
            self.assertEqual(s.stop(), 0)  # a held connection does not keep it from stopping
        s = Running(["--fault", "stall:/a/b.bin"])
        try:
            self.assert_held(s, "/a/b.bin")
            self.assertEqual(s.lines()[0][3:], ["stall", str(len(BODY) // 2)])
        finally:
            self.assertEqual(s.stop(), 0)

    # a GET of path gets nothing (or half a body) and then nothing more, until the client gives up
    def assert_held(self, s, path):
        c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=0.5)
        start = time.monotonic()
        with self.assertRaises(OSError):  # socket.timeout is one
            c.request("GET", path)
            c.getresponse().read()
        self.assertGreaterEqual(time.monotonic() - start, 0.5, path)
        c.close()

if __name__ == "__main__":
    unittest.main()
