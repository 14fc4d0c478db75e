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
SERVICE_UNAVAILABLE = re.compile(r"Failed to load resource: the server responded with a status of 503")
NOT_FOUND = re.compile(r"Failed to load resource: the server responded with a status of 404")
NETWORK_FAILED = re.compile(r"Failed to load resource: net::ERR_")


class TileServer:
    """tests/http/tile_server.py on a folder, with its extra arguments (--cors, --answer CODE:PATH, the faults; a
    --root among them stands for root)."""

    def __init__(self, root, work, *extra):
        """Start it and wait for its port; self.url is its address."""
        port_file = os.path.join(work, "tiles-%d.port" % time.monotonic_ns())
        # its log of requests the browser gave up on stays out of the test's output
        self.errors = open(port_file + ".log", "w")
        if "--root" in extra:
            at = extra.index("--root")
            root, extra = extra[at + 1], extra[:at] + extra[at + 2:]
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


def check_place_files(page, native, report):
    """The page writes the importer's place.txt, heights.pgm and colors.bmp beside the heightmap."""
    def keys(text):
        return dict(line.split("#")[0].split("=", 1) for line in text.splitlines()
                    if "=" in line.split("#")[0] and not line.startswith("#"))
    mine = keys(bytes(page.eval("Array.from(FS.readFile('place.txt'))")).decode())
    theirs = keys(open(os.path.join(native, "folder", "place.txt")).read())
    for key in ("heights_file", "heights_step_m", "sea_level_m", "metres_per_unit_x", "metres_per_unit_z",
                "centre_lat", "centre_lon", "crs", "source", "credit"):
        if mine.get(key, "").strip() != theirs.get(key, "").strip():
            raise Failure("the page's place.txt says %s = %r, the importer's %r" % (key, mine.get(key), theirs.get(key)))
    for name in ("heights.pgm", "colors.bmp"):
        size = page.eval("FS.readFile(%r).length" % name)
        if size != os.path.getsize(os.path.join(native, "folder", name)):
            raise Failure("the page's %s is %d bytes, the importer's %d" % (name, size,
                                                                          os.path.getsize(os.path.join(native, "folder", name))))
    report("place     the page writes the importer's place.txt, heights.pgm and colors.bmp")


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
    check_place_files(page, native, report)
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


def place_tiles(page, where=PLACE, size=SIZE):
    """The tiles of a place, as the page's own plan names them (paths below the base)."""
    plan = page.eval("Module.ccall('web_place_plan', 'string', ['string', 'string'], [%r, %r])" % (where, size))
    return browser.json.loads(plan)["tiles"]


def wait_notice(page, what, timeout=browser.WAIT):
    """The notice line once it says the cut failed; the seconds it took."""
    start = time.monotonic()
    browser.wait_for("the page's word on " + what, lambda: "stays as it was" in text_of(page, "notice"), timeout)
    return text_of(page, "notice"), time.monotonic() - start


def failing_servers(tiles_root, tile):
    """The table of failing servers: what, the server's arguments (None: no server), words, what the browser logs,
    seconds at most."""
    wrong_root = os.path.join(tiles_root, "11")  # a folder below the pyramid's: no tile there, not even 0/0/0
    return [
        ("a server without CORS", [], ["Access-Control-Allow-Origin", "CORS", "likely cause"], [BLOCKED], 10),
        ("a failing server", ["--cors", "--answer", "500:/" + tile], ["refused", tile, "HTTP 500", "asked 3 times"],
         [SERVER_ERROR], 10),
        ("no server", None, ["could not be reached"], [REFUSED], 10),
        ("a server that never answers", ["--cors", "--fault", "silent:/" + tile],
         ["sent nothing for 2 s", "timed out", "127.0.0.1:", tile], [], 6),
        ("a tile cut short", ["--cors", "--fault", "short:/" + tile], ["connection", "broke while", tile], [NETWORK_FAILED], 10),
        ("HTML in place of a tile", ["--cors", "--fault", "html:/" + tile], [tile, "is not a PNG image"], [], 10),
        ("a wrong address", ["--cors", "--root", wrong_root], ["none of the square's tiles", "0/0/0.png",
                                                              "likely wrong"], [NOT_FOUND], 10),
    ]


