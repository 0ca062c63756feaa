#!/usr/bin/env python3
"""Deep links, second launches and the opener, end to end.

Runs the program's own assembly in a real window (scripts/with-display.sh) on a
private session bus (dbus-run-session), started as the desktop starts it: the
command-line arguments are its own. Each test has a private home, XDG folders and
runtime folder. Links the program opens go to a recording default handler found
the desktop's way (a desktop entry made the default in mimeapps.list); files it
reveals go to a recording file manager on the bus.
"""
import argparse
import json
import os
import queue
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import main_window_test as mw

ARGS = None
TITLE = mw.TITLE
HANG_LIMIT = mw.HANG_LIMIT
REPORT = "deep link URLs: "

PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<style>a { position: fixed; display: block; background: #ddd; }</style>
<a id="ctrl" href="https://ctrl.example/path?q=1" style="left:0;top:0;width:50%;height:50%">ctrl</a>
<a id="blank" target="_blank" href="https://blank.example/" style="left:50%;top:0;width:50%;height:50%">blank</a>
<a id="plain" href="/inside.html" style="left:0;top:50%;width:100%;height:50%">plain</a>
<script>
(async () => {
  const shell = window.__SHELL__
  const r = {}
  const attempt = async (name, call) => {
    try { r[name] = { ok: (await call()) ?? null } } catch (e) { r[name] = { err: String(e) } }
  }
  const q = new URLSearchParams(location.search)
  await attempt('current', () => shell.deepLink.getCurrent())
  if (q.has('emit')) {
    await attempt('emitBad', () => shell.event.emit('deep-link://new-url', 'velquora://not-a-list'))
    await attempt('emit', () => shell.event.emit('deep-link://new-url', JSON.parse(q.get('emit'))))
  }
  if (q.has('opener')) {
    await attempt('withProgram', () => shell.opener.openUrl('https://example.com/', 'firefox'))
    await attempt('capital', () => shell.opener.openUrl('HTTPS://example.com/'))
    await attempt('openPath', () => shell.opener.openPath('/tmp'))
    await attempt('register', () => shell.deepLink.register('velquora'))
    await attempt('reveal', () => shell.opener.revealItemInDir(JSON.parse(q.get('reveal'))))
    await attempt('revealMissing', () => shell.opener.revealItemInDir('/nonexistent/velquora/file'))
  }
  document.title = 'ready ' + JSON.stringify(r)
})()
</script>
"""


class Program:
    """One run of the desktop test program; keeps its report lines apart."""

    def __init__(self, home, service_url, *arguments, env=None):
        environment = dict(os.environ)
        environment.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                           XDG_CACHE_HOME=os.path.join(home, "cache"),
                           XDG_CONFIG_HOME=os.path.join(home, "config"),
                           XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                           VELQUORA_E2E_SERVICE_URL=service_url)
        environment.update(env or {})
        self.proc = subprocess.Popen([ARGS.app, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=environment, text=True)
        self.pages = queue.Queue()
        self.reports = []
        self.other_lines = []
        self.stderr = []
        self._stdout_done = threading.Thread(target=self._read_stdout, daemon=True)
        self._stdout_done.start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            if line.startswith("page: "):
                self.pages.put(json.loads(line[len("page: "):]))
            elif line.startswith(REPORT):
                self.reports.append(line)
            else:
                self.other_lines.append(line)

    def _read_stderr(self):
        for line in self.proc.stderr:
            self.stderr.append(line.rstrip("\n"))

    def wait_for_page(self, prefix):
        deadline = time.time() + HANG_LIMIT
        seen = []
        while time.time() < deadline:
            try:
                page = self.pages.get(timeout=0.2)
            except queue.Empty:
                if self.proc.poll() is not None:
                    break
                continue
            seen.append(page)
            if page.startswith(prefix):
                return page
        raise AssertionError(f"no page starting with {prefix!r}; saw {seen}; stderr {self.stderr}")

    def results(self):
        """The page's outcomes, from its title "ready {json}" (the URL follows it)."""
        page = self.wait_for_page("ready ")
        return json.loads(page[len("ready "):].rsplit(" ", 1)[0])

    def wait(self):
        status = self.proc.wait(timeout=HANG_LIMIT)
        self._stdout_done.join(timeout=HANG_LIMIT)
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def windows():
    return mw.run("xdotool", "search", "--name", f"^{TITLE}$", check=False).split()


class DesktopIntegrationTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velquora-e2e-desktop-")
        self.addCleanup(mw.remove_tree, self.home)
        os.mkdir(os.path.join(self.home, "runtime"), 0o700)
        self.service = mw.Service(self.home)
        self.addCleanup(self.service.stop)
        with open(os.path.join(self.service.root, "index.html"), "w", encoding="utf-8") as f:
            f.write(PAGE)
        with open(os.path.join(self.service.root, "inside.html"), "w", encoding="utf-8") as f:
            f.write("<!doctype html><title>inside</title><p>inside")
        self.url = f"https://localhost:{self.service.port}/"

    def start(self, *arguments, query="", env=None):
        program = Program(self.home, self.url + query, *arguments, env=env)
        self.addCleanup(program.kill)
        return program

    def close(self, program):
        mw.run("wmctrl", "-i", "-c", program_window())
        self.assertEqual(program.wait(), 0)

    def test_a_link_at_start_is_reported_once_and_read_by_the_page_and_a_second_start_changes_nothing(self):
        first = self.start("velquora://open/item/7?tab=notes#top")
        results = first.results()
        self.assertEqual(results["current"], {"ok": ["velquora://open/item/7?tab=notes#top"]})
        self.assertEqual(len(first.reports), 1, first.reports)
        report = first.reports[0]
        self.assertTrue(report.startswith(REPORT + "[Url { ") and report.endswith(" }]"), report)
        for part in ('scheme: "velquora"', 'host: Some("open")', 'path: "/item/7"', 'query: Some("tab=notes")',
                     'fragment: Some("top")'):
            self.assertIn(part, report)

        window = program_window()
        mw.run("xdotool", "windowminimize", "--sync", window)
        state = mw.window_state(window)
        self.assertIn("HIDDEN", state)

        # A link opened while the program runs: a second process that hands over and ends.
        second = self.start("velquora://second/launch")
        self.assertEqual(second.wait(), 0)
        self.assertTrue(second.pages.empty())
        self.assertEqual(second.reports, [])
        self.assertEqual(second.stderr, [])
        # From its shortcut, without arguments: the same.
        third = self.start()
        self.assertEqual(third.wait(), 0)
        self.assertTrue(third.pages.empty())

        time.sleep(1)  # anything the running copy would do has had time to show
        self.assertEqual(windows(), [window])
        self.assertEqual(mw.window_state(window), state)
        self.assertEqual(len(first.reports), 1, first.reports)
        self.assertEqual(first.proc.poll(), None)
        self.close(first)

    def test_capitals_in_the_scheme_are_recorded_lower_case(self):
        program = self.start("VELQUORA://Open/Item")
        self.assertEqual(program.results()["current"], {"ok": ["velquora://Open/Item"]})
        self.assertEqual(len(program.reports), 1)
        self.assertIn('scheme: "velquora"', program.reports[0])
        self.close(program)

    def test_other_command_lines_record_nothing(self):
        for arguments in (["velquora://open/item", "--verbose"], ["https://example.com/"]):
            with self.subTest(arguments=arguments):
                program = self.start(*arguments)
                self.assertEqual(program.results()["current"], {"ok": None})
                self.close(program)
                self.assertEqual(program.reports, [])

    def test_a_page_announcing_new_links_gets_one_report_line(self):
        links = ["velquora://from/page?x=1", "https://other.example/"]
        program = self.start(query="?emit=" + json.dumps(links))
        results = program.results()
        self.assertEqual(results["current"], {"ok": None})
        self.assertEqual(results["emitBad"], {"ok": None})
        self.assertEqual(results["emit"], {"ok": None})
        self.assertTrue(mw.wait_until(lambda: len(program.reports) >= 1))
        self.assertEqual(len(program.reports), 1, program.reports)
        report = program.reports[0]
        self.assertEqual(report.count("Url { "), 2, report)
        self.assertIn('host: Some("from")', report)
        self.assertIn('host: Some("other.example")', report)
        self.close(program)

    def test_opener_hands_outside_links_to_the_default_handler_and_reveals_files(self):
        opened = os.path.join(self.home, "opened.log")
        recorder = os.path.join(self.home, "record-open.sh")
        with open(recorder, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
        os.chmod(recorder, stat.S_IRWXU)
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "recorder.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        os.makedirs(os.path.join(self.home, "config"))
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=recorder.desktop;\n"
                    "x-scheme-handler/https=recorder.desktop;\n")

        shown = os.path.join(self.home, "shown.log")
        file_manager = subprocess.Popen([ARGS.file_manager, shown], stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (file_manager.kill(), file_manager.wait()))
        self.assertEqual(file_manager.stdout.readline().strip(), "ready")

        files = os.path.join(self.home, "files")
        os.makedirs(os.path.join(files, "sub"))
        paths = [os.path.join(files, "b.txt"), os.path.join(files, "a.txt"), os.path.join(files, "sub", "c.txt")]
        for path in paths:
            open(path, "w").close()

        program = self.start(query="?opener=1&reveal=" + json.dumps(paths))
        results = program.results()
        self.assertEqual(results["withProgram"], {"err": "Not allowed to open url https://example.com/ with firefox"})
        self.assertEqual(results["capital"], {"err": "Not allowed to open url HTTPS://example.com/"})
        self.assertEqual(results["openPath"], {"err": "Command plugin:opener|open_path not allowed by ACL"})
        self.assertEqual(results["register"], {"err": "Command plugin:deep-link|register not allowed by ACL"})
        self.assertEqual(results["reveal"], {"ok": None})
        self.assertIn("err", results["revealMissing"])
        uri = lambda path: "file://" + path
        self.assertEqual(sorted(read_lines(shown)),
                         sorted([f"ShowItems\t{uri(paths[0])}\t{uri(paths[1])}", f"ShowItems\t{uri(paths[2])}"]))
        self.assertFalse(os.path.exists(opened))

        window = program_window()
        width, height = mw.inner_size(window)
        click(window, width // 4, height // 3, "ctrl")
        self.assertTrue(mw.wait_until(lambda: read_lines(opened) == ["https://ctrl.example/path?q=1"]),
                        read_lines(opened))
        click(window, 3 * width // 4, height // 3)
        self.assertTrue(mw.wait_until(lambda: len(read_lines(opened)) == 2), read_lines(opened))
        self.assertEqual(read_lines(opened)[1], "https://blank.example/")
        # The service's page stayed where it was; a plain click navigates inside.
        click(window, width // 2, 5 * height // 6)
        self.assertEqual(program.wait_for_page("inside "), f"inside {self.url}inside.html")
        time.sleep(1)
        self.assertEqual(len(read_lines(opened)), 2)
        self.close(program)


def program_window():
    deadline = time.time() + HANG_LIMIT
    while time.time() < deadline:
        found = windows()
        if found:
            return found[0]
        time.sleep(0.1)
    raise AssertionError("the main window did not appear")


def click(window, x, y, modifier=None):
    command = ["xdotool", "mousemove", "--window", window, str(x), str(y)]
    if modifier:
        command += ["keydown", modifier, "click", "1", "keyup", modifier]
    else:
        command += ["click", "1"]
    mw.run(*command)


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--file-manager", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    mw.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
