# SPDX-License-Identifier: MIT
# test_web.py -- the web folder in headless Chromium against the native program's pictures of the same input, folders and place.
#
# Usage: python3 test_web.py WEB_DIR NATIVE_DIR OUT_DIR --tiles URL --tiles-root DIR --big FILE
#                            --axe AXE_JS [--picture PNG] [--phone-picture PNG]
# NATIVE_DIR holds what run.sh had the native program draw: steps/ (the
# steps of steps.txt), imported/, broken/ and large/ (the start view in
# those folders, the folders themselves and KIND/check.txt, what
# orvanel-import --check said), place/ (the start view of the folder
# orvanel-import --center cut from the tile server at URL, which serves
# DIR).  FILE is a file over the size the page keeps for a restart.
# Pictures of the page go to OUT_DIR; the figures are printed.  Exit
# status 0 when every check holds.
import argparse
import os
import sys

import batch_checks
import browser
import film_checks
import link_checks
import page_checks
import place_checks
import search_checks
import web_frames
from browser import Failure
from web_checks import (bmp_files, check_console, choose_files, compare, mark_restart, text_of, wait_restart)

FITS = "All three fit the layout the program reads."
SERVE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web", "serve.sh")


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


def back_to_sample(page, native, out, report):
    """'Back to the sample': the sample's start view again."""
    mark_restart(page)
    page.eval("document.getElementById('sample').click()")
    wait_restart(page, "the sample")
    page.wait_frames(4, from_now=False)
    shot = os.path.join(out, "sample-again.png")
    page.screenshot(shot)
    compare("sample", os.path.join(native, "steps", "start.png"), shot, "filled", report)


def check_folders(page, native, out, report):
    """Other folders through the page, without a reload: the native frame for each, and the checker's words (no
    word of fitting with them).  The broken one lacks ground.bmp: the one chosen before stays, and the native folder
    has it; after the sample again, one file dropped on it keeps the sample's other two."""
    for kind in ("imported", "broken"):
        check_folder(page, native, out, kind, report)
    back_to_sample(page, native, out, report)
    check_folder(page, native, out, "one", report)
    back_to_sample(page, native, out, report)


def check_folder(page, native, out, kind, report):
    """The files of NATIVE/KIND/drop (or of its folder) chosen: the picture and words of NATIVE/KIND/folder."""
    folder = os.path.join(native, kind, "folder")
    drop = os.path.join(native, kind, "drop")
    drop = drop if os.path.isdir(drop) else folder
    mark_restart(page)
    page.eval("scrollTo(0, 40)")
    choose_files(page, bmp_files(drop))
    wait_restart(page, folder)
    if page.eval("scrollY") != 40:
        raise Failure("%s: the restart scrolled the page to %r" % (kind, page.eval("scrollY")))
    page.eval("scrollTo(0, 0)")
    page.wait_frames(4)
    shot = os.path.join(out, kind + ".png")
    page.screenshot(shot)
    compare(kind, os.path.join(native, kind, "start.png"), shot, "filled", report)
    expected = open(os.path.join(native, kind, "check.txt")).read()
    said = text_of(page, "problems")
    if said != expected:
        raise Failure("%s: the page says %r, orvanel-import --check %r" % (kind, said, expected))
    source = text_of(page, "source")
    if (FITS in source) != (expected == ""):
        raise Failure("%s: the checker %s, and the page says %r" % (
            kind, "found problems" if expected else "found none", source))
    report("%-9s the page's message is the checker's (%d lines)%s" % (
        kind, expected.count("\n"), "" if expected else ", and it says all three fit"))
    kept = [f for f in ("heightmap.bmp", "waves.bmp", "ground.bmp") if f in os.listdir(folder) and f not in
            os.listdir(drop)]  # in the page's order of the three
    if kept and "Still drawn from before: " + ", ".join(kept) not in source:
        raise Failure("%s: the page does not say it kept %s: %r" % (kind, kept, source))
    left_out = [f for f in os.listdir(drop) if f.endswith(".bmp")
                and f not in ("heightmap.bmp", "waves.bmp", "ground.bmp")]
    if left_out and "Not used (not one of the three names): " + ", ".join(sorted(left_out)) not in source:
        raise Failure("%s: the page does not say it left out %s: %r" % (kind, left_out, source))
    check_console(page, "in the folder " + kind)


