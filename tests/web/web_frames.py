# SPDX-License-Identifier: MIT
# web_frames.py -- the page in headless Chromium given the steps of steps.txt with real input; a picture of each.
#
# The counterpart of native_frames.sh: the same steps through the DevTools
# protocol's input events, a picture of the canvas after each, and checks
# of what only the page can show (the camera after a drag, the pace of a
# flight).  A flight's length depends on the frame rate: the page flies at
# least as far as the native program did (its NAME.pose) and steps back
# the surplus with S, so that both pictures show one pose.
import math
import os

from browser import Failure, wait_for

X0, Y0 = 320, 240  # where the pointer rests, canvas pixels
SETTLE_FRAMES = 4  # frames to wait after input before a picture
MIN_FLIGHT = 12  # steps the page flies at least, to measure its pace
MAX_FLIGHT = 80  # the longest native flight whose end test_web's bounds were measured on


def read_steps(path):
    """(name, kind, arguments) of every step in the file."""
    steps = []
    for line in open(path):
        words = line.split("#")[0].split()
        if words:
            steps.append((words[0], words[1], words[2:]))
    return steps


def horizontal_step(camera):
    """Ground covered by one 2-unit step along the view: 2 cos(pitch)."""
    return 2.0 * math.cos(math.radians(camera["pitch"]))


def steps_between(a, b):
    """Whole steps between two poses of one heading."""
    return round(math.hypot(b["x"] - a["x"], b["z"] - a["z"]) / horizontal_step(a))


def fly(page, steps):
    """Hold the right button until the camera has gone at least `steps` steps.

    Returns the steps flown, and the frames drawn and steps made between the
    first and the last look at the camera while the button was held."""
    before = page.camera()
    page.mouse("mouseMoved", X0, Y0)
    page.mouse("mousePressed", X0, Y0, "right", 2)
    seen = []  # the camera at each look while flying

    def far_enough():
        seen.append(page.camera())
        return steps_between(before, seen[-1]) >= steps

    try:
        wait_for("a flight of %d steps" % steps, far_enough, step=0.002)
    finally:
        page.mouse("mouseReleased", X0, Y0, "right", 0)
    page.wait_frames(SETTLE_FRAMES)
    return steps_between(before, page.camera()), seen[-1]["frames"] - seen[0]["frames"], steps_between(seen[0], seen[-1])


def match_flight(page, native_pose, report):
    """Fly as far as the native program's flight went, stepping back any surplus with S."""
    x, y, z, pitch, yaw, _ = (float(v) for v in open(native_pose).read().split())
    start = page.camera()
    target = steps_between(start, {"x": x, "z": z})
    if target > MAX_FLIGHT:
        raise Failure("the native flight went %d steps, past the %d the bounds were measured on: "
                      "hold the button for less (NATIVE_FLIGHT_HOLD)" % (target, MAX_FLIGHT))
    # long enough to see the pace
    flown, frames, made = fly(page, max(target, MIN_FLIGHT))
    # one idle pass per drawn frame, as on Linux (GLUT's timer made 2 to 3 a frame)
    if frames < 5 or abs(made - frames) > 1:
        raise Failure("flying, the page drew %d frames and made %d steps: not one step a frame" % (frames, made))
    for _ in range(flown - target):
        page.key("s")
    page.wait_frames(SETTLE_FRAMES)
    camera = page.camera()
    if math.hypot(camera["x"] - x, camera["z"] - z) > 1e-3 or abs(camera["y"] - y) > 1e-3:
        raise Failure("after the flight the page's camera is at %s, the native one at (%g, %g, %g)" % (camera, x, y, z))
    report("flight: %d steps, %d of them in %d frames; the native flight went %d (the surplus stepped back with S)"
           % (flown, made, frames, target))


def run_steps(page, steps, native_dir, out_dir, report):
    """Give the page every step; OUT/NAME.png after each."""
    for name, kind, args in steps:
        if kind == "drag":
            dx, dy = int(args[0]), int(args[1])
            before = page.camera()
            page.drag(X0, Y0, X0 + dx, Y0 + dy)
            page.mouse("mouseMoved", X0, Y0)
            page.wait_frames(SETTLE_FRAMES)
            after = page.camera()
            # one degree per pixel, the whole drag: right turns right, down looks up
            turned = (after["yaw"] - before["yaw"], after["pitch"] - before["pitch"])
            if turned != (dx, dy):
                raise Failure("%s: a drag of (%d, %d) pixels turned yaw %g, pitch %g degrees" % (name, dx, dy, *turned))
            report("%s: a drag of (%d, %d) pixels turned yaw %g, pitch %g degrees" % (name, dx, dy, *turned))
        elif kind == "key":
            page.key(args[0])
            page.wait_frames(SETTLE_FRAMES)
        elif kind == "fly":
            match_flight(page, os.path.join(native_dir, name + ".pose"), report)
        elif kind != "start":
            raise Failure("unknown step %s" % kind)
        page.screenshot(os.path.join(out_dir, name + ".png"))
