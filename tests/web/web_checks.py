# SPDX-License-Identifier: MIT
# web_checks.py -- what the web tests hold a page to: a picture against the native one, a clean console, the page's words, a restart.
import os
import re
import subprocess

import browser
from browser import Failure

# Lowest PSNR against the native frame, in dB, from measurements of
# Chromium 156 with SwiftShader against Mesa's llvmpipe under Xvfb.  The
# filled views of fixed poses gave 48.5 .. 51.8 (the sky, fog and water
# gradients differ by +-1 levels, and a few hundred pixels along the coast
# fall on the other side of an edge).  Where a flight ends depends on the
# native frame rate: over every end of flights of 0 .. 80 steps (some 180
# measured) it gave 44.9 .. 52.1, the lowest where long coast edges fill
# the view (further on, the terrain's far rim comes into view, where clamp
# to edge differs from GL_CLAMP's blend with the black border, and it falls
# to 40; web_frames.MAX_FLIGHT keeps the test short of it).  The wireframe
# gave 34.1 .. 35.3, the two rasterizers putting a one-pixel line a pixel
# apart (WIRE_COVERED checks those lines instead).  Each bound is about
# 2 dB under the lowest measured.
MIN_PSNR = {"filled": 46.0, "flight": 43.0, "wire": 32.0}
# share of the line pixels of each wireframe within one pixel of a line pixel of the other
WIRE_COVERED = 0.99

# console lines that are no fault: Emscripten's GL emulation announces
# itself at start, and SwiftShader notes as a matter of performance that a
# picture is read back (it comes with no call of the program's, with or
# without screenshots: headless Chromium reads the canvas to compose the page), and that a
# render pass is ended early when many commands come at once (the terrain re-prepared at a new scale)
CONSOLE_NOTES = [
    re.compile(r"^WARNING: using emscripten GL (emulation|immediate mode emulation)\b"),
    re.compile(r"^\[\.WebGL-\w+\]GL Driver Message \(OpenGL, Performance, .*\): GPU stall due to ReadPixels"),
    re.compile(r"^\[\.WebGL-\w+\]GL Driver Message \(OpenGL, Performance, .*\): Running out of reserved "
               r"outsideRenderPass queueSerial"),
]
# what the browser itself logs of a request that failed: no page can keep it out of the console
NETWORK_FAILURE = re.compile(r"^Failed to load resource: ")


def psnr(a, b):
    """PSNR of two pictures in dB, by ImageMagick (identical pictures: inf)."""
    out = subprocess.run(["compare", "-metric", "PSNR", a, b, "null:"], capture_output=True, text=True)
    value = out.stderr.split()[0] if out.stderr.split() else ""
    if value == "inf":
        return float("inf")
    try:
        return float(value)
    except ValueError:
        raise Failure("cannot compare %s and %s: %s" % (a, b, out.stderr.strip()))


def fraction(expression, *pictures):
    """Mean of an ImageMagick pipeline's result over pictures: convert PICTURES EXPRESSION."""
    out = subprocess.run(["convert", *pictures, *expression, "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True)
    try:
        return float(out.stdout)
    except ValueError:
        raise Failure("cannot measure %s: %s" % (pictures, out.stderr.strip()))


def lines_covered(a, b):
    """Share of the line pixels of a that lie within one pixel of a line pixel of b."""
    lines = ["-colorspace", "gray", "-threshold", "8%"]
    near_b = ["(", b, *lines, "-morphology", "Dilate", "Square:1", ")"]
    both = fraction(lines + near_b + ["-compose", "multiply", "-composite"], a)
    return both / max(fraction(lines, a), 1e-9)


def compare(name, native, web, kind, report):
    """The page's picture against the native one, by the bound of its kind (a key of MIN_PSNR)."""
    value = psnr(native, web)
    bound = MIN_PSNR[kind]
    if value < bound:
        raise Failure("%s: %.1f dB against the native frame, below %.1f (%s, %s)" % (name, value, bound, native, web))
    line = "%-9s %5.1f dB" % (name, value)
    if kind == "wire":
        covered = min(lines_covered(web, native), lines_covered(native, web))
        if covered < WIRE_COVERED:
            raise Failure("%s: only %.1f %% of the lines lie within a pixel of the native ones" % (name, 100 * covered))
        line += ", %.1f %% of the lines within a pixel of the native ones" % (100 * covered)
    report(line)
    return value


def check_console(page, when, expected=(), gl=True):
    """No GL error since the last look (gl), nothing in the console but the known notes and the
    expected patterns (each must have come); the console is emptied for the next look."""
    if gl:
        error = page.gl_error()
        if error:
            raise Failure("%s: the WebGL context reports error 0x%04x" % (when, error))
    faults, seen = [], set()
    for level, text, _ in page.console:
        if level not in ("warning", "error", "exception") or any(p.search(text) for p in CONSOLE_NOTES):
            continue
        hits = [p for p in expected if p.search(text)]
        seen.update(hits)
        if not hits:
            faults.append((level, text))
    page.console.clear()
    if faults:
        raise Failure("%s: the console says %s" % (when, faults))
    missing = [p.pattern for p in expected if p not in seen]
    if missing:
        raise Failure("%s: the console lacks what the browser says of it: %s" % (when, missing))


def text_of(page, element):
    """The text of the page's element of this id."""
    return page.eval("document.getElementById('%s').textContent" % element)


def wait_restart(page, what):
    """Wait until the program has started again on another folder, without reloading the page (its marker kept)."""
    browser.wait_for("the restart on " + what, lambda: page.eval(
        "Number(document.body.dataset.starts) > window.startsBefore") is True)
    if page.eval("window.beforeRestart") is not True:
        raise Failure("the restart on %s reloaded the page" % what)
    page.wait_frames(3)


def wait_reload(page, what):
    """Wait until the page has reloaded (its marker gone) and the program draws again."""
    browser.wait_for("the reload on " + what,
                     lambda: page.eval_across_reload("window.beforeRestart !== true", meanwhile=False))
    page.wait_frames(3, from_now=False)


def mark_restart(page):
    """Mark the page, so that wait_restart sees the program start again and the page not reload (wait_reload the
    other way round)."""
    page.eval("window.beforeRestart = true; window.startsBefore = Number(document.body.dataset.starts)")


def still_here(page, what):
    """The page did not restart: its marker is there and the program still draws."""
    if page.eval("window.beforeRestart") is not True:
        raise Failure("%s: the page restarted" % what)
    page.wait_frames(2)


def file_node(page, selector="#files"):
    """The DOM node id of the page's element of this selector."""
    document = page.call("DOM.getDocument")["root"]["nodeId"]
    return page.call("DOM.querySelector", nodeId=document, selector=selector)["nodeId"]


def choose_files(page, files):
    """Choose these files with the page's file input, as a user would."""
    page.call("DOM.setFileInputFiles", nodeId=file_node(page), files=[os.path.abspath(f) for f in files])


def bmp_files(folder):
    """The .bmp files of a folder, sorted."""
    return [os.path.join(folder, f) for f in sorted(os.listdir(folder)) if f.endswith(".bmp")]
