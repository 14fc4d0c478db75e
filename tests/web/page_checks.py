# SPDX-License-Identifier: MIT
# page_checks.py -- what only the page around the program shows: the keyboard and its focus, a drag from outside the canvas, large files, a phone, every failure in words, serving.
import math
import os
import shutil
import socket
import subprocess
import tempfile

import browser
import web_frames
from browser import Failure
from web_checks import (NETWORK_FAILURE, bmp_files, check_console, choose_files, compare, mark_restart, still_here,
                        text_of, wait_reload, wait_restart)

# the page's controls in their Tab order
CONTROLS = ["canvas", "fly", "back", "wire", "record", "exaggeration", "name", "find", "where", "size", "tiles", "go",
            "copy-link", "files", "sample"]
STEP = 2.0  # units the camera moves for one S, or one frame of flight
FLY_FRAMES = 10  # frames a held Fly button flies, at least
PHONE = (375, 667)  # CSS pixels, the viewport the phone checks emulate
NARROWEST = 320  # the page must fit this wide
# words as long as a place's lines get: a long tile address and credit, with no space to break at
LONG_WORDS = ("Fetched 6 of its 6 tiles from https://tiles.example.invalid/terrain-tiles-of-a-long-mirror-name/"
              "terrarium/ (6 requests, 736 kB).")
MIN_TEXT = 12  # CSS pixels of the smallest text on a phone


def focused(page):
    """The id of the page's focused element ('' for none)."""
    return page.eval("document.activeElement ? document.activeElement.id : ''")


def fill_mode(page):
    """The program's fill mode: 1 filled, 0 wireframe."""
    return page.eval("Module._web_fill_mode()")


def moved(a, b):
    """Units between two camera poses."""
    return math.dist((a["x"], a["y"], a["z"]), (b["x"], b["y"], b["z"]))


def expect_steps(what, before, after, steps):
    """The camera moved `steps` steps of STEP units between before and after (over ground, so y follows it)."""
    flat = math.hypot(after["x"] - before["x"], after["z"] - before["z"])
    want = steps * STEP * math.cos(math.radians(before["pitch"]))
    if abs(flat - want) > 1e-3:
        raise Failure("%s: the camera went %.3f units over the ground, not %.3f" % (what, flat, want))


def tab_to(page, control):
    """Tab from the start of the page until control has the focus; the controls met on the way."""
    # a click at the page's top corner puts the focus and the start of Tab's order there
    page.eval("document.activeElement && document.activeElement.blur()")
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=2, y=2, button="left", buttons=1, clickCount=1)
    met = []
    for _ in range(len(CONTROLS) + 2):
        page.special_key("Tab")
        met.append(focused(page))
        if met[-1] == control:
            return met
    raise Failure("Tab never reached %s: it met %s" % (control, met))


def check_fly_keys(page):
    """Space or Enter held on Fly flies, one step a frame, until it is let go or the focus leaves the button."""
    for key, ending in (("Space", "let go"), ("Enter", "let go"), ("Space", "the focus leaving")):
        tab_to(page, "fly")
        before = page.camera()
        page.special_key(key, up=False)
        page.wait_frames(FLY_FRAMES)
        if ending == "let go":
            page.special_key(key, down=False)
        else:
            page.eval("document.getElementById('back').focus()")
        page.wait_frames(2)
        after = page.camera()
        page.wait_frames(4)
        if ending != "let go":
            page.special_key(key, down=False)
        if moved(before, after) < FLY_FRAMES * STEP * 0.9 or moved(after, page.camera()) > 0:
            raise Failure("%s held on Fly went %.1f units in %d frames, and %.1f more after %s"
                          % (key, moved(before, after), FLY_FRAMES, moved(after, page.camera()), ending))


