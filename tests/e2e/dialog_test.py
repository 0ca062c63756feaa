#!/usr/bin/env python3
"""The dialog plugin, end to end: a page of the loopback service calls the dialog
commands, alert and confirm; real GTK message dialogs appear over the main window,
and this driver finds them as the window manager sees them (title, owner window,
window type) and answers them from the keyboard, as a user would.

Button captions are not read back here: no accessibility bridge is installed. The
answers show which button was pressed, and with custom captions, that caption.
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
# alert and confirm are titled with the product name from the settings record.
PRODUCT = "Velquora"

# Each dialog has a title of its own so the driver knows which is up; alert and
# confirm show the product name.
PAGE = """<!doctype html><meta charset="utf-8"><title>loading</title>
<script>
(async () => {
  const shell = window.__SHELL__
  const invoke = window.__SHELL_INTERNALS__.invoke
  const r = {}
  const attempt = async (name, call) => {
    try { r[name] = { ok: (await call()) ?? null } } catch (e) { r[name] = { err: String(e) } }
  }
  await attempt('missing', () => invoke('plugin:dialog|message', { title: 'never shown' }))
  await attempt('badButtons', () => invoke('plugin:dialog|message', { message: 'm', title: 'never shown',
                                                                      buttons: { OkCancelCustom: ['A'] } }))
  await attempt('escape', () => shell.dialog.message('Escape closes me', { title: 'D1 escape', kind: 'error' }))
  await attempt('first', () => shell.dialog.message('Pick', { title: 'D2 first',
      buttons: { yes: 'Save', no: 'Discard', cancel: 'Back' } }))
  await attempt('askLater', () => shell.dialog.ask('Update now?', { title: 'D3 ask', cancelLabel: 'Later' }))
  await attempt('confirmDefault', () => shell.dialog.confirm('Sure?', { title: 'D4 confirm', kind: 'WARNING' }))
  await attempt('yesNo', () => shell.dialog.message('Yes or no', { title: 'D5 yesno', buttons: 'YesNo' }))
  const pending = window.confirm('Delete the draft?')
  r.confirmIsPromise = typeof pending.then === 'function'
  await attempt('pageConfirm', () => pending)
  r.alertReturned = window.alert('Saved') === undefined
  document.title = 'ready ' + JSON.stringify(r)
})()
</script>
"""


def dialog_windows():
    """Visible dialogs owned by another window: (id, title, owner) for each."""
    found = []
    for window in mw.run("xdotool", "search", "--onlyvisible", "--name", ".", check=False).split():
        kind = mw.run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", check=False)
        if "_NET_WM_WINDOW_TYPE_DIALOG" not in kind:
            continue
        owner = mw.run("xprop", "-id", window, "WM_TRANSIENT_FOR", check=False)
        title = mw.run("xdotool", "getwindowname", window, check=False).strip()
        found.append((window, title, owner.rsplit(" ", 1)[-1].strip()))
    return found


class DialogTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velquora-e2e-dialog-")
        self.addCleanup(mw.remove_tree, self.home)

    def wait_for_dialog(self, title):
        found = []
        self.assertTrue(mw.wait_until(lambda: found.extend(d for d in dialog_windows() if d[1] == title) or found),
                        f"no dialog titled {title!r}; saw {dialog_windows()}")
        return found[0]

    def answer(self, dialog, *keys):
        window = dialog[0]
        mw.run("xdotool", "windowactivate", "--sync", window, check=False)
        mw.run("xdotool", "key", "--clearmodifiers", *keys)
        self.assertTrue(mw.wait_until(lambda: window not in [d[0] for d in dialog_windows()]),
                        f"{dialog[1]} stayed open after {keys}")

    def test_page_dialogs_are_owned_by_the_window_and_answer_as_pressed(self):
        service = mw.Service(self.home)
        self.addCleanup(service.stop)
        with open(os.path.join(service.root, "index.html"), "w", encoding="utf-8") as f:
            f.write(PAGE)
        program = mw.Program([ARGS.app, f"https://localhost:{service.port}/"], self.home)
        self.addCleanup(program.kill)
        main = program.window()
        main_id = hex(int(main))

        steps = [("D1 escape", ["Escape"]),
                 ("D2 first", ["Return"]),
                 ("D3 ask", ["Escape"]),
                 ("D4 confirm", ["Return"]),
                 ("D5 yesno", ["alt+n"]),
                 (PRODUCT, ["Return"])]
        for title, keys in steps:
            dialog = self.wait_for_dialog(title)
            self.assertNotEqual(dialog[0], main)
            self.assertEqual(int(dialog[2], 16), int(main_id, 16), f"{title} is not owned by the main window")
            self.answer(dialog, *keys)

        # alert returned while its dialog is still up: the page is done first.
        try:
            page = program.wait_for_page("ready ")
        except AssertionError as failure:
            raise AssertionError(f"{failure}\ndialogs up: {dialog_windows()}") from None
        results = json.loads(page[len("ready "):page.rindex(" https://")])
        alert = self.wait_for_dialog(PRODUCT)
        self.answer(alert, "Escape")

        self.assertTrue(results["missing"]["err"].startswith(
            "invalid args `message` for command `message`: command message missing required key message"),
            results["missing"])
        self.assertTrue(results["badButtons"]["err"].startswith("invalid args `buttons` for command `message`"),
                        results["badButtons"])
        self.assertEqual(results["escape"], {"ok": "Cancel"})
        self.assertEqual(results["first"], {"ok": "Save"})
        self.assertEqual(results["askLater"], {"ok": False})
        self.assertEqual(results["confirmDefault"], {"ok": True})
        self.assertEqual(results["yesNo"], {"ok": "No"})
        self.assertTrue(results["confirmIsPromise"])
        self.assertEqual(results["pageConfirm"], {"ok": True})
        self.assertTrue(results["alertReturned"])
        # Argument errors never showed a dialog.
        self.assertFalse([d for d in dialog_windows() if d[1] == "never shown"])

        mw.run("wmctrl", "-i", "-c", main)
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    mw.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
