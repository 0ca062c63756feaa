#!/usr/bin/env python3
"""The window and web view commands from a real page, end to end: a page of the
loopback service asks about its own window through window.__SHELL__ and shows
what it learns in its title; this driver changes the window from outside (the
window manager, the pointer) and compares the page's answers with what the X
server says about the window.

Also from the page: closing the window is refused by the access table, the
developer tools are not built in, and the drag region maximises and restores on
a double click while a single press is refused and leaves the window where it was.
"""
import argparse
import json
import os
import sys
import tempfile
import time
import unittest

import main_window_test as mw

ARGS = None

# Every 200 ms the page publishes the window's state as seen through the page API.
PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<style>body { margin: 0 } #bar { height: 200px; background: #ccd }</style>
<div id="bar" data-shell-drag-region></div>
<script>
const shell = window.__SHELL__
const win = shell.window.getCurrentWindow()
const outcome = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err: String(err) }))
// What reaches the page's callbacks for the drag region's own invocations.
const dragAnswers = []
const callbacks = window.__SHELL_INTERNALS__.callbacks
const get = callbacks.get.bind(callbacks)
callbacks.get = (id) => {
  const callback = get(id)
  return callback && ((data) => {
    if (typeof data === 'string' && /start_dragging|internal_toggle_maximize/.test(data)) dragAnswers.push(data)
    return callback(data)
  })
}
// Presses as the page saw them, before the drag region acts on them.
const presses = []
window.addEventListener('mousedown', (e) => presses.push([e.target.id, e.button, e.detail]), true)
const once = {}
async function state() {
  const plain = (value) => JSON.parse(JSON.stringify(value))
  const monitor = await shell.window.currentMonitor()
  return {
    innerSize: plain(await win.innerSize()),
    outerSize: plain(await win.outerSize()),
    innerPosition: plain(await win.innerPosition()),
    outerPosition: plain(await win.outerPosition()),
    maximized: await win.isMaximized(),
    minimized: await win.isMinimized(),
    fullscreen: await win.isFullscreen(),
    visible: await win.isVisible(),
    decorated: await win.isDecorated(),
    resizable: await win.isResizable(),
    scaleFactor: await win.scaleFactor(),
    title: await win.title(),
    theme: await win.theme(),
    monitor: plain(monitor),
    primary: plain(await shell.window.primaryMonitor()),
    monitors: (await shell.window.availableMonitors()).length,
    windows: (await shell.window.getAllWindows()).map((w) => w.label),
    webviewSize: plain(await shell.webview.getCurrentWebview().size()),
    webviewPosition: plain(await shell.webview.getCurrentWebview().position()),
    logicalInner: plain((await win.innerSize()).toLogical(await win.scaleFactor())),
    dragAnswers,
    presses,
    ...once
  }
}
;(async () => {
  once.close = await outcome(win.close())
  once.devtools = await outcome(shell.core.invoke('plugin:webview|internal_toggle_devtools', { label: 'main' }))
  once.setTitle = await outcome(win.setTitle('renamed'))
  for (;;) {
    try {
      document.title = 'state ' + JSON.stringify(await state())
    } catch (e) {
      document.title = 'failed ' + String(e)
    }
    await new Promise((resolve) => setTimeout(resolve, 200))
  }
})()
</script>
"""


def geometry(window):
    """The client window's absolute position and size, as the X server has them."""
    info = mw.run("xwininfo", "-id", window)
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    value = lambda name: int(fields[name].strip())
    return {"x": value("Absolute upper-left X"), "y": value("Absolute upper-left Y"),
            "width": value("Width"), "height": value("Height")}


def frame_extents(window):
    """The window manager's frame: left, right, top, bottom."""
    text = mw.run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    return [int(part) for part in text.split("=", 1)[1].split(",")]


class WindowProgram(mw.Program):
    def __init__(self, cmd, home, extra_env):
        saved = dict(os.environ)
        os.environ.update(extra_env)
        try:
            super().__init__(cmd, home)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.last = None

    def wait_for_state(self, predicate, what):
        """The latest published state once it satisfies the predicate (the page
        publishes a state only when it differs from the one before)."""
        deadline = time.time() + mw.HANG_LIMIT
        while time.time() < deadline:
            if self.last is not None and predicate(self.last):
                return self.last
            try:
                page = self.pages.get(timeout=0.2)
            except mw.queue.Empty:
                continue
            if page.startswith("failed "):
                raise AssertionError(page)
            if not page.startswith("state "):
                continue
            self.last = json.loads(page[len("state "):page.rindex(" https://")])
            if predicate(self.last):
                return self.last
        raise AssertionError(f"never {what}; last state {self.last}; the program said:\n{self.said()}")


