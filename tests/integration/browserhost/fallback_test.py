"""Without a display the program opens its pages in the default browser (xdg-open, here a
stand-in on PATH that records its arguments), leaves a link file in tmp/ and keeps serving;
with --no-window it opens nothing at all.

usage: fallback_test.py PROGRAM [unittest arguments]"""
import os
import re
import shutil
import signal
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Program, until  # noqa: E402

PROGRAM = sys.argv[1]
del sys.argv[1]

STANDIN = """#!/bin/sh
printf '%s\\n' "$*" >> "$VELT_XDG_RECORD"
"""


class FallbackTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velt-fallback-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        bindir = os.path.join(self.dir, "bin")
        os.mkdir(bindir)
        with open(os.path.join(bindir, "xdg-open"), "w") as f:
            f.write(STANDIN)
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        self.record = os.path.join(self.dir, "xdg-open.txt")
        # No display of any kind.
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env["PATH"] = bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        self.env["VELT_XDG_RECORD"] = self.record
        self.env["HOME"] = self.dir

    def recorded(self):
        with open(self.record) as f:
            return f.read()

    def start(self, *args):
        program = Program(PROGRAM, self.env, *args)
        self.addCleanup(program.close)
        return program

    def homepage(self, port):
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=30) as reply:
            self.assertEqual(reply.status, 200)
            self.assertIn("<html", reply.read().decode("utf-8", "replace").lower())

    def stopcleanly(self, program):
        program.proc.send_signal(signal.SIGTERM)
        self.assertEqual(program.proc.wait(30), 0)
        log = program.log()
        self.assertIn("all threads finished\r\n", log)
        return log

    def test_default_browser_without_display(self):
        program = self.start()
        port = program.port()
        url = f"http://localhost:{port}"
        until("the stand-in xdg-open", lambda: os.path.exists(self.record), 60)
        # The stand-in may still be writing; the line is complete once it ends with a line feed.
        opened = until("the recorded address", lambda: self.recorded().endswith("\n") and self.recorded(), 30)
        self.assertEqual(opened, url + "\n")

        link = os.path.join(program.data, "tmp", "url.desktop")
        program.waitlog(r"bwin \d{4} link file " + re.escape(link) + r"\r\n")
        with open(link) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "[Desktop Entry]")
        self.assertIn("Type=Link", lines)
        self.assertIn("URL=" + url, lines)

        # The program goes on serving; the browser thread only waits.
        self.homepage(port)
        self.assertIsNone(program.proc.poll())
        log = self.stopcleanly(program)
        self.assertRegex(log, r"bwin \d{4} browserthread exit\r\n")
        self.assertEqual(self.recorded(), url + "\n")  # opened once

    def test_no_window_opens_nothing(self):
        program = self.start("--no-window")
        port = program.port()
        program.waitlog(r"bwin \d{4} no window\r\n")
        self.homepage(port)
        log = self.stopcleanly(program)
        self.assertFalse(os.path.exists(self.record))
        self.assertFalse(os.path.exists(os.path.join(program.data, "tmp", "url.desktop")))
        self.assertNotIn("browserthread", log)


if __name__ == "__main__":
    unittest.main()
