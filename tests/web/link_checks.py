# SPDX-License-Identifier: MIT
# link_checks.py -- the page's address is the place: its one form after a flight, Back to the place before, Copy link, the link opened afresh.
import os

import browser
import place_checks
from browser import Failure
from web_checks import check_console, compare, mark_restart, text_of, wait_restart

# the place of run.sh's place/ folder, as a user might write it, and its one link
PLACE_AS_WRITTEN = "46°33'N 7°58'48\"E"
PLACE_LINK = "#place=46.55,7.98&size=20km"


def drawn_link(page):
    """The link of the place the program draws ('' before it draws, or for no place)."""
    return page.eval_across_reload("document.body.dataset.link || ''", meanwhile="")


def wait_drawn(page, link, what):
    """Wait until the program draws the place of this link, the address naming it."""
    browser.wait_for(what, lambda: drawn_link(page) == link and page.eval_across_reload("location.hash") == link,
                     timeout=2 * browser.WAIT)
    page.wait_frames(4)


def same_place(page, native, out, name, report, picture=None):
    """The page's heights and frame against the importer's cut and the native program's frame of it (or this
    picture of the page's)."""
    share, worst, cells = place_checks.parity(bytes(page.eval("Array.from(FS.readFile('heightmap.bmp'))")),
                                              open(os.path.join(native, "folder", "heightmap.bmp"), "rb").read())
    if share < place_checks.MIN_WITHIN_A_STEP:
        raise Failure("%s: %.2f %% of the heights within a step of the importer's (worst %d)" % (name, 100 * share,
                                                                                                  worst))
    shot = os.path.join(out, name + ".png")
    page.screenshot(shot)
    compare(name, picture or os.path.join(native, "start.png"), shot, "filled", report)


def copy_link(page, report):
    """Copy link puts the address on the clipboard and says so."""
    origin = page.eval("location.origin")
    page.call("Browser.grantPermissions", origin=origin, permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
    page.eval("document.getElementById('link-said').textContent = ''")
    page.eval("document.getElementById('copy-link').focus()")
    page.special_key("Enter")
    said = browser.wait_for("Copy link's word", lambda: text_of(page, "link-said"))
    address = page.eval("location.href")
    copied = page.eval("navigator.clipboard.readText()")
    if copied != address or address not in said:
        raise Failure("Copy link copied %r and said %r; the address is %r" % (copied, said, address))
    report("link      Copy link: %r" % said)
    return address


def check_links(page, base, tiles, first_link, native_first, native_place, out, report):
    """After the search's flight (to first_link): a place flown from the field is a new entry whose address is
    its one form; Copy link copies it; Back flies the place before again; the copied link opened in a fresh
    browser draws the same frame."""
    if page.eval("location.hash") != first_link:
        raise Failure("after the search's flight the address holds %r, not %r" % (page.eval("location.hash"),
                                                                                   first_link))
    entries = page.eval("history.length")
    mark_restart(page)
    place_checks.ask_place(page, tiles, where=PLACE_AS_WRITTEN, size="20 km")
    wait_restart(page, PLACE_AS_WRITTEN)
    wait_drawn(page, PLACE_LINK, "the place of the field in the address")
    if page.eval("history.length") != entries + 1:
        raise Failure("a place flown made %d history entries, not one" % (page.eval("history.length") - entries))
    same_place(page, native_place, out, "linked", report)
    report("link      %r flown, the address %r, one new history entry" % (PLACE_AS_WRITTEN, PLACE_LINK))
    # a view of one's own: stepped back and turned; the copied link holds it
    page.eval("Module.programInput.key('s'); Module.programInput.key('s'); scrollTo(0, 0)")  # the canvas in view
    page.drag(300, 240, 337, 228)
    page.wait_frames(4)
    view, moved = page.camera(), os.path.join(out, "view.png")
    if abs(view["yaw"]) < 10 or abs(view["pitch"]) < 5:
        raise Failure("the drag did not turn the camera: %s" % view)
    page.screenshot(moved)
    address = copy_link(page, report)
    want = "&view=%.3f,%.3f,%.2f,%.2f" % (view["x"], view["z"], view["yaw"], view["pitch"])
    if not address.endswith(PLACE_LINK + want):
        raise Failure("the copied link %r does not hold the view %r" % (address, want))
    check_console(page, "after the link")

    mark_restart(page)
    page.eval_across_reload("history.back()")
    wait_restart(page, "Back")
    wait_drawn(page, first_link, "Back to the place before")
    same_place(page, native_first, out, "back", report)
    report("link      Back flies over the place before again (%s)" % first_link)
    check_console(page, "after Back")

    # the page's address without a place, opened again in this tab: the place kept for it, and its link
    page.open(address.split("#")[0])
    wait_drawn(page, first_link, "the kept place's link in the address opened without one")
    report("link      the page opened again without a place draws the tab's kept place and takes its link")
    check_console(page, "after the page opened again")

    fresh = browser.Browser()
    try:
        fresh.open(address)
        wait_drawn(fresh, PLACE_LINK, "the copied link opened afresh")
        pose = fresh.camera()
        apart = [abs(pose[k] - view[k]) for k in ("x", "z", "yaw", "pitch")]
        if max(apart[:2]) > 1e-3 or max(apart[2:]) > 1e-2:
            raise Failure("the link's view %s came back as %s" % (view, pose))
        same_place(fresh, native_place, out, "opened", report, picture=moved)
        check_console(fresh, "the link opened afresh")
    finally:
        fresh.close()
    report("link      the copied link opened in a fresh browser draws the place again in the view it holds: %s"
           % address)
