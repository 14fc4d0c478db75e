# SPDX-License-Identifier: MIT
# place_checks.py -- the page's place form against orvanel-import --center on the same local tile server; fetches that are blocked or fail.
#
# run.sh serves the synthetic Earth's terrain tiles (make_place_tiles) as
# the public pyramid is served, with CORS, and has the importer cut the
# place from them and the native program draw it.  Here the page cuts the
# same place from the same server through its form: its heightmap must
# match the importer's within a height step almost everywhere, its picture
# the native one.  Servers of the same tiles that send no CORS header, or
# that fail a tile, or none at all, must each give their message in words
# and leave the terrain drawn as it was.
import os
import re
import socket
import struct
import subprocess
import sys
import time

import browser
from browser import Failure
from web_checks import check_console, compare, mark_restart, still_here, text_of, wait_reload, wait_restart

PLACE = "46.55, 7.98"  # where run.sh had the importer cut
SIZE = "20 km"
MIN_WITHIN_A_STEP = 0.99  # share of the cells whose heights lie within one height step of the importer's
TILE_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "http", "tile_server.py")
# what the browser logs itself of a tile it was kept from reading
BLOCKED = re.compile(r"has been blocked by CORS policy|Failed to load resource: net::ERR_FAILED")
REFUSED = re.compile(r"Failed to load resource: net::ERR_CONNECTION_REFUSED")
SERVER_ERROR = re.compile(r"Failed to load resource: the server responded with a status of 500")


