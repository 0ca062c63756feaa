#!/usr/bin/env python3
"""The main window, the reachability probe and the offline page, end to end.

Runs the program's own assembly in a real GTK window on the display that
scripts/with-display.sh provides (Xvfb with openbox), against a loopback HTTPS
service, and looks at it from outside: the window manager's view of the window,
the service's request log, the page the web view shows, the exit status.
"""
import argparse
import json
import os
import queue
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
# Waits end early when their condition holds; the limit only catches a hang, so it
# is generous enough for a busy machine.
HANG_LIMIT = 180


def dual_stack_socket(port=0):
    """A TCP socket bound on every address, IPv6 and IPv4 alike, as "localhost"
    may resolve to either."""
    s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("::", port))
    return s


def free_port():
    with dual_stack_socket() as s:
        return s.getsockname()[1]


def read_text(path):
    """The file's text, or "" while it does not exist yet."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def run(*cmd, check=True):
    return subprocess.run(cmd, capture_output=True, text=True, check=check).stdout


class Service:
    """The demo service script serving a one-page site, with a request log."""

    def __init__(self, tmp):
        self.root = os.path.join(tmp, "site")
        os.makedirs(self.root)
        with open(os.path.join(self.root, "index.html"), "w", encoding="utf-8") as f:
            f.write("<!doctype html><title>E2E Service</title><p>service page</p>")
        self.log = os.path.join(tmp, "requests.log")
        ready = os.path.join(tmp, "ready")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(ARGS.source, "demo", "server.py"), "--port", "0",
             "--root", self.root, "--cert", os.path.join(ARGS.demo, "server.pem"),
             "--key", os.path.join(ARGS.demo, "server.key"), "--log", self.log, "--ready", ready],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + HANG_LIMIT
        while not (port := read_text(ready).strip()):
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("the test service did not start")
            time.sleep(0.05)
        self.port = int(port)

    def requests(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class VanishingService:
    """A service that is there for the probe and gone right after it: it takes the
    probe's connection (opened and closed without a byte), then stops listening, so
    the page's own load finds nothing on the port. Connections that bring bytes
    before the probe has come (the page's load may start first) are dropped, as a
    service that is going away would drop them."""

    def __init__(self):
        self.listener = dual_stack_socket()
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.probed = threading.Event()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        self.listener.settimeout(HANG_LIMIT)
        try:
            while not self.probed.is_set():
                conn, _ = self.listener.accept()
                with conn:
                    conn.settimeout(HANG_LIMIT)
                    try:
                        first = conn.recv(1)
                    except OSError:
                        first = b"?"
                    if not first:
                        self.probed.set()
        except OSError:
            pass
        finally:
            self.listener.close()


class Program:
    """One run of the program; collects the pages it reports and its streams."""

    def __init__(self, cmd, home):
        env = dict(os.environ)
        # Keep the web view's data and the trusted-CA copy out of the real home.
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"))
        # A runtime folder of its own: no other copy's single-instance claim is met.
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(XDG_RUNTIME_DIR=runtime)
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        self.pages = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read_stdout, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            if line.startswith("page: "):
                self.pages.put(json.loads(line[len("page: "):]))

    def _read_stderr(self):
        for line in self.proc.stderr:
            self.stderr.append(line.rstrip("\n"))

    def wait_for_page(self, prefix, timeout=HANG_LIMIT):
        deadline = time.time() + timeout
        seen = []
        while time.time() < deadline:
            try:
                page = self.pages.get(timeout=0.2)
            except queue.Empty:
                continue
            seen.append(page)
            if page.startswith(prefix):
                return page
        raise AssertionError(f"no page starting with {prefix!r}; saw {seen}; its standard error ends:\n{self.said()}")

    def said(self):
        """The end of the program's standard error: the first clue when a page never arrives."""
        return "\n".join(self.stderr[-20:])

    def window(self, timeout=HANG_LIMIT):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = run("xdotool", "search", "--name", f"^{TITLE}$", check=False).split()
            if found:
                return found[0]
            time.sleep(0.1)
        raise AssertionError("the main window did not appear")

    def wait(self, timeout=HANG_LIMIT):
        return self.proc.wait(timeout=timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def window_state(window):
    return run("xprop", "-id", window, "_NET_WM_STATE")


def inner_size(window):
    info = run("xwininfo", "-id", window)
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def wait_until(predicate, timeout=HANG_LIMIT):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def remove_tree(path):
    """Removes a home folder once the web engine's helper processes, which may
    outlive the program for a moment, have stopped writing their caches into it."""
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


class MainWindowTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velquora-e2e-")
        self.addCleanup(remove_tree, self.home)

    def start(self, *cmd):
        program = Program(list(cmd), self.home)
        self.addCleanup(program.kill)
        return program

    def test_service_page_in_a_maximised_window_that_restores_and_closes(self):
        service = Service(self.home)
        self.addCleanup(service.stop)
        url = f"https://localhost:{service.port}/"
        program = self.start(ARGS.app, url)

        self.assertEqual(program.wait_for_page("E2E Service"), f"E2E Service {url}")
        self.assertIn("GET /", service.requests())

        window = program.window()
        self.assertTrue(wait_until(lambda: "MAXIMIZED_HORZ" in window_state(window)), window_state(window))
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", window_state(window))

        run("wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz")
        self.assertTrue(wait_until(lambda: inner_size(window) == (1024, 900)), inner_size(window))

        run("wmctrl", "-i", "-c", window)
        self.assertEqual(program.wait(), 0)

    def test_closed_port_shows_the_offline_page_and_the_service_is_not_tried_again(self):
        port = free_port()
        program = self.start(ARGS.app, f"https://localhost:{port}/")
        self.assertEqual(program.wait_for_page(OFFLINE_TITLE), f"{OFFLINE_TITLE} offline://localhost/")

        # Whatever comes to the service's port from now on would be a retry.
        with dual_stack_socket(port) as listener:
            listener.listen()
            listener.settimeout(3)
            with self.assertRaises(socket.timeout):
                listener.accept()

        run("wmctrl", "-i", "-c", program.window())
        self.assertEqual(program.wait(), 0)

    def test_a_service_gone_after_the_probe_leaves_the_engines_error_page_in_a_live_window(self):
        service = VanishingService()
        url = f"https://localhost:{service.port}/"
        program = self.start(ARGS.app, url)
        self.assertTrue(service.probed.wait(HANG_LIMIT), "the probe never came")

        # The probe found the service, so the window keeps its load of the service
        # URL, which now fails: the engine shows its own error page ("Could not
        # connect to localhost: Connection refused", an untitled document), and the
        # program does not switch to the offline page later either.
        page = program.wait_for_page("")
        self.assertFalse(page.startswith(OFFLINE_TITLE), page)
        with self.assertRaises(AssertionError):
            program.wait_for_page(OFFLINE_TITLE, timeout=3)
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as gone:
            gone.settimeout(5)
            self.assertNotEqual(gone.connect_ex(("::1", service.port)), 0, "the service is still there")

        # The window still answers: it closes and the program ends normally, having
        # said nothing on its error stream.
        window = program.window()
        self.assertEqual(program.proc.poll(), None)
        run("wmctrl", "-i", "-c", window)
        self.assertEqual(program.wait(), 0)
        time.sleep(0.2)  # let the reader thread take the last line
        self.assertEqual(program.stderr, [])

    def test_unresolvable_host_shows_the_offline_page(self):
        program = self.start(ARGS.app, "https://velquora-e2e.invalid/")
        self.assertEqual(program.wait_for_page(OFFLINE_TITLE), f"{OFFLINE_TITLE} offline://localhost/")
        run("wmctrl", "-i", "-c", program.window())
        self.assertEqual(program.wait(), 0)

    def test_failed_setup_step_ends_with_101_and_its_line(self):
        program = self.start(ARGS.app, "https://velquora-e2e.invalid/", "--fail-setup")
        self.assertEqual(program.wait(), 101)
        time.sleep(0.2)  # let the reader thread take the last line
        self.assertIn("Failed to setup app: broken on purpose", program.stderr)
        self.assertEqual(run("xdotool", "search", "--name", f"^{TITLE}$", check=False).strip(), "")

    def test_the_built_program_opens_its_window_and_ends_with_zero_when_it_is_closed(self):
        program = self.start(ARGS.program)
        window = program.window()
        self.assertEqual(run("xdotool", "getwindowname", window).strip(), TITLE)
        run("wmctrl", "-i", "-c", window)
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