def check_fetch_failures(page, base, tiles_root, work, report):
    """Fetches that fail, each in words within its time, with the terrain drawn as it was (the page waits 2 s for a
    byte here); Cancel ends a fetch.  Words the browser logs itself are expected in the console."""
    page.open(base + "orvanel.html?wait=2")
    before = text_of(page, "source")
    tiles = place_tiles(page)
    tile = tiles[1]
    for what, extra, words, logged, seconds in failing_servers(tiles_root, tile):
        server = None if extra is None else TileServer(tiles_root, work, *extra)
        try:
            mark_restart(page)
            page.eval("document.getElementById('notice').textContent = ''")
            ask_place(page, refused_url() if server is None else server.url)
            notice, took = wait_notice(page, what, timeout=seconds + 5)
            page.wait_frames(4)  # the other tiles' fetches end meanwhile: the word must stay
            notice = text_of(page, "notice")
            missing = [w for w in words if w not in notice]
            if missing or took > seconds or "Failed to fetch" in notice:
                raise Failure("%s: the page says %r after %.1f s (%d at most), without %s" % (
                    what, notice, took, seconds, missing))
            still_here(page, what)
            if text_of(page, "source") != before:
                raise Failure("%s: the page's line of what is drawn changed to %r" % (what, text_of(page, "source")))
            check_console(page, "after " + what, expected=logged)
            report("fetch     %s, in %.1f s: %r" % (what, took, notice))
        finally:
            if server:
                server.close()
    check_cancel(page, tiles_root, work, tile, before, report)
    check_field_problems(page, report)


def check_cancel(page, tiles_root, work, tile, before, report):
    """Cancel while a tile is awaited: the fetch ends at once, in words, and the form can be sent again."""
    server = TileServer(tiles_root, work, "--cors", "--fault", "silent:/" + tile)
    try:
        page.eval("document.getElementById('notice').textContent = ''")
        ask_place(page, server.url)
        browser.wait_for("the Cancel button", lambda: page.eval("!document.getElementById('cancel').hidden"))
        page.eval("document.getElementById('cancel').click()")
        notice, took = wait_notice(page, "Cancel", timeout=5)
        if "cancelled" not in notice or took > 1:
            raise Failure("Cancel: the page says %r after %.1f s" % (notice, took))
        if not page.eval("document.getElementById('cancel').hidden") or text_of(page, "source") != before:
            raise Failure("Cancel: the button stays, or the terrain's line changed: %r" % text_of(page, "source"))
        check_console(page, "after Cancel")
        report("fetch     Cancel, in %.1f s: %r" % (took, notice))
    finally:
        server.close()


def check_field_problems(page, report):
    """A problem of a field is tied to it (aria-invalid, aria-describedby); a field that is right again is not."""
    cases = [("where", "91, 0", "20 km", "latitude"), ("size", PLACE, "20 parsecs", "size"),
             ("tiles", PLACE, SIZE, "http://"), ("where", "85.1, 0", SIZE, "do not reach there"),
             ("where", "-85.1, 0", SIZE, "do not reach there")]
    for field, where, size, word in cases:
        tiles = "ftp://127.0.0.1/" if field == "tiles" else "http://127.0.0.1:9/"
        page.eval("document.getElementById('notice').textContent = ''")
        ask_place(page, tiles, where, size)
        notice, _ = wait_notice(page, "a wrong " + field)
        state = page.eval("['where', 'size', 'tiles'].map(n => (e => [n, e.getAttribute('aria-invalid'), "
                          "e.getAttribute('aria-describedby')])(document.getElementById(n)))")
        said = text_of(page, field + "-problem")
        wanted = [[n, "true" if n == field else None, n + "-problem" if n == field else None]
                  for n in ("where", "size", "tiles")]
        if state != wanted or word not in said.lower() or "glo30" in notice:
            raise Failure("a wrong %s: the fields are %s, its line says %r, the notice %r" % (field, state, said, notice))
        if page.eval("document.activeElement.id") != "where":
            raise Failure("a wrong %s: the focus moved to %r" % (field, page.eval("document.activeElement.id")))
        report("field     a wrong %s: tied to its field: %r" % (field, said))
    check_console(page, "after the fields' problems")


