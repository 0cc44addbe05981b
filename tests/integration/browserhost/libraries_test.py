"""Only the window program loads the toolkit: the program (its read and export commands, the
service), every test program and every tool of the build tree link no GTK, WebKitGTK or what
they bring (ldd for the program, with what its libraries load; readelf for the rest), and the
window program links them.

usage: libraries_test.py BUILDDIR PROGRAM [WINDOWPROGRAM] [unittest arguments]"""
import os
import re
import subprocess
import sys
import unittest

BUILD, PROGRAM = sys.argv[1:3]
WINDOW = sys.argv[3] if len(sys.argv) > 3 and not sys.argv[3].startswith("-") else None
del sys.argv[1:4 if WINDOW else 3]

TOOLKIT = re.compile(r"lib(gtk|gdk|webkit|javascriptcore|soup|icu|atk|cairo|pango|harfbuzz|X11|wayland)")
# Programs that show windows of their own on purpose.
WINDOWED = {"veltconnect-window", "xpeer"}


def needed(path):
    dynamic = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def executables():
    for folder, dirs, files in os.walk(BUILD):
        dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "_CPack_Packages", "node_modules")]
        for name in files:
            path = os.path.join(folder, name)
            if name in WINDOWED or not os.access(path, os.X_OK) or os.path.islink(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    yield path


class LibrariesTest(unittest.TestCase):
    def test_the_program_loads_no_toolkit(self):
        loaded = subprocess.run(["ldd", PROGRAM], capture_output=True, text=True, check=True).stdout
        self.assertIn("libsodium", loaded)
        self.assertEqual(TOOLKIT.findall(loaded), [], loaded)

    def test_no_test_or_tool_links_the_toolkit(self):
        checked = 0
        for path in executables():
            checked += 1
            self.assertEqual([n for n in needed(path) if TOOLKIT.search(n)], [], path)
        self.assertGreater(checked, 0)

    def test_the_window_program_links_it(self):
        if not WINDOW:
            self.skipTest("built without WebKitGTK")
        names = needed(WINDOW)
        self.assertIn("libwebkit2gtk-4.1.so.0", names)
        self.assertIn("libgtk-3.so.0", names)


if __name__ == "__main__":
    unittest.main()