def check_canvas_focus(page):
    """A press on the canvas takes the focus from a field: F then goes to the program, not into the field."""
    page.eval("document.getElementById('where').focus()")
    x, y = page.eval("(r => [r.left + 50, r.top + 50])(document.getElementById('canvas').getBoundingClientRect())")
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", buttons=1, clickCount=1)
    page.key("f")
    page.wait_frames(2)
    if focused(page) != "canvas" or fill_mode(page) != 0 or page.eval("document.getElementById('where').value"):
        raise Failure("after a press on the canvas the focus is on %r, fill mode %d, the field %r" % (
            focused(page), fill_mode(page), page.eval("document.getElementById('where').value")))
    page.key("f")
    page.wait_frames(2)


def check_keyboard(page, native, report):
    """Tab reaches every control, Enter and Space work them, keys go to the program only from the canvas."""
    met = tab_to(page, "sample")
    if met != CONTROLS:
        raise Failure("Tab meets %s, not the page's controls %s" % (met, CONTROLS))
    report("keyboard  Tab meets %s" % ", ".join(met))
    # on the canvas, S goes to the program; Tab moves on from it
    tab_to(page, "canvas")
    before = page.camera()
    page.key("s")
    page.wait_frames(2)
    expect_steps("S on the canvas", before, page.camera(), 1)
    page.special_key("Tab")
    if focused(page) != "fly":
        raise Failure("Tab on the canvas went to %r, not the next control" % focused(page))
    # Enter on Back steps back; Space on Wireframe toggles it, and the button says so
    tab_to(page, "back")
    before = page.camera()
    page.special_key("Enter")
    page.wait_frames(2)
    expect_steps("Enter on Back", before, page.camera(), 1)
    tab_to(page, "wire")
    page.special_key("Space")
    page.wait_frames(2)
    pressed = page.eval("document.getElementById('wire').getAttribute('aria-pressed')")
    if fill_mode(page) != 0 or pressed != "true":
        raise Failure("Space on Wireframe: fill mode %d, the button's aria-pressed %s" % (fill_mode(page), pressed))
    page.special_key("Space")
    page.wait_frames(2)
    # a key typed into a field stays there
    tab_to(page, "where")
    page.key("f")
    if fill_mode(page) != 1 or page.eval("document.getElementById('where').value") != "f":
        raise Failure("F typed into the place field: fill mode %d, the field %r"
                      % (fill_mode(page), page.eval("document.getElementById('where').value")))
    page.eval("document.getElementById('where').value = ''")
    check_fly_keys(page)
    check_canvas_focus(page)
    report("keyboard  S on the canvas, Enter on Back, Space and Enter held on Fly move the camera, which stops when "
           "the key is let go or the focus leaves; Space on Wireframe toggles it; F in a field is typed there, and "
           "after a press on the canvas goes to the program")
    check_console(page, "after the keyboard")


def check_drag_outside(page, report):
    """A drag that starts outside the canvas (selecting the banner's text) turns nothing."""
    before = page.camera()
    for element in ("banner", "title", "source"):
        r = page.eval("(r => [r.left + 4, r.top + r.height / 2])(document.getElementById('%s')"
                      ".getBoundingClientRect())" % element)
        x, y = r
        page.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y, button="none", buttons=0)
        page.call("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left", buttons=1, clickCount=1)
        for k in range(1, 6):
            page.call("Input.dispatchMouseEvent", type="mouseMoved", x=x + 40 * k, y=y + 10 * k, button="left",
                      buttons=1)
        page.call("Input.dispatchMouseEvent", type="mouseReleased", x=x + 200, y=y + 50, button="left", buttons=0,
                  clickCount=1)
    page.wait_frames(3)
    after = page.camera()
    if (after["yaw"], after["pitch"]) != (before["yaw"], before["pitch"]):
        raise Failure("a drag from outside the canvas turned the camera from yaw %g, pitch %g to %g, %g"
                      % (before["yaw"], before["pitch"], after["yaw"], after["pitch"]))
    report("drag      three drags from outside the canvas turned nothing")
    # the wheel scrolls the page, over the canvas too
    page.eval("scrollTo(0, 0)")
    x, y = page.eval("(r => [r.left + 100, r.top + 100])(document.getElementById('canvas').getBoundingClientRect())")
    page.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0, deltaY=120)
    scrolled = browser.wait_for("the page to scroll", lambda: page.eval("scrollY"), timeout=5)
    page.eval("scrollTo(0, 0)")
    report("wheel     a turn of the wheel over the canvas scrolled the page %d px" % scrolled)
    check_console(page, "after the drags and the wheel")