def check_places_that_work(page, base, tiles_root, work, native, report):
    """Tiles that come in spite of a fault, or from an address written otherwise: each place flown without a
    reload, its words saying what came."""
    tiles = place_tiles(page)
    sea_root = os.path.join(work, "sea-pyramid", "0", "0")  # a pyramid that has its top tile and nothing under the place
    os.makedirs(sea_root, exist_ok=True)
    with open(os.path.join(tiles_root, tiles[0]), "rb") as f, open(os.path.join(sea_root, "0.png"), "wb") as g:
        g.write(f.read())
    parent = os.path.dirname(os.path.abspath(tiles_root))
    cases = [  # what, the server's root and arguments, the address's end, words, the heights as the importer's
        ("one tile missing", tiles_root, ["--cors", "--answer", "404:/" + tiles[1]], "",
         ["Fetched %d of its %d tiles" % (len(tiles) - 1, len(tiles)), "1 missing: open sea"], False),
        ("a busy server, asked again", tiles_root, ["--cors", "--flaky", "503:2:/*", "--retry-after", "1"], "",
         ["Fetched %d of its %d tiles" % (len(tiles), len(tiles)), "(%d requests" % (3 * len(tiles))], True),
        ("the {z}/{x}/{y}.png template", tiles_root, ["--cors"], "{z}/{x}/{y}.png", ["Fetched %d" % len(tiles)], True),
        ("an address without its closing /", parent, ["--cors"], os.path.basename(tiles_root),
         ["Fetched %d" % len(tiles)], True),
        ("open sea", os.path.join(work, "sea-pyramid"), ["--cors"], "", ["none of them is on the server",
                                                                        "open sea"], False),
    ]
    importer = open(os.path.join(native, "folder", "heightmap.bmp"), "rb").read()
    for what, root, extra, end, words, same in cases:
        server = TileServer(root, work, *extra)
        try:
            mark_restart(page)
            ask_place(page, server.url + end)
            wait_restart(page, what)
            fetched = text_of(page, "fetched") + " " + text_of(page, "source")
            missing = [w for w in words if w not in fetched]
            if missing:
                raise Failure("%s: the page says %r, without %s" % (what, fetched, missing))
            if same:
                share, worst, _ = parity(bytes(page.eval("Array.from(FS.readFile('heightmap.bmp'))")), importer)
                if share < MIN_WITHIN_A_STEP:
                    raise Failure("%s: %.2f %% of the heights within a step of the importer's" % (what, 100 * share))
            check_console(page, "after " + what, expected=[NOT_FOUND] if "missing" in what or what == "open sea"
                          else [SERVICE_UNAVAILABLE] if "busy" in what else [])
            report("place     %s: %r" % (what, text_of(page, "fetched")))
        finally:
            server.close()


def check_live_status(page, work, report):
    """A place of many tiles (the most of a few) changes the live notice line at its start, at each tenth of the
    tiles at most, and at its end, and the focus stays on the form."""
    server = TileServer(os.path.join(work, "sea-pyramid"), work, "--cors")  # the open sea of check_places_that_work
    try:
        candidates = [(w, z, len(place_tiles(page, w, z))) for w, z in (("60, 10", "200 km"), ("0.2, 0.2", "20 km"),
                                                                         ("-33.9, 151.2", "5 km"), ("70, 25", "50 km"))]
        where, size, count = max(candidates, key=lambda c: c[2])
        page.eval("window.noticeChanges = 0; new MutationObserver(r => window.noticeChanges += r.length)"
                  ".observe(document.getElementById('notice'), {childList: true, characterData: true, subtree: true})")
        mark_restart(page)
        ask_place(page, server.url, where, size)
        wait_restart(page, "a place of %d tiles" % count)
        changes = page.eval("window.noticeChanges")
        if changes > 1 + min(count, 10) + 2:  # the start, each tenth, the heightmap being made, the end
            raise Failure("a place of %d tiles changed the live notice %d times" % (count, changes))
        if page.eval("document.activeElement.id") != "where":
            raise Failure("after the place the focus is on %r" % page.eval("document.activeElement.id"))
        report("live      a place of %d tiles changed the live notice %d times; the focus stayed in the form"
               % (count, changes))
        check_console(page, "after the place of many tiles", expected=[NOT_FOUND])
    finally:
        server.close()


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
