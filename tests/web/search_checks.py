# SPDX-License-Identifier: MIT
# search_checks.py -- the page's search by name against the stand-in service, and the positions its place field takes as people write them.
import os
import sys

import browser
import place_checks
from browser import Failure
from web_checks import NETWORK_FAILURE, check_console, compare, mark_restart, still_here, text_of, wait_restart

SEARCH_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "http", "search_server.py")
NAME = "Eiger"  # the stand-in's first result for it is the place run.sh had the importer cut (named/)
CREDIT = "© OpenStreetMap contributors"

# Every form of one position the field takes, and the one link each gives.
POSITIONS = [
    ("46.55,7.98", "#place=46.55,7.98&size=20km"),
    ("46.55, 7.98", "#place=46.55,7.98&size=20km"),
    ("46.55 7.98", "#place=46.55,7.98&size=20km"),
    ("46.55N 7.98E", "#place=46.55,7.98&size=20km"),
    ("46.55° N, 7.98° E", "#place=46.55,7.98&size=20km"),
    ("N 46.55 E 7.98", "#place=46.55,7.98&size=20km"),
    ("7.98E 46.55N", "#place=46.55,7.98&size=20km"),
    ("46°33'N 7°58.8'E", "#place=46.55,7.98&size=20km"),
    ("46°33'0\"N 7°58'48\"E", "#place=46.55,7.98&size=20km"),
    ("46°33′N 7°58′48″E", "#place=46.55,7.98&size=20km"),
    ("https://www.openstreetmap.org/#map=13/46.55/7.98", "#place=46.55,7.98&size=20km"),
    ("https://maps.example/@46.55,7.98,13z", "#place=46.55,7.98&size=20km"),
    ("https://www.openstreetmap.org/?mlat=46.55&mlon=7.98", "#place=46.55,7.98&size=20km"),
    ("S 33.9 W 18.4", "#place=-33.9,-18.4&size=20km"),
]
# texts the field refuses, and a word of what it says next to the field
REFUSED = [
    ("46 33 7", "not a position"),
    ("N S 46 7", "two letters in a row"),
    ("91, 7.98", "latitude -90 .. 90"),
]


class SearchServer:
    """tests/http/search_server.py with its extra arguments (--cors, --fail CODE, --html), its requests logged."""

    def __init__(self, work, *extra):
        """Start it and wait for its port; self.url is its address, self.log_path its request log."""
        stem = os.path.join(work, "search-%d" % browser.time.monotonic_ns())
        self.log_path = stem + ".log"
        self.process = browser.subprocess.Popen(
            [sys.executable, SEARCH_SERVER, "--port-file", stem + ".port", "--log", self.log_path, *extra],
            stdout=browser.subprocess.DEVNULL, stderr=browser.subprocess.DEVNULL)
        port = browser.wait_for("the search server's port",
                                lambda: os.path.exists(stem + ".port") and open(stem + ".port").read().strip())
        self.url = "http://127.0.0.1:%d/" % int(port)

    def requests(self):
        """The requests it has had: (path with query, User-Agent) each."""
        if not os.path.exists(self.log_path):
            return []
        return [tuple(line.split("\t")[1:3]) for line in open(self.log_path).read().splitlines()]

    def close(self):
        """Stop it."""
        self.process.terminate()
        self.process.wait(timeout=10)


def open_fresh(page, url):
    """Open url as a new tab would: nothing kept for the tab (no folder, no search, no heights)."""
    page.eval("sessionStorage.clear()")  # the tab's record of a kept folder, search and heights
    page.open(url)


def search_for(page, name):
    """Type a name into the search field and send it with Enter, as a user would."""
    page.eval("document.getElementById('name').value = ''")
    page.eval("document.getElementById('name').focus()")
    page.call("Input.insertText", text=name)
    page.special_key("Enter")


def check_positions(page, report):
    """Every accepted form of a position gives the same link; a refused one is said next to the field, nothing flown."""
    for text, want in POSITIONS:
        link = browser.json.loads(page.eval(
            "Module.ccall('web_place_link', 'string', ['string', 'string'], [%s, '20 km'])" % browser.json.dumps(text)))
        if link.get("hash") != want:
            raise Failure("the place field takes %r as %r, not %r" % (text, link, want))
    report("positions %d forms of a position give the one link each: %s" % (len(POSITIONS), ", ".join(
        t for t, _ in POSITIONS)))
    before = text_of(page, "source")
    for text, word in REFUSED:
        mark_restart(page)
        page.eval("document.getElementById('where-problem').textContent = ''")
        page.eval("document.getElementById('where').value = %s" % browser.json.dumps(text))
        page.eval("document.getElementById('where').focus()")
        page.special_key("Enter")
        said = browser.wait_for("the words next to the field for %r" % text, lambda: text_of(page, "where-problem"))
        if word.lower() not in said.lower() or text not in said:
            raise Failure("the field refuses %r with %r, without %r and the text" % (text, said, word))
        still_here(page, "a refused position")
        if text_of(page, "source") != before:
            raise Failure("a refused position changed what is drawn: %r" % text_of(page, "source"))
        report("positions %r refused next to the field: %r" % (text, said))
    described = page.eval("document.getElementById('where').getAttribute('aria-describedby')")
    if described != "where-problem":
        raise Failure("the field is not described by its problem line (aria-describedby %r)" % described)
    check_console(page, "after the positions")


