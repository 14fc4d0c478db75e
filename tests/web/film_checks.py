# SPDX-License-Identifier: MIT
# film_checks.py -- the page's Record button, a dropped GPX track, and the heights control.
import math
import os

import browser
import place_checks
from browser import Failure
from web_checks import check_console, choose_files, compare, mark_restart, still_here, text_of, wait_restart

WEBM_MAGIC = [0x1A, 0x45, 0xDF, 0xA3]  # EBML, which a WebM file starts with
EYE = 5.5  # units the eye rides above the ground
TRACK_UNITS = 0.01  # how far the page's track points may lie from the importer's (PROJ's projection against ours)
# keys that work a slider: key, code, virtual key code
SLIDER_KEYS = {"End": ("End", "End", 35), "Home": ("Home", "Home", 36), "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37)}

# a walk round 46.55 N, 7.98 E whose 5 km square the tile fixture's finest zoom covers, with route points far
# away that must not count (track points come first)
WALK = [(46.537, 7.962), (46.544, 7.975), (46.556, 7.990), (46.565, 7.999)]
GPX_WALK = """<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="a test" xmlns="http://www.topografix.com/GPX/1/1">
  <rte><name>elsewhere</name><rtept lat="10" lon="10"/><rtept lat="11" lon="11"/></rte>
  <trk><name>A walk</name><trkseg>%s</trkseg></trk>
</gpx>
""" % "".join('<trkpt lat="%s" lon="%s"><ele>1500</ele></trkpt>' % p for p in WALK)

# GPX texts read in the page: (what, text, the kind and count read, or a word of the refusal)
GPX_CASES = [
    ("track points before route points", GPX_WALK, ("track", len(WALK))),
    ("route points alone", '<gpx xmlns="http://www.topografix.com/GPX/1/0"><rte><rtept lat="46.5" lon="7.9"/>'
                           '<rtept lat="46.6" lon="8.0"/></rte></gpx>', ("route", 2)),
    ("waypoints alone", '<gpx><wpt lat="46.5" lon="7.9"/></gpx>', "no track points and no route points"),
    ("points out of range", '<gpx><trk><trkseg><trkpt lat="95" lon="7"/></trkseg></trk></gpx>', "no track points"),
    ("not XML", "lat,lon\n46.5,7.9\n", "not a GPX file"),
    ("another XML document", "<kml><Placemark/></kml>", "not a GPX file"),
]


def check_record(page, report):
    """Record, then Stop: a WebM film of non-zero size offered as a download, its size said."""
    page.eval("document.getElementById('record').click()")
    if page.eval("document.getElementById('record').getAttribute('aria-pressed')") != "true":
        raise Failure("Record does not say it records")
    page.wait_frames(45)
    page.eval("document.getElementById('record').click()")
    href = browser.wait_for("the film's link", lambda: page.eval(
        "(a => a && a.href)(document.getElementById('film-link'))"))
    film = page.eval("fetch(%r).then(r => r.blob()).then(b => b.arrayBuffer().then(a => "
                     "[b.type, b.size, Array.from(new Uint8Array(a, 0, 4))]))" % href)
    kind, size, head = film
    words = text_of(page, "film")
    shown = "%d kB" % max(1, round(size / 1000)) if size < 1e6 else "%.1f MB" % (size / 1e6)
    if kind != "video/webm" or size <= 0 or head != WEBM_MAGIC:
        raise Failure("the film is %r of %d bytes starting %s, not WebM" % (kind, size, head))
    if shown not in words or page.eval("document.getElementById('film-link').download") != "orvanel.webm":
        raise Failure("the film's link says %r (the film is %d bytes)" % (words, size))
    report("record    a WebM film of %d bytes, offered as %r" % (size, words))
    check_console(page, "after the film")


def check_gpx_reading(page, report):
    """The page's reading of GPX texts: track points first, else route points; no points is said in words."""
    for what, text, want in GPX_CASES:
        got = page.eval("import('./gpx.js').then(g => { try { const t = g.readGpx(%s, 'walk.gpx'); "
                        "return [t.kind, t.points.length]; } catch (e) { return e.message; } })"
                        % browser.json.dumps(text))
        if isinstance(want, tuple) and got != list(want) or isinstance(want, str) and want not in str(got):
            raise Failure("GPX %s: read as %r, not %r" % (what, got, want))
    report("gpx       %d texts read as they should be: %s" % (len(GPX_CASES), ", ".join(c[0] for c in GPX_CASES)))


def drop(page, name, text):
    """Drop a file of this name and text on the page's folder box, as a user would."""
    page.eval("(box => { const files = new DataTransfer(); files.items.add(new File([%s], %s)); "
              "box.dispatchEvent(new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true})); })"
              "(document.getElementById('folder'))" % (browser.json.dumps(text), browser.json.dumps(name)))


def track_points(text):
    """The (x, z) points of a track.txt's text."""
    return [tuple(float(v) for v in line.split()) for line in text.splitlines() if line and not line.startswith("#")]


def check_gpx(page, base, tiles, native, report):
    """A dropped GPX walk flies over the square orvanel-import --track cuts for it (native/folder), its track
    kept in the folder as the importer's track.txt; a file without points is said in words."""
    check_gpx_reading(page, report)
    page.eval("sessionStorage.clear()")  # a new tab's start: the sample
    page.open(base + "orvanel.html?tiles=" + tiles)
    before = text_of(page, "source")
    mark_restart(page)
    drop(page, "empty.gpx", '<gpx><wpt lat="46.5" lon="7.9"/></gpx>')
    said = browser.wait_for("the word on a GPX file without points", lambda: text_of(page, "notice"))
    if "no track points" not in said or "stays as it was" not in said:
        raise Failure("a GPX file without points: the page says %r" % said)
    still_here(page, "a GPX file without points")
    if text_of(page, "source") != before:
        raise Failure("a GPX file without points changed what is drawn")
    mark_restart(page)
    drop(page, "walk.gpx", GPX_WALK)
    wait_restart(page, "the GPX walk")
    page.wait_frames(4)
    share, worst, cells = place_checks.parity(bytes(page.eval("Array.from(FS.readFile('heightmap.bmp'))")),
                                              open(os.path.join(native, "folder", "heightmap.bmp"), "rb").read())
    if share < place_checks.MIN_WITHIN_A_STEP:
        raise Failure("the walk's square has %.2f %% of its heights within a step of orvanel-import --track's (worst "
                      "%d)" % (100 * share, worst))
    points = track_points(page.eval("FS.readFile('track.txt', {encoding: 'utf8'})"))
    wanted = track_points(open(os.path.join(native, "folder", "track.txt")).read())
    apart = max(math.dist(a, b) for a, b in zip(points, wanted)) if len(points) == len(wanted) else math.inf
    if apart > TRACK_UNITS:
        raise Failure("the page's track.txt %s is not orvanel-import --track's %s" % (points, wanted))
    if not all(0 <= v <= 256 for p in points for v in p):
        raise Failure("track.txt holds points outside the square: %s" % points)
    notice = text_of(page, "notice")
    if "track.txt" not in notice or "A walk" not in notice:
        raise Failure("after the walk's flight the page says %r" % notice)
    report("gpx       the dropped walk flown over %s: %.2f %% of the heights within a step of orvanel-import "
           "--track's, its %d points in track.txt within %.4f units of its; %r"
           % (page.eval("location.hash"), 100 * share, len(points), apart, notice))
    check_console(page, "after the GPX walk")


def ground(page):
    """The height of the ground under the camera, in world units."""
    return page.camera()["y"] - EYE


def set_heights(page, name):
    """Work the heights control with a key, as a keyboard user would; its value after."""
    page.eval("document.getElementById('exaggeration').focus()")
    key, code, vk = SLIDER_KEYS[name]
    for kind in ("rawKeyDown", "keyUp"):
        page.call("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=vk)
    page.wait_frames(3)
    return float(page.eval("document.getElementById('exaggeration').value"))


def touch_heights(page, share):
    """Touch the heights control at this share of its width from the left, as a finger would; its value after."""
    x, y = page.eval("(r => [r.left + %f * r.width, r.top + r.height / 2])"
                     "(document.getElementById('exaggeration').getBoundingClientRect())" % share)
    page.touch("touchStart", [(x, y)])
    page.touch("touchEnd", [])
    page.wait_frames(3)
    return float(page.eval("document.getElementById('exaggeration').value"))


def check_heights(page, native, out, report):
    """The heights control: over a folder with place.txt the page draws the native program's true-scale frame,
    and the ground under the camera stands at the chosen multiple of its true height at once; over the sample
    it changes nothing, and says so."""
    before = ground(page)
    value = set_heights(page, "End")
    said = text_of(page, "exaggeration-said")
    if value != 5 or abs(ground(page) - before) > 1e-6 or "no place.txt" not in said:
        raise Failure("the heights control over the sample: %s, the ground %.4f -> %.4f, said %r"
                      % (value, before, ground(page), said))
    # back to true scale for the restart, which keeps the control's value
    page.eval("(c => { c.value = 1; c.dispatchEvent(new Event('input')); })(document.getElementById('exaggeration'))")
    folder = os.path.join(native, "folder")
    mark_restart(page)
    choose_files(page, [os.path.join(folder, f) for f in sorted(os.listdir(folder))])
    wait_restart(page, folder)
    page.wait_frames(4)
    shot = os.path.join(out, "true-scale.png")
    page.screenshot(shot)
    compare("truescale", os.path.join(native, "start.png"), shot, "filled", report)
    # the start is over the shore, at height 0: fly in over the hill first
    page.eval("Module.programInput.button(2, true)")
    page.wait_frames(30)
    page.eval("Module.programInput.button(2, false)")
    page.wait_frames(2)
    true = ground(page)
    if true <= 0.5:
        raise Failure("over the folder with place.txt the ground under the camera is at %.4f" % true)
    for how, want in (("End", 5.0), ("ArrowLeft", 4.9), ("ArrowLeft", 4.8), ("a touch", None)):
        value = set_heights(page, how) if how in SLIDER_KEYS else touch_heights(page, 0.5)
        if want is None:  # the middle of the track, near 2.75: the thumb's width aside
            if not 2.2 <= value <= 3.3:
                raise Failure("a touch at the middle of the heights control set it to %s" % value)
            want = value
        ratio = ground(page) / true
        if abs(value - want) > 1e-6 or abs(ratio - want) > 1e-3:
            raise Failure("%s: the control at %s, the ground at %.4f times its true height" % (how, value, ratio))
        shown = page.eval("document.getElementById('exaggeration-value').value")
        if shown != "%.1f ×" % want:
            raise Failure("the control at %s says %r" % (want, shown))
    if text_of(page, "exaggeration-said"):
        raise Failure("over a folder with place.txt the control says %r" % text_of(page, "exaggeration-said"))
    report("heights   the ground at 5, 4.9, 4.8 and %s times its true height as the control says (End, arrows, a "
           "touch); over the sample, nothing and a word" % value)
    page.eval("(c => { c.value = 1; c.dispatchEvent(new Event('input')); })(document.getElementById('exaggeration'))")
    check_console(page, "after the heights control")
