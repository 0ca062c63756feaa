#!/usr/bin/env python3
"""The context menu and the menu bar, end to end.

Runs the program's own assembly in a real GTK window (Xvfb with openbox, on a
private session bus with its accessibility bus) against a loopback HTTPS
service. Input is real: xdotool moves the pointer, clicks and types. The menus
are read as a screen reader reads them, through the accessibility bus
(velquora_menu_reader); what the items did is read from the page shown and the
service's request log.
"""
import argparse
import json
import os
import queue
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
TITLE = "Velquora Desktop App"
OFFLINE_TITLE = "No Connection \u2014 Velquora"
# Waits end as soon as their condition holds; the limit only catches a hang.
HANG_LIMIT = int(os.environ.get("MENUS_HANG_LIMIT", "180"))

MENU_BAR = ["File", "Edit", "Window", "Help", "Settings"]
CONTEXT_MENU = ["Back", "Refresh", "-", "Zoom In", "Zoom Out", "-", "Reset Zoom"]

# Page one shows its width in CSS pixels in its title (so a reload shows as a new
# report); a link over the whole page leads to page two.
PAGE_ONE = """<!doctype html><title>one</title>
<a href="two.html" style="position:fixed;inset:0;display:block">page one</a>
<script>
setInterval(function () {
  var title = 'one ' + window.innerWidth;
  if (document.title !== title) document.title = title;
}, 100);
</script>"""
PAGE_TWO = "<!doctype html><title>two</title><p>page two</p>"
# Page three builds a menu of its own through the page API and pops it up over the
# window on a click; each item's action shows the chosen id in the title.
PAGE_MENU = """<!doctype html><title>building</title>
<div style="position:fixed;inset:0"></div>
<script>
(async function () {
  const { Menu, MenuItem, CheckMenuItem, PredefinedMenuItem, Submenu } = window.__SHELL__.menu
  const chose = (id) => { document.title = 'chose ' + id }
  try {
    const alpha = await MenuItem.new({ id: 'alpha', text: 'Alpha', action: chose })
    const menu = await Menu.new({
      items: [
        alpha,
        { item: 'Separator' },
        { id: 'beta', text: 'Beta', checked: true, action: chose },
        await Submenu.new({ text: 'More', items: [{ id: 'delta', text: 'Delta', action: chose }] })
      ]
    })
    await menu.append(await MenuItem.new({ id: 'gamma', text: 'Gamma', accelerator: 'CmdOrCtrl+G', action: chose }))
    const check = await menu.get('beta')
    document.title = 'ready ' + (await check.isChecked()) + ' ' + (await menu.items()).length
    document.addEventListener('click', () => {
      menu.popup().catch((e) => { document.title = 'popup failed ' + e })
    })
  } catch (e) {
    document.title = 'failed ' + e
  }
})()
</script>"""


def free_port():
    with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        s.bind(("::", 0))
        return s.getsockname()[1]


def run(*cmd, check=True):
    return subprocess.run(cmd, capture_output=True, text=True, check=check).stdout


