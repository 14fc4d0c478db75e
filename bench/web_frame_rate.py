#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# web_frame_rate.py -- frames per second of the web page in headless Chromium, beside the native program's on Mesa.
#
# Usage: python3 bench/web_frame_rate.py WEB_DIR [--folder DIR]... [--seconds S] [--native BUILD/frame_rate]
# At the start pose of the sample, and of each folder given (e.g. one of
# build/make_alpine_cut DIR SIDE_KM, drawn at its true scale): the frames
# the page draws per second as it runs (one per animation frame), the
# frames it draws per second while it flies (the right button held) and
# in wireframe where the flight ended, and
# the time of one frame drawn back to back, waiting for the GL to finish
# (what the page could draw if the browser asked for frames at once), with
# the WebGL draws and triangles of one frame.
# A folder's three bitmaps are served in place of the sample's and its
# other files (place.txt, heights.pgm, colors.bmp) written into the
# program's file system before it starts.  With --native, build/frame_rate
# runs under xvfb-run on the same folders for the native program's rate.
import argparse
import base64
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

THREE = ("heightmap.bmp", "waves.bmp", "ground.bmp")
EXTRA = ("place.txt", "heights.pgm", "colors.bmp")
FLIGHT_SECONDS = 1.0  # long enough for 60 frames, short enough to stay over the terrain

# one frame as the page's loop draws it (display, then the idle pass), n times,
# each waited for; ms per frame
BACK_TO_BACK = """((n) => {
  const frame = wasmTable.get(GLUT.displayFunc), gl = Module.ctx, start = performance.now();
  for (let i = 0; i < n; i++) { frame(); gl.finish(); }
  return (performance.now() - start) / n;
})(%d)"""

# WebGL's draws and triangles in one frame drawn as the page's loop draws it
COUNT_FRAME = """(() => {
  const gl = Module.ctx, frame = wasmTable.get(GLUT.displayFunc), counts = {draws: 0, triangles: 0};
  const kept = {drawArrays: gl.drawArrays, drawElements: gl.drawElements};
  const triangles = (mode, n) => mode === gl.TRIANGLES ? n / 3 : mode === gl.TRIANGLE_FAN || mode === gl.TRIANGLE_STRIP ? n - 2 : 0;
  gl.drawArrays = function (mode, first, n) { counts.draws++; counts.triangles += triangles(mode, n); return kept.drawArrays.apply(gl, arguments); };
  gl.drawElements = function (mode, n) { counts.draws++; counts.triangles += triangles(mode, n); return kept.drawElements.apply(gl, arguments); };
  try { frame(); } finally { Object.assign(gl, kept); }
  return counts;
})()"""

# run before the page's scripts: when the page sets up its Module, one more
# step before the program runs writes the folder's other files, after
# whatever steps the page gives it (an accessor, since the page may assign
# its steps after the Module itself)
EXTRA_FILES = """(() => {
  const files = %s;
  const write = () => {
    for (const [name, text] of Object.entries(files))
      FS.writeFile(name, Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
  };
  let module;
  Object.defineProperty(window, 'Module', {configurable: true, get: () => module, set: (value) => {
    module = value;
    if (!value || value.benchFiles) return;
    value.benchFiles = true;
    let steps = [write];
    Object.defineProperty(value, 'preRun', {configurable: true, get: () => steps,
                                            set: (given) => { steps = [].concat(given || [], write); }});
  }});
})();"""


def page_folder(web_dir, folder, work):
    """The web folder to serve for folder (None: the sample), and the script that writes its other files."""
    if folder is None:
        return web_dir, None
    served = os.path.join(work, os.path.basename(os.path.normpath(folder)))
    shutil.copytree(web_dir, served)
    for name in THREE:
        shutil.copy(os.path.join(folder, name), served)
    extra = {}
    for name in EXTRA:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            extra[name] = base64.b64encode(open(path, "rb").read()).decode()
    return served, EXTRA_FILES % json.dumps(extra)


def flight_rate(page):
    """Frames per second while the right button is held, from the start pose."""
    page.mouse("mouseMoved", 320, 240)
    frames, start = page.frames(), time.monotonic()
    page.mouse("mousePressed", 320, 240, "right", 2)
    time.sleep(FLIGHT_SECONDS)
    page.mouse("mouseReleased", 320, 240, "right", 0)
    return (page.frames() - frames) / (time.monotonic() - start)