def check_search(page, base, tiles, work, native, out, report):
    """Search flies over the first result (the importer's cut of it, the native frame of it), with one request
    for each search sent and none while typing; the results are buttons with the credit beside them."""
    service = SearchServer(work, "--cors")
    try:
        open_fresh(page, base + "orvanel.html?tiles=%s&geocoder=%s" % (tiles, service.url))
        page.eval("document.getElementById('name').focus()")
        page.call("Input.insertText", text="Eig")  # typing asks nothing
        page.wait_frames(4)
        if service.requests():
            raise Failure("typing into the search field sent %s" % service.requests())
        mark_restart(page)
        search_for(page, NAME)
        wait_restart(page, "the first result for %r" % NAME)
        page.wait_frames(4)
        asked = service.requests()
        if len(asked) != 1:
            raise Failure("one search sent %d requests: %s" % (len(asked), asked))
        path = asked[0][0]
        for part in ("/search?", "q=" + NAME, "format=jsonv2", "limit=5"):
            if part not in path:
                raise Failure("the search asked %r, without %r" % (path, part))
        share, worst, cells = place_checks.parity(bytes(page.eval("Array.from(FS.readFile('heightmap.bmp'))")),
                                                  open(os.path.join(native, "folder", "heightmap.bmp"), "rb").read())
        if share < place_checks.MIN_WITHIN_A_STEP:
            raise Failure("the searched place has %.2f %% of its heights within a step of the importer's cut of "
                          "its first result (worst %d)" % (100 * share, worst))
        shot = os.path.join(out, "searched.png")
        page.screenshot(shot)
        compare("searched", os.path.join(native, "start.png"), shot, "filled", report)
        report("search    %r: one request (%s), flown over its first result: %.2f %% of the heights within a step "
               "of the importer's cut there" % (NAME, path, 100 * share))
        buttons = page.eval("[...document.querySelectorAll('#results button')].map(b => b.textContent)")
        credit = page.eval("(c => c.hidden ? '' : c.textContent)(document.getElementById('search-credit'))")
        if len(buttons) != 3 or "46.5775 N, 8.0053 E" not in buttons[0] or "peak" not in buttons[0]:
            raise Failure("the results after the flight are %r, not the three with name, kind and position" % buttons)
        if CREDIT not in credit:
            raise Failure("the results are shown without the credit %r: %r" % (CREDIT, credit))
        report("search    the results stay as buttons after the flight, with %r: %r" % (CREDIT, buttons[0]))
        check_console(page, "after the search")
        return service.url
    finally:
        service.close()


def check_search_failures(page, base, tiles, work, report):
    """A service that blocks, refuses, answers a web page, knows no such place or is not there: each in words, the
    terrain drawn stays, no restart."""
    cases = [
        ("a block page without CORS", ("--fail", "429"), NAME, ["block page", "CORS", "no answer the page may read"],
         [place_checks.BLOCKED]),
        ("a refusal", ("--fail", "429", "--cors"), NAME, ["refused the search", "HTTP 429", "too many"],
         [NETWORK_FAILURE]),
        ("a web page", ("--html", "--cors"), NAME, ["not JSON"], []),
        ("no such place", ("--cors",), "Nowhere at all", ['knows no place named "Nowhere at all"'], []),
    ]
    servers = []
    try:
        for what, extra, name, words, logged in cases:
            service = SearchServer(work, *extra)
            servers.append(service)
            open_fresh(page, base + "orvanel.html?tiles=%s&geocoder=%s" % (tiles, service.url))
            before = text_of(page, "source")
            mark_restart(page)
            search_for(page, name)
            said = browser.wait_for("the page's word on " + what, lambda: (lambda t: (
                "stays as it was" in t or "knows no place" in t) and t)(text_of(page, "search-said")))
            missing = [w for w in words if w not in said]
            if missing:
                raise Failure("%s: the page says %r, without %s" % (what, said, missing))
            still_here(page, what)
            if text_of(page, "source") != before:
                raise Failure("%s: what is drawn changed to %r" % (what, text_of(page, "source")))
            if len(service.requests()) != 1:
                raise Failure("%s: the search sent %d requests" % (what, len(service.requests())))
            check_console(page, "after " + what, expected=logged)
            report("search    %s: %r" % (what, said))
    finally:
        for service in servers:
            service.close()