def check_large_files(page, native, big, report):
    """A folder of 13 MB chosen with Enter on the file input is drawn; one over the limit is refused in words."""
    page.call("Page.setInterceptFileChooserDialog", enabled=True)
    page.waiting.add("Page.fileChooserOpened")
    try:
        tab_to(page, "files")
        page.special_key("Enter")
        chooser = page.wait_event("Page.fileChooserOpened")
        folder = os.path.join(native, "large", "folder")
        mark_restart(page)
        page.call("DOM.setFileInputFiles", backendNodeId=chooser["backendNodeId"],
                  files=[os.path.abspath(f) for f in bmp_files(folder)])
    finally:
        page.call("Page.setInterceptFileChooserDialog", enabled=False)
        page.waiting.discard("Page.fileChooserOpened")
    wait_restart(page, folder)
    page.wait_frames(4)
    shot = os.path.join(os.path.dirname(big), "large.png")
    page.screenshot(shot)
    compare("large", os.path.join(native, "large", "start.png"), shot, "filled", report)
    expected = open(os.path.join(native, "large", "check.txt")).read()
    if text_of(page, "problems") != expected:
        raise Failure("large: the page says %r, orvanel-import --check %r" % (text_of(page, "problems"), expected))
    size = sum(os.path.getsize(f) for f in bmp_files(folder))
    report("large     %.1f MB of files kept for the restart and drawn; the checker's words shown" % (size / 1e6))
    # over the limit: said with the size and the limit, and nothing else changes
    source, problems = text_of(page, "source"), text_of(page, "problems")
    mark_restart(page)
    choose_files(page, [big])
    notice = browser.wait_for("the word on a file over the limit", lambda: text_of(page, "notice").startswith(
        "These files come to") and text_of(page, "notice"))
    want = "%d MB" % round(os.path.getsize(big) / 1e6)
    if want not in notice or "100 MB" not in notice or "nothing changed" not in notice:
        raise Failure("a file of %s: the page says %r" % (want, notice))
    still_here(page, "a file over the limit")
    if (text_of(page, "source"), text_of(page, "problems")) != (source, problems):
        raise Failure("a file over the limit changed the lines of what is drawn")
    report("large     a file of %s: %r" % (want, notice))
    check_console(page, "after the large files")
    # the browser's storage cleared under the page: the next start says the files are gone, and flies the sample
    page.eval("new Promise(done => { const r = indexedDB.deleteDatabase('orvanel'); r.onsuccess = r.onblocked = done; })")
    mark_restart(page)
    page.eval_across_reload("location.reload()")
    wait_reload(page, "a cleared storage")
    source = browser.wait_for("the line of what is drawn", lambda: (lambda t: t.startswith("Flying") and t)(
        text_of(page, "source")))
    if not source.startswith("Flying over the sample.") or "no longer kept" not in source:
        raise Failure("with the storage cleared the page says %r" % source)
    report("large     the storage cleared: %r" % source)
    check_said_once(page)