def wireframe_rate(page, seconds):
    """Frames per second with the wireframe on (the page's button, as F), at the pose the flight left."""
    toggle = "document.getElementById('wire').click()"
    page.eval(toggle)
    page.wait_frames(2)
    if page.eval("Module._web_fill_mode()") != 0:
        sys.exit("the page's Wireframe button did not turn the wireframe on")
    frames, start = page.frames(), time.monotonic()
    time.sleep(seconds)
    rate = (page.frames() - frames) / (time.monotonic() - start)
    page.eval(toggle)
    return rate


def page_figures(web_dir, folder, seconds):
    """(frames per second as the page runs, flying, in wireframe, median ms of a frame drawn back to back,
    the WebGL draws and triangles of a frame at the start, Chromium's version)."""
    work = tempfile.mkdtemp(prefix="orvanel-bench-")
    served, script = page_folder(web_dir, folder, work)
    server, base = browser.serve(served)
    page = browser.Browser()
    try:
        if script:
            page.call("Page.addScriptToEvaluateOnNewDocument", source=script)
        page.open(base + "orvanel.html")
        time.sleep(1)  # past the start-up
        frames, start = page.frames(), time.monotonic()
        time.sleep(seconds)
        rate = (page.frames() - frames) / (time.monotonic() - start)
        back_to_back = statistics.median(page.eval(BACK_TO_BACK % 40) for _ in range(7))
        counts = page.eval(COUNT_FRAME)
        flying = flight_rate(page)
        wire = wireframe_rate(page, seconds / 2)
        version = re.search(r"Chrome/([\d.]+)", page.eval("navigator.userAgent"))
        return rate, flying, wire, back_to_back, counts, version.group(1) if version else "?"
    finally:
        page.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


def native_figure(frame_rate, folder):
    """The native program's frames per second at the start pose, by bench/frame_rate on Mesa under Xvfb."""
    command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", frame_rate, "--rounds", "3"]
    out = subprocess.run(command + ([folder] if folder else []), capture_output=True, text=True, timeout=900)
    rates = out.stdout.split("frames per second", 1)[-1]
    match = re.search(r"LOD scene \(display_frame\)\s+([\d.]+)", rates)
    if not match:
        sys.exit("frame_rate gave no figure: %s" % (out.stdout[-400:] + out.stderr[-400:]))
    renderer = re.search(r"GL_RENDERER\s+(.*)", out.stdout)
    return float(match.group(1)), renderer.group(1) if renderer else "?"


def main():
    parser = argparse.ArgumentParser(description="frames per second of the web page and the native program")
    parser.add_argument("web_dir")
    parser.add_argument("--folder", action="append", default=[], help="a folder to draw besides the sample")
    parser.add_argument("--seconds", type=float, default=5.0, help="how long the running page is counted")
    parser.add_argument("--native", metavar="FRAME_RATE", help="build/frame_rate, for the native figure")
    args = parser.parse_args()
    print("start pose, 640 x 480, %d cores" % len(os.sched_getaffinity(0)))
    for folder in [None] + args.folder:
        rate, flying, wire, back_to_back, counts, version = page_figures(args.web_dir, folder, args.seconds)
        print("%s" % (folder or "the sample"))
        print("  page in headless Chromium %s (SwiftShader)" % version)
        print("    as it runs, one frame per animation frame   %7.1f frames per second" % rate)
        print("    flying (right button held)                  %7.1f frames per second" % flying)
        print("    in wireframe (F), where the flight ended    %7.1f frames per second" % wire)
        print("    drawn back to back, GL finished each time   %7.1f frames per second (%.2f ms a frame)"
              % (1000.0 / back_to_back, back_to_back))
        print("    a frame at the start: %d WebGL draws, %d triangles" % (counts["draws"], counts["triangles"]))
        if args.native:
            native, renderer = native_figure(args.native, folder)
            print("  native program on %s" % renderer)
            print("    display_frame, by bench/frame_rate          %7.1f frames per second" % native)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