def check_page(page, picture):
    """The title, the banner under the canvas, the labels and live status lines; a picture of the whole page."""
    title = page.eval("document.title")
    if title != "OpenGL Demo - Orvanel":
        raise Failure("the page's title is %r" % title)
    banner = text_of(page, "banner")
    for line in ("ORVANEL DEMO", "Right mouse button - move forward", "F - toggle fill mode"):
        if line not in banner:
            raise Failure("the banner under the canvas lacks %r: %r" % (line, banner))
    # every control named for a screen reader, the status lines announced
    unnamed = page.eval("[...document.querySelectorAll('#app canvas, #app button, #app input')].filter(e => "
                        "!(e.getAttribute('aria-label') || (e.labels && e.labels.length) || e.textContent.trim()))"
                        ".map(e => e.id)")
    live = page.eval("document.getElementById('status').getAttribute('aria-live')")
    if unnamed or live != "polite":
        raise Failure("controls without a name: %s; the status lines' aria-live: %r" % (unnamed, live))
    # the canvas, the banner, the place form (its tile field as a user finds it) and the folder's box,
    # with the page's margin round them
    page.eval("document.getElementById('tiles').value = ''")
    box = page.eval("(c => (f => [Math.max(c.right, f.right), f.bottom])(document.getElementById('folder')"
                    ".getBoundingClientRect()))(document.getElementById('canvas').getBoundingClientRect())")
    clip = {"x": 0, "y": 0, "width": box[0] + 16, "height": box[1] + 16, "scale": 1}
    data = page.call("Page.captureScreenshot", format="png", clip=clip, captureBeyondViewport=True)["data"]
    with open(picture, "wb") as f:
        f.write(browser.base64.b64decode(data))


def main():
    parser = argparse.ArgumentParser(description="the web folder in headless Chromium against the native pictures")
    parser.add_argument("web_dir")
    parser.add_argument("native_dir")
    parser.add_argument("out_dir")
    parser.add_argument("--tiles", required=True, help="the tile server run.sh had the importer cut the place from")
    parser.add_argument("--tiles-root", required=True, help="the folder it serves")
    parser.add_argument("--big", required=True, help="a file over the size the page keeps for a restart")
    parser.add_argument("--axe", required=True, help="axe-core's axe.min.js, injected into the page")
    parser.add_argument("--picture", help="where the picture of the page goes (default OUT_DIR/page.png)")
    parser.add_argument("--phone-picture", help="where the picture of the page on a phone goes (default: none)")
    args = parser.parse_args()
    server, base = browser.serve(args.web_dir)
    page = browser.Browser()
    report = lambda line: print("ok:", line, flush=True)
    native, out = args.native_dir, args.out_dir
    try:
        check_steps(page, base + "orvanel.html", os.path.join(native, "steps"), out, report)
        check_folders(page, native, out, report)
        page_checks.check_drag_outside(page, report)
        page_checks.check_keyboard(page, native, report)
        page_checks.check_large_files(page, native, args.big, report)
        place_checks.check_place(page, base, args.tiles, os.path.join(native, "place"), out, report)
        place_checks.check_fetch_failures(page, base, args.tiles_root, out, report)
        place_checks.check_places_that_work(page, base, args.tiles_root, out, os.path.join(native, "place"), report)
        place_checks.check_live_status(page, out, report)
        place_checks.check_offline(page, base, args.web_dir, args.tiles, os.path.join(native, "place"), out, report)
        search_checks.check_positions(page, report)
        film_checks.check_record(page, report)
        search_checks.check_search(page, base, args.tiles, out, os.path.join(native, "named"), out, report)
        link_checks.check_links(page, base, args.tiles, "#place=46.5775,8.0053&size=20km", os.path.join(native, "named"),
                                os.path.join(native, "place"), out, report)
        search_checks.check_search_failures(page, base, args.tiles, out, report)
        film_checks.check_gpx(page, base, args.tiles, os.path.join(native, "walk"), report)
        search_checks.open_fresh(page, base + "orvanel.html")
        film_checks.check_heights(page, os.path.join(native, "scaled"), out, report)
        back_to_sample(page, native, out, report)
        batch_checks.check_draws(page, "sample", report)
        check_page(page, args.picture or os.path.join(out, "page.png"))
        report("the title, the banner, the controls' names; the page's picture in %s" % (args.picture or out))
        page_checks.check_phone(page, base, args.phone_picture, report)
        page_checks.check_axe(page, base, args.axe, report)
        page_checks.check_serving(page, args.web_dir, SERVE_SCRIPT, report)
        page_checks.check_failures(page, base, args.web_dir, out, report)
    except Failure as fault:
        print("FAIL:", fault, file=sys.stderr)
        return 1
    finally:
        page.close()
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