class WindowTest(unittest.TestCase):
    def start(self, extra_env=None):
        self.home = tempfile.mkdtemp(prefix="velquora-e2e-window-")
        self.addCleanup(mw.remove_tree, self.home)
        service = mw.Service(self.home)
        self.addCleanup(service.stop)
        with open(os.path.join(service.root, "index.html"), "w", encoding="utf-8") as f:
            f.write(PAGE)
        program = WindowProgram([ARGS.app, f"https://localhost:{service.port}/"], self.home, extra_env or {})
        self.addCleanup(program.kill)
        return program, program.window()

    def matches_x(self, state, window, slack=0):
        """The page's inner and outer geometry is the X server's, in its pixels
        (give or take `slack`: GTK measures in whole multiples of its scale)."""
        x = geometry(window)
        left, right, top, bottom = frame_extents(window)
        expected = [(state["innerSize"]["width"], x["width"]), (state["innerSize"]["height"], x["height"]),
                    (state["innerPosition"]["x"], x["x"]), (state["innerPosition"]["y"], x["y"]),
                    (state["outerPosition"]["x"], x["x"] - left), (state["outerPosition"]["y"], x["y"] - top),
                    (state["outerSize"]["width"], x["width"] + left + right),
                    (state["outerSize"]["height"], x["height"] + top + bottom)]
        return all(abs(seen - real) <= slack for seen, real in expected)

    def test_queries_follow_the_window_manager_and_the_drag_region_toggles_maximise(self):
        program, window = self.start()
        # Opened maximised; the page renamed it through set_title, which pages are
        # refused, so the title is still the program's own.
        state = program.wait_for_state(lambda s: s["maximized"] and self.matches_x(s, window), "maximised")
        self.assertEqual(state["close"], {"err": "Command plugin:window|close not allowed by ACL"})
        self.assertEqual(state["devtools"], {"err": "Command internal_toggle_devtools not found"})
        self.assertEqual(state["setTitle"], {"err": "Command plugin:window|set_title not allowed by ACL"})
        self.assertEqual(state["title"], mw.TITLE)
        self.assertEqual(state["theme"], "light")
        self.assertEqual(state["scaleFactor"], 1)
        self.assertEqual(state["windows"], ["main"])
        self.assertEqual((state["visible"], state["minimized"], state["fullscreen"], state["decorated"],
                          state["resizable"]), (True, False, False, True, True))
        screen = {"position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080}}
        self.assertEqual({k: state["monitor"][k] for k in ("position", "size", "scaleFactor")},
                         {**screen, "scaleFactor": 1})
        self.assertEqual(state["primary"], state["monitor"])
        self.assertEqual(state["monitors"], 1)
        work = state["monitor"]["workArea"]
        self.assertTrue(work["size"]["width"] <= 1920 and work["size"]["height"] <= 1080, work)
        # The web view fills the window below the menu bar.
        self.assertEqual(state["webviewPosition"]["x"], 0)
        self.assertEqual(state["webviewSize"]["width"], state["innerSize"]["width"])
        self.assertEqual(state["webviewPosition"]["y"] + state["webviewSize"]["height"],
                         state["innerSize"]["height"])

        mw.run("wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz")
        program.wait_for_state(lambda s: not s["maximized"] and self.matches_x(s, window), "restored")
        mw.run("xdotool", "windowsize", "--sync", window, "700", "500")
        program.wait_for_state(lambda s: s["innerSize"] == {"width": 700, "height": 500}
                               and self.matches_x(s, window), "resized to 700x500")
        mw.run("xdotool", "windowmove", "--sync", window, "300", "200")
        placed = program.wait_for_state(lambda s: self.matches_x(s, window)
                                        and s["outerPosition"] != state["outerPosition"], "moved")
        self.assertEqual(placed["monitor"]["position"], screen["position"])

        # A single press on the drag region asks to drag, which pages are refused:
        # the window stays where it is while the pointer moves with the button down.
        before = geometry(window)
        bar_y = placed["webviewPosition"]["y"] + 100
        mw.run("xdotool", "mousemove", "--window", window, "200", str(bar_y))
        mw.run("xdotool", "mousedown", "1")
        mw.run("xdotool", "mousemove_relative", "--", "60", "40")
        mw.run("xdotool", "mouseup", "1")
        refused = "Command plugin:window|start_dragging not allowed by ACL"
        program.wait_for_state(lambda s: s["dragAnswers"] == [refused], "refused the drag")
        self.assertEqual(geometry(window), before)

        # A double click maximises, another restores (after the double-click time,
        # so the presses are not counted as a third and fourth).
        time.sleep(1.5)
        mw.run("xdotool", "mousemove", "--window", window, "200", str(bar_y))
        mw.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        program.wait_for_state(lambda s: s["maximized"] and self.matches_x(s, window), "maximised by a double click")
        time.sleep(1.5)
        mw.run("xdotool", "mousemove", "--window", window, "200", str(bar_y))
        mw.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        restored = program.wait_for_state(lambda s: not s["maximized"] and self.matches_x(s, window),
                                          "restored by a double click")
        self.assertEqual(restored["innerSize"], {"width": 700, "height": 500})
        self.assertEqual(restored["dragAnswers"], [refused] * 3)

        mw.run("wmctrl", "-i", "-c", window)
        self.assertEqual(program.wait(), 0)

    def test_physical_pixels_at_twice_the_scale(self):
        program, window = self.start({"GDK_SCALE": "2"})
        state = program.wait_for_state(lambda s: s["maximized"] and self.matches_x(s, window, slack=1),
                                       "maximised at scale 2")
        self.assertEqual(state["scaleFactor"], 2)
        self.assertEqual(state["logicalInner"], {"width": state["innerSize"]["width"] / 2,
                                                 "height": state["innerSize"]["height"] / 2})
        self.assertEqual((state["monitor"]["size"], state["monitor"]["scaleFactor"]),
                         ({"width": 1920, "height": 1080}, 2))
        mw.run("wmctrl", "-i", "-c", window)
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    mw.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
