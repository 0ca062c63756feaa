#!/usr/bin/env python3
"""velquora.exe under Wine with no WebView2 loader beside it: the missing-runtime
dialog appears with its exact texts, its link opens the download page, Return on
OK dismisses it, and the program ends with status 101 and its fatal line on
standard error.

Runs the program in a folder of its own (so no loader is found), reads the dialog
back with a small Win32 program (window_text.exe) and presses Return on the X
display as a user would.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

# A hang detector, not a speed goal.
LIMIT_SECONDS = 300

DOWNLOAD_URL = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section"
# Line breaks as window_text.exe prints them.
EXPECTED_CONTENT = (
    "Could not find the WebView2 Runtime.\\n\\n"
    f'Make sure it is installed or download it from <A HREF="{DOWNLOAD_URL}">{DOWNLOAD_URL}</A>\\n\\n'
    "You may have it installed on another user account, but it is not available for this one.\\n"
)


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--reader", required=True)
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix="missing-runtime."))
    try:
        program = work / "velquora.exe"
        shutil.copy2(args.program, program)
        run = [args.wine_run, "--display", args.prefix]
        # Files, not pipes: wine's server would hold a pipe open after the program ends.
        out = open(work / "out.txt", "wb")
        err = open(work / "err.txt", "wb")
        # Wine hands URLs opened with ShellExecuteW to the host's xdg-open: this one
        # writes them down.
        opener = work / "bin"
        opener.mkdir()
        opened = work / "opened.txt"
        (opener / "xdg-open").write_text(f'#!/bin/sh\necho "$1" >> "{opened}"\n')
        (opener / "xdg-open").chmod(0o755)
        app_env = dict(os.environ, PATH=f"{opener}:{os.environ['PATH']}")
        app = subprocess.Popen(run + [str(program)], stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                               env=app_env)

        deadline = time.monotonic() + LIMIT_SECONDS
        lines = []
        while time.monotonic() < deadline:
            with open(work / "dialog.txt", "wb") as dialog_out:
                found = subprocess.run(run + [args.reader, "Error", "5"], stdout=dialog_out,
                                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL).returncode == 0
            if found:
                lines = (work / "dialog.txt").read_text(encoding="utf-8").splitlines()
                break
            if app.poll() is not None:
                break
        else:
            app.kill()
            fail("neither the dialog nor the end of the program came in time")

        if not lines:
            status = app.wait(timeout=LIMIT_SECONDS)
            stderr_text = (work / "err.txt").read_text(encoding="utf-8", errors="replace")
            fail(f"the program ended with {status} and no dialog; standard error: {stderr_text!r}")

        print("dialog:", *lines, sep="\n  ")
        window_class, _, title = lines[0].partition("\t")
        if title != "Error":
            fail(f"dialog title {title!r}")
        texts = [line.partition("\t")[2] for line in lines[1:]]
        # Wine shows the content in a SysLink control, whose text keeps the markup.
        if EXPECTED_CONTENT not in texts:
            fail(f"the dialog's content is not {EXPECTED_CONTENT!r}: {texts!r}")
        if "OK" not in texts:
            fail(f"the dialog has no OK button: {texts!r}")
        if app.poll() is not None:
            fail("the program ended while its dialog was open")

        # The keyboard, as a user uses it, on the dialog's X window: Tab to the link and
        # Return opens it; the dialog stays. Tab to OK and Return closes it.
        number = (pathlib.Path(args.prefix + ".display").read_text().split() or [""])[0]
        env = dict(os.environ, DISPLAY=f":{number}")

        def keys(*names):
            subprocess.run(["xdotool", "key", "--delay", "300", *names], env=env, check=True,
                           timeout=LIMIT_SECONDS, stdout=subprocess.DEVNULL)

        subprocess.run(["xdotool", "search", "--sync", "--name", "^Error$", "windowactivate", "--sync"],
                       env=env, check=True, timeout=LIMIT_SECONDS, stdout=subprocess.DEVNULL)
        keys("Tab", "Return")
        while time.monotonic() < deadline and not opened.exists():
            time.sleep(0.2)
        opened_urls = opened.read_text().split() if opened.exists() else []
        if opened_urls != [DOWNLOAD_URL]:
            fail(f"the link opened {opened_urls!r}")
        if app.poll() is not None:
            fail("the program ended when the link was clicked")
        keys("Tab", "Return")
        status = app.wait(timeout=LIMIT_SECONDS)
        stderr_text = (work / "err.txt").read_text(encoding="utf-8", errors="replace")
        print("standard error:", stderr_text.strip())
        if status != 101:
            fail(f"exit status {status}, not 101")
        if "error while running application" not in stderr_text:
            fail("standard error does not report the failure to run")
        print("ok")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
