#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# web_frame_rate.py -- frames per second of the web page in headless Chromium, beside the native program's on Mesa.
#
# Usage: python3 bench/web_frame_rate.py WEB_DIR [--seconds S] [--native BUILD/frame_rate]
# At the start pose of the sample: the frames the page draws per second as
# it runs (one per animation frame), and the time of one frame drawn back
# to back, waiting for the GL to finish (what the page could draw if the
# browser asked for frames at once).  With --native, build/frame_rate runs
# under xvfb-run for the native program's rate at the same pose.
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

# one frame as the page's loop draws it (display, then the idle pass), n times,
# each waited for; ms per frame
BACK_TO_BACK = """((n) => {
  const frame = wasmTable.get(GLUT.displayFunc), gl = Module.ctx, start = performance.now();
  for (let i = 0; i < n; i++) { frame(); gl.finish(); }
  return (performance.now() - start) / n;
})(%d)"""


def page_figures(web_dir, seconds):
    """(frames per second as the page runs, median ms of a frame drawn back to back)."""
    server, base = browser.serve(web_dir)
    page = browser.Browser()
    try:
        page.open(base + "orvanel.html")
        time.sleep(1)  # past the start-up
        frames, start = page.frames(), time.monotonic()
        time.sleep(seconds)
        rate = (page.frames() - frames) / (time.monotonic() - start)
        back_to_back = statistics.median(page.eval(BACK_TO_BACK % 40) for _ in range(7))
        version = re.search(r"Chrome/([\d.]+)", page.eval("navigator.userAgent"))
        return rate, back_to_back, version.group(1) if version else "?"
    finally:
        page.close()
        server.shutdown()


def native_figure(frame_rate):
    """The native program's frames per second at the start pose, by bench/frame_rate on Mesa under Xvfb."""
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", frame_rate, "--rounds", "3"],
                         capture_output=True, text=True, timeout=600)
    rates = out.stdout.split("frames per second", 1)[-1]
    match = re.search(r"LOD scene \(display_frame\)\s+([\d.]+)", rates)
    if not match:
        sys.exit("frame_rate gave no figure: %s" % (out.stdout[-400:] + out.stderr[-400:]))
    renderer = re.search(r"GL_RENDERER\s+(.*)", out.stdout)
    return float(match.group(1)), renderer.group(1) if renderer else "?"


def main():
    parser = argparse.ArgumentParser(description="frames per second of the web page and the native program")
    parser.add_argument("web_dir")
    parser.add_argument("--seconds", type=float, default=5.0, help="how long the running page is counted")
    parser.add_argument("--native", metavar="FRAME_RATE", help="build/frame_rate, for the native figure")
    args = parser.parse_args()
    rate, back_to_back, version = page_figures(args.web_dir, args.seconds)
    print("start pose of the sample, 640 x 480, %d cores" % len(os.sched_getaffinity(0)))
    print("  page in headless Chromium %s (SwiftShader)" % version)
    print("    as it runs, one frame per animation frame   %7.1f frames per second" % rate)
    print("    drawn back to back, GL finished each time   %7.1f frames per second (%.2f ms a frame)"
          % (1000.0 / back_to_back, back_to_back))
    if args.native:
        native, renderer = native_figure(args.native)
        print("  native program on %s" % renderer)
        print("    display_frame, by bench/frame_rate          %7.1f frames per second" % native)


if __name__ == "__main__":
    main()