def wait_for(probe, what, timeout=HANG_LIMIT):
    """Polls until probe() gives something other than None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = probe()
        if value is not None:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class Service:
    """The demo service script serving the two pages, with a request log."""

    def __init__(self, tmp):
        root = self.root = os.path.join(tmp, "site")
        os.makedirs(root)
        for name, text in (("index.html", PAGE_ONE), ("two.html", PAGE_TWO), ("menu.html", PAGE_MENU)):
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        self.log = os.path.join(tmp, "requests.log")
        ready = os.path.join(tmp, "ready")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(ARGS.source, "demo", "server.py"), "--port", "0",
             "--root", root, "--cert", os.path.join(ARGS.demo, "server.pem"),
             "--key", os.path.join(ARGS.demo, "server.key"), "--log", self.log, "--ready", ready],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.port = wait_for(lambda: self._ready(ready), "the test service")

    def _ready(self, ready):
        if self.proc.poll() is not None:
            raise RuntimeError("the test service did not start")
        try:
            with open(ready, encoding="utf-8") as f:
                text = f.read().strip()
        except FileNotFoundError:
            return None
        return int(text) if text else None

    def requests(self, line):
        try:
            with open(self.log, encoding="utf-8") as f:
                return f.read().splitlines().count(line)
        except FileNotFoundError:
            return 0

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Program:
    """One run of the program with the pages it reports."""

    def __init__(self, url, home, *extra):
        env = dict(os.environ)
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"))
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(XDG_RUNTIME_DIR=runtime)
        env.pop("NO_AT_BRIDGE", None)
        self.stderr_path = os.path.join(home, f"stderr-{time.monotonic_ns()}.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.proc = subprocess.Popen([ARGS.app, url, *extra], stdout=subprocess.PIPE, stderr=stderr,
                                         env=env, text=True)
        self.pages = queue.Queue()
        self.output = []  # standard output's other lines
        self.last_page = None
        threading.Thread(target=self._read_stdout, daemon=True).start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            if line.startswith("page: "):
                self.pages.put(json.loads(line[len("page: "):]))
            else:
                self.output.append(line.rstrip("\n"))

    def errors(self):
        """The update flow's failure lines on standard error."""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if line.startswith("Failed to check for updates: ")]

    def page(self, pattern):
        """The reported page (the last one seen, or the next ones) that matches pattern."""
        def probe():
            if self.last_page is not None and re.match(pattern, self.last_page):
                return self.last_page
            try:
                self.last_page = self.pages.get(timeout=0.2)
            except queue.Empty:
                return None
            return self.last_page if re.match(pattern, self.last_page) else None
        return wait_for(probe, f"a page matching {pattern!r} (last: {self.last_page!r})")

    def next_page(self, pattern):
        self.last_page = None
        return self.page(pattern)

    def window(self):
        return wait_for(lambda: (run("xdotool", "search", "--name", f"^{TITLE}$", check=False).split() or [None])[0],
                        "the main window")

    def menu(self, which):
        """The menu as the accessibility bus shows it, or None while there is none."""
        result = subprocess.run([ARGS.reader, str(self.proc.pid), which], capture_output=True, text=True)
        return result.stdout.splitlines() if result.returncode == 0 else None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def remove_tree(path):
    """Removes the home once the web engine's helpers have stopped writing into it."""
    deadline = time.time() + HANG_LIMIT
    while True:
        try:
            shutil.rmtree(path)
            return
        except FileNotFoundError:
            return
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.2)


class MenusTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velquora-menus-")
        self.addCleanup(remove_tree, self.home)

    def start(self, url, *extra):
        # A program left running by a failed step would take the next launch as a
        # second instance.
        if getattr(self, "program", None) is not None:
            self.program.stop()
        program = self.program = Program(url, self.home, *extra)
        self.addCleanup(program.stop)
        self.window = program.window()
        run("xdotool", "windowactivate", "--sync", self.window, check=False)
        return program

    def right_click(self):
        run("xdotool", "mousemove", "--window", self.window, "300", "300", "click", "3")

    def open_context_menu(self, program):
        """Right-clicks the page until the context menu shows: a click that lands while
        the previous menu still holds the pointer is lost, as it would be for a user."""
        deadline = time.time() + HANG_LIMIT
        while True:
            self.right_click()
            try:
                return wait_for(lambda: program.menu("popup"), "the context menu",
                                timeout=min(20, max(0, deadline - time.time())))
            except AssertionError:
                if time.time() >= deadline:
                    raise

    def choose(self, program, position, read=True):
        """Right-clicks the page and picks the entry at position (1 = first, separators
        not counted) with the keyboard; read=False only waits for the menu to show."""
        shown = self.open_context_menu(program)
        if read:
            self.assertEqual(shown, CONTEXT_MENU)
        run("xdotool", "key", *(["Down"] * position), "Return")
        wait_for(lambda: True if program.menu("popup") is None else None, "the context menu to close")

    def test_the_context_menu_on_service_pages_and_what_its_items_do(self):
        service = Service(self.home)
        self.addCleanup(service.stop)
        program = self.start(f"https://localhost:{service.port}/")
        program.page(r"one \d+ ")
        self.assertEqual(wait_for(lambda: program.menu("bar"), "the menu bar"), MENU_BAR)

        with self.subTest(item="Refresh"):
            loads = service.requests("GET /")
            self.choose(program, 2)
            wait_for(lambda: True if service.requests("GET /") == loads + 1 else None, "the reload")
            program.next_page(r"one \d+ ")

        with self.subTest(item="Back"):
            run("xdotool", "mousemove", "--window", self.window, "300", "300", "click", "1")
            program.next_page("two ")
            self.choose(program, 1)
            program.next_page(r"one \d+ ")

        # The page's width in CSS pixels is the window's width over the zoom factor.
        width = int(re.match(r"one (\d+) ", program.page(r"one \d+ ")).group(1))
        with self.subTest(item="Zoom In"):
            self.choose(program, 3)
            self.expect_width(program, width / 1.1)
        with self.subTest(item="Zoom In, past the top"):
            for _ in range(24):
                self.choose(program, 3, read=False)
            self.expect_width(program, width / 3.0)
        with self.subTest(item="Zoom Out, past the bottom"):
            for _ in range(30):
                self.choose(program, 4, read=False)
            self.expect_width(program, width / 0.3)
        with self.subTest(item="Reset Zoom"):
            self.choose(program, 5)
            self.expect_width(program, width)

        run("wmctrl", "-i", "-c", self.window)
        self.assertEqual(program.proc.wait(timeout=HANG_LIMIT), 0)

    def expect_width(self, program, expected):
        """Waits for the page to report a width within 2 pixels of expected."""
        def probe():
            try:
                program.last_page = program.pages.get(timeout=0.2)
            except queue.Empty:
                pass
            found = re.match(r"one (\d+) ", program.last_page or "")
            return int(found.group(1)) if found and abs(int(found.group(1)) - expected) <= 2 else None
        wait_for(probe, f"a page width near {expected:.0f} (last: {program.last_page!r})")

    def check_for_updates(self, program):
        """Chooses Settings > Check for Updates… in the menu bar with the keyboard."""
        run("xdotool", "windowactivate", "--sync", self.window, check=False)
        run("xdotool", "key", "F10", "Left", "Down", "Return")

    def dialog(self, title):
        """Waits for the visible window titled title; its id."""
        return wait_for(lambda: (run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                                     check=False).split() or [None])[0], f"the dialog {title!r}")

    def answer(self, dialog, key):
        run("xdotool", "windowactivate", "--sync", dialog, check=False)
        run("xdotool", "key", "--clearmodifiers", key)
        wait_for(lambda: True if dialog not in run("xdotool", "search", "--onlyvisible", "--name", ".",
                                                   check=False).split() else None, "the dialog to close")

    def test_check_for_updates_from_the_menu_bar(self):
        service = Service(self.home)
        self.addCleanup(service.stop)
        base = f"https://localhost:{service.port}"
        # A 300-byte Windows Installer package (by its content), signed with the demo key
        # the test build trusts; and a release no newer than the program.
        package = os.path.join(self.home, "velquora-1.0.10.msi")
        with open(package, "wb") as f:
            f.write(bytes.fromhex("d0cf11e0a1b11ae1").ljust(300, b"\0"))
        for folder, version in (("newer", "1.0.10"), ("same", "1.0.9")):
            subprocess.run([os.path.join(ARGS.source, "tools", "release"), "--version", version,
                            "--notes", "test release", "--secret-key", os.path.join(ARGS.demo, "minisign.key"),
                            "--base-url", f"{base}/{folder}/", "--out", os.path.join(service.root, folder),
                            f"linux-x86_64={package}"], check=True, capture_output=True)

        with self.subTest(release="no newer"):
            program = self.start(f"{base}/", "--update-url", f"{base}/same/latest.json")
            program.page(r"one \d+ ")
            self.check_for_updates(program)
            self.answer(self.dialog("No Updates Available"), "Return")
            self.assertEqual((program.output, program.errors()), ([], []))
            run("wmctrl", "-i", "-c", self.window)
            self.assertEqual(program.proc.wait(timeout=HANG_LIMIT), 0)

        with self.subTest(release="newer"):
            program = self.start(f"{base}/", "--update-url", f"{base}/newer/latest.json")
            program.page(r"one \d+ ")
            self.check_for_updates(program)
            self.answer(self.dialog("Update Available"), "Escape")
            self.check_for_updates(program)
            self.answer(self.dialog("Update Available"), "Return")
            failure = wait_for(lambda: program.errors() or None, "the install step's failure")
            self.assertEqual(program.output[0], "Starting download of version 1.0.10")
            self.assertEqual(program.output[-2:], ["Downloaded 300 of 300 bytes",
                                                   "Download finished, preparing to install..."])
            for line in program.output[1:-1]:
                self.assertRegex(line, r"^Downloaded \d+ of 300 bytes$")
            self.assertEqual(len(failure), 1)
            self.assertTrue(failure[0].startswith("Failed to check for updates: This update is a Windows package"),
                            failure)
            self.assertIsNone(program.proc.poll(), "the program ended")
            run("wmctrl", "-i", "-c", self.window)
            self.assertEqual(program.proc.wait(timeout=HANG_LIMIT), 0)

        with self.subTest(release="no server"):
            program = self.start(f"{base}/", "--update-url", f"https://localhost:{free_port()}/latest.json")
            program.page(r"one \d+ ")
            self.check_for_updates(program)
            failure = wait_for(lambda: program.errors() or None, "the check's failure")
            self.assertEqual(len(failure), 1)
            self.assertTrue(failure[0].startswith("Failed to check for updates: "), failure)
            self.assertEqual(program.output, [])
            self.assertEqual(run("xdotool", "search", "--onlyvisible", "--name", "^(Update Available|No Updates Available)$",
                                 check=False).split(), [])
            run("wmctrl", "-i", "-c", self.window)
            self.assertEqual(program.proc.wait(timeout=HANG_LIMIT), 0)

    def test_a_menu_built_by_the_page_pops_up_and_reports_the_chosen_item(self):
        service = Service(self.home)
        self.addCleanup(service.stop)
        program = self.start(f"https://localhost:{service.port}/menu.html")
        program.page("ready true 5 ")
        # The first Down selects the first entry; separators are skipped.
        for keys, chosen in ((["Down"] * 2, "beta"), (["Down"] * 4, "gamma")):
            with self.subTest(chosen=chosen):
                run("xdotool", "mousemove", "--window", self.window, "300", "300", "click", "1")
                self.assertEqual(wait_for(lambda: program.menu("popup"), "the page's menu"),
                                 ["Alpha", "-", "Beta", "More", "Gamma"])
                run("xdotool", "key", *keys, "Return")
                program.next_page(f"chose {chosen} ")
                wait_for(lambda: True if program.menu("popup") is None else None, "the menu to close")
        run("wmctrl", "-i", "-c", self.window)
        self.assertEqual(program.proc.wait(timeout=HANG_LIMIT), 0)

    def test_the_offline_page_has_the_menu_bar_but_not_the_context_menu(self):
        program = self.start(f"https://localhost:{free_port()}/")
        program.page(re.escape(OFFLINE_TITLE))
        self.assertEqual(wait_for(lambda: program.menu("bar"), "the menu bar"), MENU_BAR)
        self.right_click()
        # The web view's own menu (if any) may show; the program's never does.
        deadline = time.time() + 5
        while time.time() < deadline:
            self.assertNotEqual(program.menu("popup"), CONTEXT_MENU)
            time.sleep(0.2)
        run("xdotool", "key", "Escape")
        run("wmctrl", "-i", "-c", self.window)
        self.assertEqual(program.proc.wait(timeout=HANG_LIMIT), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