def check_second_finger(page, left, top, per_pixel):
    """A second finger on the canvas does not take over: only the first one's moves turn the view."""
    before = page.camera()
    first, second = (left + 100.5 * per_pixel, top + 100.5 * per_pixel), (left + 200.5 * per_pixel, top + 150.5 * per_pixel)
    page.touch("touchStart", [first])
    page.touch("touchStart", [first, second])
    for k in range(1, 5):
        page.touch("touchMove", [first, (second[0] + 10 * k * per_pixel, second[1])])
    page.wait_frames(web_frames.SETTLE_FRAMES)
    by_second = page.camera()["yaw"] - before["yaw"]
    page.touch("touchMove", [(first[0] + 30 * per_pixel, first[1]), (second[0] + 40 * per_pixel, second[1])])
    page.touch("touchEnd", [])
    page.wait_frames(web_frames.SETTLE_FRAMES)
    by_first = page.camera()["yaw"] - before["yaw"]
    if (by_second, by_first) != (0, 30):
        raise Failure("with two fingers, the second's drag turned yaw %g, the first's then %g (not 0, 30)" % (
            by_second, by_first))


def check_said_once(page):
    """The storage's loss is said at one start: the one after it flies the sample without a word of it."""
    mark_restart(page)
    page.eval_across_reload("location.reload()")
    wait_reload(page, "the start after")
    source = browser.wait_for("the line of what is drawn", lambda: (lambda t: t.startswith("Flying") and t)(
        text_of(page, "source")))
    if "no longer kept" in source:
        raise Failure("the start after the storage was cleared says again %r" % source)


def width_with_long_lines(page):
    """The page's width in CSS pixels with a place's longest lines in its status lines and a field's problem."""
    lines = "['fetched', 'credit', 'notice', 'where-problem'].forEach(id => document.getElementById(id).textContent = %r)"
    page.eval(lines % LONG_WORDS)
    wide = page.eval("document.documentElement.scrollWidth")
    page.eval(lines % "")
    return wide


