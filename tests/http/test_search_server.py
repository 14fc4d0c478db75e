#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# test_search_server.py -- the tests' search stand-in answers the service's JSON shape, logs each request with its User-Agent, and fails on demand.
import http.client
import json
import os
import socket
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import serving  # noqa: E402

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "search_server.py")


# a stand-in with extra arguments; its port, process and log
class Running(serving.Running):
    def __init__(self, extra=()):
        self.dir = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.dir.name, "log")
        places = os.path.join(self.dir.name, "places.json")
        with open(places, "w", encoding="utf-8") as f:
            json.dump({"Zürich  HB": [["Zürich HB, Zürich, Schweiz", "47.378", "8.540", "station"]]}, f)
        self.launch(SERVER, ["--log", self.log, "--places", places, *extra])

    # one GET; (status, content type, body)
    def ask(self, path, agent="test/1", timeout=10):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        c.request("GET", path, headers={"User-Agent": agent} if agent else {})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, r.getheader("Content-Type"), body

    # the log's lines, split into their fields, without the time each came
    def lines(self):
        with open(self.log, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t")[:4] for line in f]

    # the times the requests came
    def times(self):
        with open(self.log, encoding="utf-8") as f:
            return [float(line.rstrip("\n").split("\t")[4]) for line in f]


class SearchServerTest(unittest.TestCase):
    def test_names_answer_the_services_json_best_first_within_the_limit(self):
        s = Running()
        try:
            status, kind, body = s.ask("/search?q=EIGER&format=jsonv2&limit=2")
            self.assertEqual((status, kind.split(";")[0]), (200, "application/json"))
            found = json.loads(body)
            self.assertEqual(len(found), 2)
            first = found[0]
            for key in ("lat", "lon", "display_name", "name", "category", "type", "place_rank", "importance",
                        "boundingbox", "osm_type", "osm_id", "licence"):
                self.assertIn(key, first)
            self.assertEqual((first["lat"], first["lon"], first["name"]), ("46.5775", "8.0053", "Eiger"))
            self.assertIsInstance(first["lat"], str)
            south, north, west, east = (float(v) for v in first["boundingbox"])
            self.assertTrue(south < 46.5775 < north and west < 8.0053 < east)
            self.assertEqual(json.loads(s.ask("/search?q=nowhere%20at%20all&format=jsonv2")[2]), [])
            added = json.loads(s.ask("/search?q=z%C3%BCrich+hb&format=jsonv2&limit=5")[2])
            self.assertEqual([r["lat"] for r in added], ["47.378"])
            status, kind, _ = s.ask("/search?q=Eiger")  # no format: the web page
            self.assertEqual((status, kind.split(";")[0]), (200, "text/html"))
        finally:
            self.assertEqual(s.stop(), 0)

    def test_log_has_each_request_with_its_user_agent(self):
        s = Running()
        try:
            s.ask("/search?q=Eiger&format=jsonv2&limit=5", agent="orvanel-import/0.1.0 (+x)")
            s.ask("/search?q=x&format=jsonv2", agent=None)
            self.assertEqual(s.lines()[0], ["GET", "/search?q=Eiger&format=jsonv2&limit=5", "orvanel-import/0.1.0 (+x)", "200"])
            self.assertEqual(s.lines()[1][3], "200")
            self.assertEqual(s.lines()[1][2], "-")
            first, second = s.times()
            self.assertTrue(0 <= second - first < 60)
        finally:
            self.assertEqual(s.stop(), 0)

    def test_forced_failures_html_and_hang(self):
        for code in (403, 429):
            s = Running(["--fail", str(code), "--cors"])
            try:
                self.assertEqual(s.ask("/search?q=Eiger&format=jsonv2")[0], code)
                self.assertEqual(s.lines()[0][3], str(code))
            finally:
                self.assertEqual(s.stop(), 0)
        s = Running(["--html"])
        try:
            status, kind, body = s.ask("/search?q=Eiger&format=jsonv2")
            self.assertEqual((status, kind.split(";")[0]), (200, "text/html"))
            self.assertRaises(ValueError, json.loads, body)
        finally:
            self.assertEqual(s.stop(), 0)
        s = Running(["--hang"])
        try:
            self.assertRaises(socket.timeout, s.ask, "/search?q=Eiger&format=jsonv2", "t", 0.5)
        finally:
            self.assertEqual(s.stop(), 0)


if __name__ == "__main__":
    unittest.main()
