#!/usr/bin/env python3
"""The Windows Installer package under Wine, in a private prefix with a display.

Builds the package from the Windows build's velquora.exe with scripts/package-msi.sh,
hands it to the Windows Installer the way the updater does (the hand-off probe:
msiexec /i "file" /passive /promptrestart ... AUTOLAUNCHAPP=True LAUNCHAPPARGS=...),
and checks the per-user installation: the program (marker "MSI", read by the
program's own reader in a patched probe), the Start-menu shortcut, and the URL-scheme
entries byte for byte. The program that the installer starts again, like a start of
the installed program, finds no WebView2 runtime under Wine: it shows its dialog and
ends with status 101. msiexec /x then removes every file, shortcut and key.
"""

import argparse
import glob
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

# A hang detector, not a speed goal.
LIMIT_SECONDS = 300
SCHEME_KEY = r"Software\Classes\velquora"
KEYS = [SCHEME_KEY, SCHEME_KEY + r"\DefaultIcon", SCHEME_KEY + r"\shell\open\command"]
REG_SZ = 1


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def windows_path(path):
    """A Linux path as Wine's programs see it: on drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def reg_sz(text):
    """REG_SZ data as stored: UTF-16LE with the terminating zero counted."""
    return (text + "\0").encode("utf-16-le").hex()


class Wine:
    def __init__(self, wine_run, prefix, work):
        self.base = [wine_run, "--display", prefix]
        self.prefix = prefix
        self.work = work

    def run(self, *argv, check=True):
        # Files, not pipes: wine's server would hold a pipe open after the program ends.
        with open(self.work / "out.txt", "wb") as out, open(self.work / "err.txt", "wb") as err:
            status = subprocess.run(self.base + [str(a) for a in argv], stdout=out, stderr=err,
                                    stdin=subprocess.DEVNULL, timeout=LIMIT_SECONDS).returncode
        output = (self.work / "out.txt").read_text(encoding="utf-8", errors="replace")
        if check and status != 0:
            error = (self.work / "err.txt").read_text(encoding="utf-8", errors="replace")
            fail(f"{argv} ended with {status}: {output} {error}")
        return status, output

    def start(self, *argv):
        out = open(self.work / "start-out.txt", "wb")
        err = open(self.work / "start-err.txt", "wb")
        return subprocess.Popen(self.base + [str(a) for a in argv], stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL)

    def dismiss_error_dialog(self, reader):
        """Waits for the missing-runtime dialog and presses its default button, OK."""
        deadline = time.monotonic() + LIMIT_SECONDS
        while time.monotonic() < deadline:
            status, text = self.run(reader, "Error", "5", check=False)
            if status == 0:
                break
        else:
            fail("the program's dialog did not appear")
        if "Could not find the WebView2 Runtime." not in text:
            fail(f"another dialog: {text!r}")
        number = (pathlib.Path(self.prefix + ".display").read_text().split() or [""])[0]
        env = dict(os.environ, DISPLAY=f":{number}")
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Error$", "windowactivate", "--sync"], env=env,
                       check=True, timeout=LIMIT_SECONDS, stdout=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "Return"], env=env, check=True, timeout=LIMIT_SECONDS,
                       stdout=subprocess.DEVNULL)


def wait_until_ended(fragment):
    """Waits until no process's command line holds `fragment` (Wine's processes show
    their Windows command lines): the program allows one running copy per session."""
    deadline = time.monotonic() + LIMIT_SECONDS
    while time.monotonic() < deadline:
        running = False
        for cmdline in glob.glob("/proc/[0-9]*/cmdline"):
            try:
                running = running or fragment in pathlib.Path(cmdline).read_bytes().decode("utf-8", "replace")
            except OSError:
                pass
        if not running:
            return
        time.sleep(0.2)
    fail(f"{fragment} is still running")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--handoff", required=True, help="the updater's hand-off probe")
    parser.add_argument("--reader", required=True, help="window_text.exe")
    parser.add_argument("--registry", required=True, help="registry_dump.exe")
    parser.add_argument("--bundle-probe", required=True)
    args = parser.parse_args()
    source = pathlib.Path(args.source)
    marker_tool = [sys.executable, str(source / "tools" / "bundle_marker.py")]

    # A fresh prefix: what the package leaves behind must be its own.
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=args.prefix),
                   stderr=subprocess.DEVNULL, check=False)
    shutil.rmtree(args.prefix, ignore_errors=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="msi-package."))
    wine = Wine(args.wine_run, args.prefix, work)
    try:
        msi = subprocess.run([str(source / "scripts" / "package-msi.sh"), args.program, args.version,
                              str(work / "out"), args.app_id], check=True, capture_output=True,
                             text=True).stdout.strip()
        if pathlib.Path(msi).name != f"velquora-{args.version}-x64.msi":
            fail(f"package name {msi}")
        if subprocess.run(marker_tool + ["read", args.program], capture_output=True, text=True).stdout.strip():
            fail("the plain build carries a marker")

        probe = work / "probe.exe"
        shutil.copy(args.bundle_probe, probe)
        if wine.run(probe)[1].strip() != "none":
            fail("the plain probe answers a kind")
        subprocess.run(marker_tool + ["write", str(probe), "MSI"], check=True)
        if wine.run(probe)[1].strip() != "msi":
            fail("the probe patched with MSI does not answer msi")

        # The updater's own hand-off; the installer then starts the installed program again.
        status, _ = wine.run(args.handoff, windows_path(msi), "passive", check=False)
        if status != 0:
            fail(f"the hand-off probe ended with {status}")
        wine.dismiss_error_dialog(args.reader)
        wait_until_ended(r"Programs\Velquora\velquora.exe")

        _, dump = wine.run(args.registry, *KEYS)
        lines = dump.splitlines()
        local = lines[0].split("\t")[1]
        program = local + r"\Programs\Velquora\velquora.exe"
        expected = sorted([
            f"{SCHEME_KEY}\t\t{REG_SZ}\t{reg_sz(f'URL:{args.app_id} protocol')}",
            f"{SCHEME_KEY}\tURL Protocol\t{REG_SZ}\t{reg_sz('')}",
            f"{KEYS[1]}\t\t{REG_SZ}\t{reg_sz(program + ',0')}",
            f"{KEYS[2]}\t\t{REG_SZ}\t{reg_sz(chr(34) + program + chr(34) + ' ' + chr(34) + '%1' + chr(34))}",
        ])
        if sorted(lines[1:]) != expected:
            fail("registry entries:\n  " + "\n  ".join(lines[1:]) + "\nexpected:\n  " + "\n  ".join(expected))

        users = pathlib.Path(args.prefix) / "drive_c" / "users"
        installed = glob.glob(str(users / "*" / "AppData" / "Local" / "Programs" / "Velquora" / "*"))
        if [pathlib.Path(p).name for p in installed] != ["velquora.exe"]:
            fail(f"installed files {installed}")
        if subprocess.run(marker_tool + ["read", installed[0]], capture_output=True,
                          text=True).stdout.strip() != "MSI":
            fail("the installed program carries no MSI marker")
        shortcut_pattern = str(users / "*" / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" /
                               "Programs" / "Velquora Desktop App.lnk")
        if len(glob.glob(shortcut_pattern)) != 1:
            fail("no Start-menu shortcut")

        # A start of the installed program, as the shortcut or a link would make it.
        app = wine.start(program)
        wine.dismiss_error_dialog(args.reader)
        status = app.wait(timeout=LIMIT_SECONDS)
        if status != 101:
            fail(f"the installed program ended with {status}, not 101")

        wine.run("msiexec", "/x", windows_path(msi), "/qn")
        status, dump = wine.run(args.registry, *KEYS, check=False)
        if status != 1 or any(not line.startswith(("missing\t", "LOCALAPPDATA\t")) for line in dump.splitlines()):
            fail(f"registry entries left after uninstalling: {dump}")
        if glob.glob(str(users / "*" / "AppData" / "Local" / "Programs" / "Velquora")):
            fail("the program's folder is left after uninstalling")
        if glob.glob(shortcut_pattern):
            fail("the shortcut is left after uninstalling")
        print("ok")
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=args.prefix),
                       stderr=subprocess.DEVNULL, check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