class TileServer:
    """tests/http/tile_server.py on a folder, with its extra arguments (--cors, --answer CODE:PATH)."""

    def __init__(self, root, work, *extra):
        """Start it and wait for its port; self.url is its address."""
        port_file = os.path.join(work, "tiles-%d.port" % time.monotonic_ns())
        # its log of requests the browser gave up on stays out of the test's output
        self.errors = open(port_file + ".log", "w")
        self.process = subprocess.Popen([sys.executable, TILE_SERVER, "--root", root, "--port-file", port_file, *extra],
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        port = browser.wait_for("the tile server's port", lambda: os.path.exists(port_file) and open(port_file).read())
        self.url = "http://127.0.0.1:%d/" % int(port)

    def close(self):
        """Stop it."""
        self.process.terminate()
        self.process.wait(timeout=10)
        self.errors.close()


def refused_url():
    """The address of a port on 127.0.0.1 that nothing listens on."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return "http://127.0.0.1:%d/" % port


def bmp_heights(data):
    """The heights of a heightmap file: (width, height, bytes of the rows top down, the blue byte of each pixel)."""
    offset, width, height, bits = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from("<iiH", data, 18)[:2], \
        struct.unpack_from("<H", data, 28)[0]
    if bits != 24:
        raise Failure("a heightmap of %d bits a pixel" % bits)
    stride = (width * 3 + 3) & ~3
    rows = [data[offset + y * stride: offset + y * stride + width * 3: 3] for y in range(abs(height))]
    return width, abs(height), rows[::-1] if height > 0 else rows


def parity(page_file, importer_file):
    """(share of cells within one height step, worst difference in steps, cells) of two heightmap files."""
    w1, h1, a = bmp_heights(page_file)
    w2, h2, b = bmp_heights(importer_file)
    if (w1, h1) != (w2, h2):
        raise Failure("the page's heightmap is %d x %d, the importer's %d x %d" % (w1, h1, w2, h2))
    diffs = [abs(x - y) for ra, rb in zip(a, b) for x, y in zip(ra, rb)]
    return sum(d <= 1 for d in diffs) / len(diffs), max(diffs), len(diffs)


def ask_place(page, tiles, where=PLACE, size=SIZE):
    """Fill in the place form (tiles: the server's address) and send it with Enter, as a user would."""
    page.eval("(f => { f.where.value = %r; f.size.value = %r; f.tiles.value = %r; })(document.getElementById('place'))"
              % (where, size, tiles))
    page.eval("document.getElementById('where').focus()")
    page.special_key("Enter")


def check_place(page, base, tiles, native, out, report):
    """The place cut by the page against the importer's cut and the native program's picture of it."""
    page.open(base + "orvanel.html?tiles=" + tiles)
    if page.eval("document.getElementById('tiles').value") != tiles:
        raise Failure("the page's ?tiles= does not fill in the tile server: %r" % page.eval(
            "document.getElementById('tiles').value"))
    mark_restart(page)
    ask_place(page, tiles)
    wait_restart(page, "the place")
    page.wait_frames(4)
    share, worst, cells = parity(bytes(page.eval("Array.from(FS.readFile('heightmap.bmp'))")),
                                 open(os.path.join(native, "folder", "heightmap.bmp"), "rb").read())
    if share < MIN_WITHIN_A_STEP:
        raise Failure("the page's place has %.2f %% of its %d heights within a step of the importer's (worst %d)"
                      % (100 * share, cells, worst))
    report("place     %.2f %% of the %d heights within one step of orvanel-import --center's, the worst %d steps apart"
           % (100 * share, cells, worst))
    shot = os.path.join(out, "place.png")
    page.screenshot(shot)
    compare("place", os.path.join(native, "start.png"), shot, "filled", report)
    source, credit, fetched = text_of(page, "source"), text_of(page, "credit"), text_of(page, "fetched")
    credit_line = open(os.path.join(native, "folder", "CREDIT.txt")).read().split("Credit: ", 1)[1].strip()
    for what, text, want in (("the place", source, "Flying over 46.55 N, 7.98 E: a 20 km square"),
                             ("the credit", credit, "Credit: " + credit_line),
                             ("the tiles fetched", fetched, "tiles from " + tiles)):
        if want not in text:
            raise Failure("the page's words lack %s %r: %r" % (what, want, text))
    report("place     the page names the place, the credit line the importer writes, and the tiles: %r" % fetched)
    check_console(page, "after the place")


def check_fetch_failures(page, tiles_root, work, report):
    """Tiles the page is kept from reading, one the server refuses and a server that is not there: each in words."""
    before = text_of(page, "source")
    # one of the place's tiles, as the page's own plan names them, fails
    plan = page.eval("Module.ccall('web_place_plan', 'string', ['string', 'string'], [%r, %r])" % (PLACE, SIZE))
    tile = browser.json.loads(plan)["tiles"][1]
    blocked = TileServer(tiles_root, work)  # no CORS header
    failing = TileServer(tiles_root, work, "--cors", "--answer", "500:/" + tile)
    try:
        cases = [
            ("a server without CORS", blocked.url, ["Access-Control-Allow-Origin", "CORS", "likely cause"], [BLOCKED]),
            ("a failing server", failing.url, ["refused", tile, "HTTP 500"], [SERVER_ERROR]),
            ("no server", refused_url(), ["could not be reached"], [REFUSED]),
        ]
        for what, url, words, logged in cases:
            mark_restart(page)
            page.eval("document.getElementById('notice').textContent = ''")
            ask_place(page, url)
            notice = browser.wait_for("the page's word on " + what, lambda: (lambda t: "stays as it was" in t and t)(
                text_of(page, "notice")))
            page.wait_frames(4)  # the other tiles' fetches end meanwhile: the word must stay
            notice = text_of(page, "notice")
            missing = [w for w in words if w not in notice]
            if missing:
                raise Failure("%s: the page says %r, without %s" % (what, notice, missing))
            still_here(page, what)
            if text_of(page, "source") != before:
                raise Failure("%s: the page's line of what is drawn changed to %r" % (what, text_of(page, "source")))
            check_console(page, "after " + what, expected=logged)
            report("fetch     %s: %r" % (what, notice))
    finally:
        blocked.close()
        failing.close()


def check_offline(page, base, web_dir, tiles, native, out, report):
    """The page's own server gone once the page has loaded: a place is still flown, without a reload, and a reload
    opens the page (its files from the service worker) on that place (from the page's IndexedDB copy)."""
    server, own = browser.serve(web_dir)  # an origin of its own, whose worker and storage start empty
    try:
        page.open(own + "orvanel.html")
        browser.wait_for("the service worker to keep the page's files", lambda: page.eval(
            "navigator.serviceWorker.controller !== null && caches.keys().then(names => Promise.all(names.map("
            "n => caches.open(n).then(c => c.match('orvanel.wasm'))))).then(found => found.some(r => !!r))"))
    finally:
        server.shutdown()
        server.server_close()
    mark_restart(page)
    ask_place(page, tiles)
    wait_restart(page, "a place with the page's server gone")
    page.wait_frames(4)
    for when in ("flown", "reloaded"):
        shot = os.path.join(out, "offline-%s.png" % when)
        page.screenshot(shot)
        compare("offline", os.path.join(native, "start.png"), shot, "filled", report)
        source = text_of(page, "source")
        if not source.startswith("Flying over 46.55 N, 7.98 E: a 20 km square"):
            raise Failure("offline, %s: the page says %r" % (when, source))
        report("offline   the place %s with the page's server gone: %r" % (when, source[:60]))
        if when == "flown":
            mark_restart(page)
            page.eval_across_reload("location.reload()")
            wait_reload(page, "a reload with the page's server gone")
            browser.wait_for("the place's line", lambda: text_of(page, "source").startswith("Flying"))
            page.wait_frames(4)
    check_console(page, "offline")
    page.open(base + "orvanel.html")
