# SPDX-License-Identifier: MIT
# test_web.py -- the web folder in headless Chromium against the native program's pictures of the same input and folders.
#
# Usage: python3 test_web.py WEB_DIR NATIVE_DIR OUT_DIR [--picture PNG]
# NATIVE_DIR holds what run.sh had the native program draw: steps/ (the
# steps of steps.txt), imported/ and broken/ (the start view in those
# folders, the folders themselves and broken/check.txt, what
# orvanel-import --check said).  Pictures of the page go to OUT_DIR; the
# figures are printed.  Exit status 0 when every check holds.
import argparse
import os
import re
import subprocess
import sys

import browser
import web_frames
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
# without screenshots: headless Chromium reads the canvas to compose the page)
CONSOLE_NOTES = [
    re.compile(r"^WARNING: using emscripten GL (emulation|immediate mode emulation)\b"),
    re.compile(r"^\[\.WebGL-\w+\]GL Driver Message \(OpenGL, Performance, .*\): GPU stall due to ReadPixels"),
]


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


def check_console(page, when):
    """No GL error since the last look, nothing in the console but the known notes."""
    error = page.gl_error()
    if error:
        raise Failure("%s: the WebGL context reports error 0x%04x" % (when, error))
    faults = [(level, text) for level, text in page.console
              if level in ("warning", "error", "exception") and not any(p.search(text) for p in CONSOLE_NOTES)]
    if faults:
        raise Failure("%s: the console says %s" % (when, faults))


def check_steps(page, url, native, out, report):
    """The sample: every step of steps.txt against the native picture of it."""
    page.open(url)
    steps = web_frames.read_steps(os.path.join(os.path.dirname(__file__), "steps.txt"))
    os.makedirs(out, exist_ok=True)
    web_frames.run_steps(page, steps, native, out, report)
    wire = False  # F toggles it
    for name, kind, args in steps:
        wire ^= kind == "key" and args[0] in "fF"
        bound = "wire" if wire else "flight" if kind == "fly" else "filled"
        compare(name, os.path.join(native, name + ".png"), os.path.join(out, name + ".png"), bound, report)
    check_console(page, "after the steps")


def wait_restart(page, what):
    """Wait until the page has reloaded (its marker gone) and the program draws again."""
    browser.wait_for("the restart on " + what,
                     lambda: page.eval_across_reload("window.beforeRestart !== true", meanwhile=False))


def choose_files(page, folder):
    """Choose the files of folder with the page's file input, as a user would, and wait for the restart."""
    document = page.call("DOM.getDocument")["root"]["nodeId"]
    node = page.call("DOM.querySelector", nodeId=document, selector="#files")["nodeId"]
    files = [os.path.abspath(os.path.join(folder, f)) for f in sorted(os.listdir(folder)) if f.endswith(".bmp")]
    page.eval("window.beforeRestart = true")
    page.call("DOM.setFileInputFiles", nodeId=node, files=files)
    # a new page: the marker is gone, and the program draws again
    wait_restart(page, folder)
    page.wait_frames(3, from_now=False)


def text_of(page, element):
    """The text of the page's element of this id."""
    return page.eval("document.getElementById('%s').textContent" % element)


def check_folders(page, native, out, report):
    """Another folder through the page: the native frame for it, or the checker's words."""
    for kind in ("imported", "broken"):
        choose_files(page, os.path.join(native, kind, "folder"))
        page.wait_frames(4)
        shot = os.path.join(out, kind + ".png")
        page.screenshot(shot)
        compare(kind, os.path.join(native, kind, "start.png"), shot, "filled", report)
        expected = open(os.path.join(native, kind, "check.txt")).read()
        said = text_of(page, "problems")
        if said != expected:
            raise Failure("%s: the page says %r, orvanel-import --check %r" % (kind, said, expected))
        report("%-9s the page's message is the checker's (%d lines)" % (kind, expected.count("\n")))
        left_out = [f for f in os.listdir(os.path.join(native, kind, "folder")) if f.endswith(".bmp")
                    and f not in ("heightmap.bmp", "waves.bmp", "ground.bmp")]
        source = text_of(page, "source")
        if left_out and "Not used (not one of the three names): " + ", ".join(sorted(left_out)) not in source:
            raise Failure("%s: the page does not say it left out %s: %r" % (kind, left_out, source))
        check_console(page, "in the folder " + kind)
    # and back: the sample's start view again
    page.eval("window.beforeRestart = true")
    page.eval_across_reload("document.getElementById('sample').click()")
    wait_restart(page, "the sample")
    page.wait_frames(4, from_now=False)
    shot = os.path.join(out, "sample-again.png")
    page.screenshot(shot)
    compare("sample", os.path.join(native, "steps", "start.png"), shot, "filled", report)


def check_page(page, picture):
    """The title, the banner under the canvas; a picture of the whole page."""
    title = page.eval("document.title")
    if title != "OpenGL Demo - Orvanel":
        raise Failure("the page's title is %r" % title)
    banner = text_of(page, "banner")
    for line in ("ORVANEL DEMO", "Right mouse button - move forward", "F - toggle fill mode"):
        if line not in banner:
            raise Failure("the banner under the canvas lacks %r: %r" % (line, banner))
    # the canvas, the banner and the folder's box, with the page's margin round them
    box = page.eval("(c => (f => [Math.max(c.right, f.right), f.bottom])(document.getElementById('folder')"
                    ".getBoundingClientRect()))(document.getElementById('canvas').getBoundingClientRect())")
    clip = {"x": 0, "y": 0, "width": box[0] + 16, "height": box[1] + 16, "scale": 1}
    data = page.call("Page.captureScreenshot", format="png", clip=clip)["data"]
    with open(picture, "wb") as f:
        f.write(browser.base64.b64decode(data))


def main():
    parser = argparse.ArgumentParser(description="the web folder in headless Chromium against the native pictures")
    parser.add_argument("web_dir")
    parser.add_argument("native_dir")
    parser.add_argument("out_dir")
    parser.add_argument("--picture", help="where the picture of the page goes (default OUT_DIR/page.png)")
    args = parser.parse_args()
    server, base = browser.serve(args.web_dir)
    page = browser.Browser()
    report = lambda line: print("ok:", line, flush=True)
    try:
        check_steps(page, base + "orvanel.html", os.path.join(args.native_dir, "steps"), args.out_dir, report)
        check_folders(page, args.native_dir, args.out_dir, report)
        check_page(page, args.picture or os.path.join(args.out_dir, "page.png"))
        report("the title, the banner under the canvas; the page's picture in %s" % (args.picture or args.out_dir))
    except Failure as fault:
        print("FAIL:", fault, file=sys.stderr)
        return 1
    finally:
        page.close()
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
