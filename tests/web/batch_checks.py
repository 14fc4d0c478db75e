# SPDX-License-Identifier: MIT
# batch_checks.py -- the page hands a frame's polygons to WebGL in a few draws, not one per glBegin/glEnd.
#
# The shims gather the frame's polygons (in wireframe, their outlines) and
# draw them a batch at a time: one draw for the sky, one for the terrain,
# one for the water, more only past the batch's size.  Counted here at WebGL itself, around one
# frame drawn as the page's loop draws it.
from browser import Failure

# WebGL's draws during one frame (display, then the idle pass), and the GL error after it
COUNT_DRAWS = """(() => {
  const gl = Module.ctx, frame = wasmTable.get(GLUT.displayFunc), counts = {draws: 0};
  const kept = {drawArrays: gl.drawArrays, drawElements: gl.drawElements};
  for (const name of Object.keys(kept))
    gl[name] = function () { counts.draws++; return kept[name].apply(gl, arguments); };
  try { frame(); } finally { Object.assign(gl, kept); }
  counts.error = gl.getError();
  return counts;
})()"""

# the sky, the terrain and the water: a draw each
MOST_DRAWS = 3


def count_draws(page, what):
    """The WebGL draws of one frame, failing on a GL error after it."""
    counts = page.eval(COUNT_DRAWS)
    if counts["error"]:
        raise Failure("%s: GL error 0x%x after a frame" % (what, counts["error"]))
    return counts["draws"]


def check_draws(page, what, report):
    """One frame of the page draws its polygons in at most MOST_DRAWS draws, filled and in wireframe."""
    if page.eval("Module._web_fill_mode()") != 1:
        raise Failure("%s: the page is not drawing filled polygons" % what)
    filled = count_draws(page, what)
    toggle = "document.getElementById('wire').click()"  # the page's Wireframe button, wherever the focus is
    page.eval(toggle)
    page.wait_frames(2)
    if page.eval("Module._web_fill_mode()") != 0:
        raise Failure("%s: the Wireframe button did not turn the wireframe on" % what)
    wire = count_draws(page, what + " in wireframe")
    page.eval(toggle)
    page.wait_frames(2)
    for mode, draws in (("filled", filled), ("in wireframe", wire)):
        if not 1 <= draws <= MOST_DRAWS:
            raise Failure("%s: a frame %s made %d WebGL draws, not 1 to %d: its polygons are not batched"
                          % (what, mode, draws, MOST_DRAWS))
    report("%-9s a frame in %d WebGL draws, in wireframe %d" % (what, filled, wire))
