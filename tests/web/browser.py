# SPDX-License-Identifier: MIT
# browser.py -- headless Chromium on a private profile, driven over the DevTools protocol, and a static server on 127.0.0.1.
#
# The tests and the frame-rate benchmark share this: serve the web folder,
# open the page, send real input (Input.dispatch*), take pictures of the
# canvas, read the console.  Every wait is bounded.
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

WAIT = float(os.environ.get("WEB_WAIT", "30"))  # upper bound of every wait, seconds
# the first page of a fresh machine waits on the font cache and the shaders'
# first compilation too (a fresh Debian root once took over 30 s)
FIRST_PAGE_WAIT = float(os.environ.get("WEB_FIRST_PAGE_WAIT", "180"))

# what the protocol answers to a call that meets the page's reload half way
NAVIGATING = ("navigated or closed", "Execution context was destroyed", "Cannot find context")

CHROMIUM_FLAGS = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--window-size=1000,1100",
    "--force-device-scale-factor=1", "--remote-debugging-port=0", "--remote-allow-origins=*",
]


class Failure(Exception):
    """A test failed; the message says what was expected and what came."""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves one folder, with the WebAssembly type browsers want, logging nothing."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def serve(folder):
    """Serve folder on 127.0.0.1 at a free port in a thread; returns (server, base URL)."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def wait_for(what, test, timeout=WAIT, step=0.05):
    """Poll test() until it returns something true, at most timeout seconds; returns it."""
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("%s: not within %.0f s" % (what, timeout))
        time.sleep(step)


class Browser:
    """One headless Chromium with one page, its console and exceptions collected in self.console.

    flags: more of Chromium's switches (e.g. --disable-webgl)."""

    def __init__(self, flags=()):
        self.profile = tempfile.mkdtemp(prefix="orvanel-chromium-")
        flags = CHROMIUM_FLAGS + list(flags) + ["--user-data-dir=" + self.profile]
        if os.geteuid() == 0:  # Chromium's sandbox refuses to run as root
            flags.append("--no-sandbox")
        self.log = open(os.path.join(self.profile, "chromium.log"), "w")
        # headless needs no display, and one that is set but gone sends its GL to a dead X server
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.process = subprocess.Popen(["chromium"] + flags + ["about:blank"], stdout=self.log, stderr=self.log, env=env)
        self.next_id = 0
        self.opened = False  # no page drawn yet
        self.waiting = set()  # protocol events kept in self.events (see wait_event)
        self.events = []
        self.console = []  # (level, text, source) of every console message, log entry and exception
        try:
            self.socket = websocket.create_connection(self._page_socket_url(), timeout=WAIT)
            for domain in ("Page", "Runtime", "Log"):
                self.call(domain + ".enable")
        except BaseException:
            self.close()
            raise

    def _page_socket_url(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                raise Failure("chromium ended at start (status %s); see %s" % (self.process.returncode, self.log.name))
            return os.path.exists(port_file) and open(port_file).read().split("\n")[0]

        base = "http://127.0.0.1:%s" % wait_for("chromium's DevTools port", port)

        def page():
            with urllib.request.urlopen(base + "/json/list", timeout=WAIT) as reply:
                return next((t["webSocketDebuggerUrl"] for t in json.load(reply) if t["type"] == "page"), None)

        return wait_for("chromium's page", page)

    def close(self):
        """End Chromium and remove its profile."""
        if getattr(self, "socket", None):
            self.socket.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- the protocol ----

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text, "console-api"))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            self.console.append((entry["level"], entry["text"], entry.get("source", "")))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.console.append(("exception", details.get("exception", {}).get("description", details["text"]), "page"))
        elif method in self.waiting:
            self.events.append(message)

    def call(self, method, **params):
        """Send one command and return its result; events that arrive meanwhile are collected."""
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure("%s: %s" % (method, message["error"]))
                return message["result"]
            self._event(message)
        raise Failure("%s: no answer within %.0f s" % (method, WAIT))

    def wait_event(self, method, timeout=WAIT):
        """The params of the next event `method` (one asked for with self.waiting.add(method) first)."""
        end = time.monotonic() + timeout
        while True:
            for message in self.events:
                if message["method"] == method:
                    self.events.remove(message)
                    return message["params"]
            if time.monotonic() > end:
                raise Failure("no %s within %.0f s" % (method, timeout))
            self.call("Runtime.evaluate", expression="0")  # collects the events that came meanwhile

    def eval(self, expression):
        """The value of a JavaScript expression in the page (promises awaited)."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure("%s: %s" % (expression, result["exceptionDetails"]["exception"]["description"]))
        return result["result"].get("value")

    def eval_across_reload(self, expression, meanwhile=None):
        """eval(expression), or meanwhile when the page was reloading under it."""
        try:
            return self.eval(expression)
        except Failure as fault:
            if any(words in str(fault) for words in NAVIGATING):
                return meanwhile
            raise

    # ---- the page ----

    def open(self, url):
        """Load url and wait until the program has drawn its first frames."""
        self.call("Page.navigate", url=url)
        self.wait_frames(3, from_now=False, timeout=WAIT if self.opened else FIRST_PAGE_WAIT)
        self.opened = True

    def frames(self):
        """Frames the program has drawn since it started (0 before)."""
        return self.eval("typeof Module === 'object' && Module.calledRun ? Module._web_frames_drawn() : 0")

    def wait_frames(self, n, from_now=True, timeout=WAIT):
        """Wait until n more frames are drawn (from_now False: n since the start)."""
        start = self.frames() if from_now else 0
        wait_for("%d frames drawn" % n, lambda: self.frames() >= start + n, timeout)

    def camera(self):
        """The program's camera: dict of x, y, z, pitch, yaw, roll, and the frames drawn so far."""
        names = ["frames", "x", "y", "z", "pitch", "yaw", "roll"]
        values = self.eval("[Module._web_frames_drawn()].concat([0,1,2,3,4,5].map(k => Module._web_camera_field(k)))")
        return dict(zip(names, values))

    def canvas_origin(self):
        """The canvas's top-left corner in page pixels."""
        rect = self.eval("(r => [r.left, r.top])(document.getElementById('canvas').getBoundingClientRect())")
        return rect[0], rect[1]

    def screenshot(self, path):
        """The canvas, 640 x 480, as PNG into path."""
        # the clip is in the document's pixels, wherever the page is scrolled
        x, y = self.eval("(r => [r.left + scrollX, r.top + scrollY])(document.getElementById('canvas')"
                         ".getBoundingClientRect())")
        clip = {"x": x, "y": y, "width": 640, "height": 480, "scale": 1}
        data = self.call("Page.captureScreenshot", format="png", clip=clip, captureBeyondViewport=True)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def gl_error(self):
        """The WebGL context's error flag (0: none), cleared by reading."""
        return self.eval("Module.ctx.getError()")

    # ---- real input, in canvas pixels ----

    def mouse(self, kind, x, y, button="none", buttons=0):
        ox, oy = self.canvas_origin()
        self.call("Input.dispatchMouseEvent", type=kind, x=ox + x, y=oy + y, button=button, buttons=buttons,
                  clickCount=1 if kind != "mouseMoved" else 0)

    def drag(self, x0, y0, x1, y1, button="left"):
        """Press at (x0, y0), move to (x1, y1), release: one motion, as xdotool's mousemove makes."""
        mask = {"left": 1, "right": 2}[button]
        self.mouse("mouseMoved", x0, y0)
        self.mouse("mousePressed", x0, y0, button, mask)
        self.mouse("mouseMoved", x1, y1, button, mask)
        self.mouse("mouseReleased", x1, y1, button, 0)

    def key(self, char):
        """Press and release the key that types char."""
        code = ord(char.upper())
        common = {"key": char, "code": "Key" + char.upper(), "windowsVirtualKeyCode": code}
        self.call("Input.dispatchKeyEvent", type="keyDown", text=char, **common)
        self.call("Input.dispatchKeyEvent", type="keyUp", **common)

    # the keys that are no character of a text: (key, code, virtual key code, text typed)
    KEYS = {"Tab": ("Tab", "Tab", 9, ""), "Enter": ("Enter", "Enter", 13, "\r"), "Space": (" ", "Space", 32, " ")}

    def special_key(self, name, down=True, up=True, shift=False):
        """Press and/or release Tab, Enter or Space (with Shift when shift)."""
        key, code, vk, text = self.KEYS[name]
        common = {"key": key, "code": code, "windowsVirtualKeyCode": vk, "modifiers": 8 if shift else 0}
        if down:
            self.call("Input.dispatchKeyEvent", type="keyDown", text=text, **common)
        if up:
            self.call("Input.dispatchKeyEvent", type="keyUp", **common)

    def touch(self, kind, points):
        """One touch event (touchStart, touchMove, touchEnd) with these (x, y) page points, finger k of point k."""
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": k} for k, (x, y) in enumerate(points)])