def check_phone(page, base, picture, report):
    """A phone's screen: the page fits, one finger looks around, the buttons fly, step back and toggle wireframe."""
    page.call("Emulation.setDeviceMetricsOverride", width=PHONE[0], height=PHONE[1], deviceScaleFactor=2, mobile=True)
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    try:
        page.open(base + "orvanel.html")
        layout = page.eval("""(c => ({scale: visualViewport.scale, width: innerWidth,
            wide: document.documentElement.scrollWidth, buffer: [c.width, c.height], shown: c.getBoundingClientRect().width,
            text: Math.min(...[...document.querySelectorAll('#app *, h1')].filter(e => e.offsetParent !== null &&
                  [...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim())).map(e =>
                  parseFloat(getComputedStyle(e).fontSize)))}))(document.getElementById('canvas'))""")
        if layout["scale"] != 1 or layout["wide"] > layout["width"] or layout["buffer"] != [640, 480] or \
                layout["shown"] >= 640 or layout["text"] < MIN_TEXT:
            raise Failure("on a %d px wide phone the page is laid out %s" % (PHONE[0], layout))
        page.call("Emulation.setDeviceMetricsOverride", width=NARROWEST, height=PHONE[1], deviceScaleFactor=2,
                  mobile=True)
        wide = width_with_long_lines(page)
        page.call("Emulation.setDeviceMetricsOverride", width=PHONE[0], height=PHONE[1], deviceScaleFactor=2,
                  mobile=True)
        if wide > NARROWEST:
            raise Failure("at %d px wide the page is %d px wide" % (NARROWEST, wide))
        report("phone     fits %d and %d px at scale 1, the canvas shown %g px wide on its 640 x 480 buffer, "
               "text %g px and up" % (NARROWEST, PHONE[0], layout["shown"], layout["text"]))
        left, top, shown = page.eval("(r => [r.left, r.top, r.width])(document.getElementById('canvas')"
                                     ".getBoundingClientRect())")
        per_pixel = shown / 640  # CSS pixels of one canvas pixel
        # one finger, in half-pixel steps of the canvas: a drag of N canvas pixels turns N degrees
        for dx, dy in ((40, 0), (0, -20)):
            before = page.camera()
            x0, y0 = left + 100.5 * per_pixel, top + 100.5 * per_pixel
            page.touch("touchStart", [(x0, y0)])
            for k in range(1, 5):
                page.touch("touchMove", [(x0 + dx * k / 4 * per_pixel, y0 + dy * k / 4 * per_pixel)])
            page.touch("touchEnd", [])
            page.wait_frames(web_frames.SETTLE_FRAMES)
            after = page.camera()
            turned = (after["yaw"] - before["yaw"], after["pitch"] - before["pitch"])
            if turned != (dx, dy):
                raise Failure("a one-finger drag of (%d, %d) canvas pixels turned yaw %g, pitch %g" % (dx, dy, *turned))
        check_second_finger(page, left, top, per_pixel)
        report("phone     one-finger drags of (40, 0) and (0, -20) canvas pixels turned yaw 40, then pitch -20; "
               "a second finger's drag turned nothing, the first's went on")

        def centre(button):
            return page.eval("(r => [r.left + r.width / 2, r.top + r.height / 2])(document.getElementById('%s')"
                             ".getBoundingClientRect())" % button)

        def tap(button):
            page.touch("touchStart", [centre(button)])
            page.touch("touchEnd", [])
            page.wait_frames(2)

        before = page.camera()
        page.touch("touchStart", [centre("fly")])
        page.wait_frames(FLY_FRAMES)
        page.touch("touchEnd", [])
        page.wait_frames(2)
        after = page.camera()
        page.wait_frames(4)
        flown = moved(before, after)
        if flown < FLY_FRAMES * STEP * 0.9 or moved(after, page.camera()) > 0:
            raise Failure("holding Fly went %.1f units in %d frames, and %.1f more after it was let go"
                          % (flown, FLY_FRAMES, moved(after, page.camera())))
        before = page.camera()
        tap("back")
        expect_steps("a tap on Back", before, page.camera(), 1)
        tap("wire")
        if fill_mode(page) != 0:
            raise Failure("a tap on Wireframe left the fill mode at %d" % fill_mode(page))
        tap("wire")
        report("phone     Fly held for %d frames went %.0f units, Back stepped back, Wireframe toggled twice"
               % (FLY_FRAMES, flown))
        check_console(page, "after the touches")
        if picture:
            page.open(base + "orvanel.html")
            page.wait_frames(4)
            # the phone's screen in CSS pixels, 375 x 667 (its two device pixels to one taken down)
            data = page.call("Page.captureScreenshot", format="png",
                             clip={"x": 0, "y": 0, "width": PHONE[0], "height": PHONE[1], "scale": 0.5})["data"]
            with open(picture, "wb") as f:
                f.write(browser.base64.b64decode(data))
            report("phone     the page's picture on a phone in %s" % picture)
    finally:
        page.call("Emulation.setTouchEmulationEnabled", enabled=False)
        page.call("Emulation.clearDeviceMetricsOverride")


def check_axe(page, base, axe, report):
    """axe-core finds no violation on the page: as it opens, with a field's problem shown, and on a phone."""
    page.open(base + "orvanel.html")
    page.eval(open(axe).read() + ";0")
    states = [
        ("as it opens", None),
        ("with a field's problem", "(f => { f.where.value = '91, 0'; f.requestSubmit(); })(document.getElementById('place'))"),
    ]
    for what, action in states:
        if action:
            page.eval(action)
            browser.wait_for("the field's problem", lambda: page.eval(
                "document.getElementById('where').getAttribute('aria-invalid') === 'true'"))
        found = page.eval("axe.run(document).then(r => r.violations.map(v => [v.id, v.impact, v.help, "
                          "v.nodes.map(n => n.target.join(' ')).slice(0, 3)]))")
        if found:
            raise Failure("axe-core, %s: %s" % (what, found))
        report("axe       no violation %s" % what)
    check_console(page, "after axe-core")


def failure_shown(page, words):
    """The page's failure message, once shown with the program's part hidden, holding every one of words."""
    shown = browser.wait_for("the page's failure message", lambda: page.eval_across_reload(
        "(f => f && !f.hidden && document.getElementById('app').hidden && "
        "document.getElementById('failure-text').textContent)(document.getElementById('failure'))"))
    missing = [w for w in words if w not in shown]
    if missing:
        raise Failure("the page's failure message %r lacks %s" % (shown.strip(), missing))
    return " ".join(shown.split())


def check_failures(page, base, web_dir, work, report):
    """No WebGL, a page opened from disk, JavaScript off, the program missing: each said on the page, the console clean."""
    no_gl = browser.Browser(flags=["--disable-webgl"])
    try:
        no_gl.call("Page.navigate", url=base + "orvanel.html")
        said = failure_shown(no_gl, ["no WebGL", "Turn on WebGL"])
        check_console(no_gl, "without WebGL", gl=False)
        report("failure   without WebGL: %r" % said)
    finally:
        no_gl.close()
    page.call("Page.navigate", url="file://" + os.path.join(os.path.abspath(web_dir), "orvanel.html"))
    said = failure_shown(page, ["file://", "platform/web/serve.sh"])
    check_console(page, "opened from disk", gl=False)
    report("failure   opened from disk: %r" % said)
    # JavaScript off: the noscript words, and no canvas
    page.call("Emulation.setScriptExecutionDisabled", value=True)
    try:
        page.call("Page.navigate", url=base + "orvanel.html")
        shown = browser.wait_for("the page without JavaScript", lambda: page.eval_across_reload(
            "document.readyState === 'complete' && (m => m && m.offsetParent !== null && "
            "getComputedStyle(document.getElementById('app')).display === 'none' && m.textContent)"
            "(document.getElementById('no-script'))"))
        if "JavaScript" not in shown:
            raise Failure("without JavaScript the page says %r" % shown)
        report("failure   without JavaScript: %r" % " ".join(shown.split()))
    finally:
        page.call("Emulation.setScriptExecutionDisabled", value=False)
    check_missing_files(page, web_dir, work, report)


def check_missing_files(page, web_dir, work, report):
    """A file of the folder missing from the server: the program's .wasm, or one of the page's modules."""
    for missing, words in (("orvanel.wasm", ["WebAssembly file could not be loaded", "build it again"]),
                           ("calls.js", ["page's scripts", "could not be loaded", "build it again"])):
        partial = tempfile.mkdtemp(prefix="orvanel-web-partial-", dir=work)
        for name in os.listdir(web_dir):
            if name != missing:
                shutil.copy(os.path.join(web_dir, name), partial)
        server, partial_base = browser.serve(partial)
        try:
            page.call("Page.navigate", url=partial_base + "orvanel.html")
            said = failure_shown(page, words)
            check_console(page, "without " + missing, expected=[NETWORK_FAILURE], gl=False)
            report("failure   without %s: %r" % (missing, said))
        finally:
            server.shutdown()


def free_port():
    """A port on 127.0.0.1 that was free a moment ago."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def check_serving(page, web_dir, serve_script, report):
    """serve.sh --port serves the folder, whose index.html is the page; a port taken is said in one line."""
    port = free_port()
    first = subprocess.Popen(["bash", serve_script, "--port", str(port), web_dir], stderr=subprocess.PIPE, text=True)
    try:
        said = first.stderr.readline()
        if "http://127.0.0.1:%d/" % port not in said:
            raise Failure("serve.sh says %r" % said)
        page.open("http://127.0.0.1:%d/" % port)  # the folder's own address: index.html
        second = subprocess.run(["bash", serve_script, "--port", str(port), web_dir], capture_output=True, text=True,
                                timeout=30)
        if second.returncode == 0 or "is taken" not in second.stderr or "--port" not in second.stderr or \
                "Traceback" in second.stderr:
            raise Failure("serve.sh on a taken port: status %d, %r" % (second.returncode, second.stderr))
        report("serving   the folder's address opens the page; on a taken port: %r" % second.stderr.strip())
    finally:
        first.terminate()
        first.wait(timeout=10)
