"""The program's window on a real X server (Xvfb) under a real window manager (xfwm4): it opens
with its title and icon on the home page, takes the place and size of the rules on screens of
different sizes (with and without a top panel), offers no maximise action, and closing it
through the window manager stops the program through its normal shutdown.

usage: window_test.py PROGRAM XPEER SCREENSHOTDIR DESKTOPENTRY [unittest arguments]"""
import os
import re
import sys
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Program, until  # noqa: E402

PROGRAM, XPEER, SHOTS, DESKTOPENTRY = sys.argv[1:5]
del sys.argv[1:5]

STARTUP = 90  # seconds for the window to come up on a loaded machine
SHUTDOWN = 12 + 10  # the program's wait for its threads, and time to exit

# screen width, height, top panel height -> the window's outer rectangle (frame included)
SCREENS = {
    "screen1024": (1024, 768, 0, (0, 0, 1024, 768)),
    "screen1920panel": (1920, 1080, 40, (385, 40, 1160, 1040)),
    "screen1920tall": (1920, 1600, 0, (385, 0, 1160, 1500)),
}


def numbers(text, name):
    m = re.search(re.escape(name) + r"\(CARDINAL\) = ([\d, ]+)", text)
    return [int(v) for v in m.group(1).split(",")] if m else None


class WindowTest(unittest.TestCase):
    def window(self, desktop):
        """The id of the program's visible top-level window."""
        def probe():
            ids = desktop.x("xdotool", "search", "--onlyvisible", "--name", "^VeltConnect$").split()
            return ids[0] if ids else None
        return until("the window", probe, STARTUP)

    def outer(self, desktop, wid):
        info = desktop.x("xwininfo", "-id", wid)
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))  # noqa: E731
        left, right, top, bottom = numbers(desktop.x("xprop", "-id", wid, "_NET_FRAME_EXTENTS"),
                                           "_NET_FRAME_EXTENTS") or (0, 0, 0, 0)
        return (get("Absolute upper-left X") - left, get("Absolute upper-left Y") - top,
                get("Width") + left + right, get("Height") + top + bottom)

    def screenshot(self, desktop, wid, name):
        """The window's picture once the page is painted (more than one colour), kept in SHOTS."""
        path = os.path.join(SHOTS, f"window_{name}.png")

        def probe():
            desktop.x("import", "-window", wid, path)
            try:
                with Image.open(path) as img:
                    img.load()
                    colours = img.convert("RGB").getcolors(maxcolors=2)  # None: more than two
                    return img.copy() if colours is None or len(colours) > 1 else None
            except OSError:
                return None
        return until("a painted page in the window", probe, 60)

    def check(self, name):
        width, height, panel, expected = SCREENS[name]
        desktop = Desktop(width, height, panel, XPEER)
        self.addCleanup(desktop.close)
        program = Program(PROGRAM, desktop.env)
        self.addCleanup(program.close)
        port = program.port()
        wid = self.window(desktop)

        props = desktop.x("xprop", "-id", wid, "_NET_WM_NAME", "_NET_WM_ALLOWED_ACTIONS", "WM_CLASS")
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "VeltConnect"', props)
        # The desktop finds the menu entry of a window by its class (StartupWMClass); under
        # Wayland the class is also the application id, which is the entry's file name.
        with open(DESKTOPENTRY) as f:
            wmclass = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
        self.assertEqual(wmclass, os.path.splitext(os.path.basename(DESKTOPENTRY))[0])
        self.assertIn(f'WM_CLASS(STRING) = "veltconnect", "{wmclass}"', props)
        self.assertIn("_NET_WM_ACTION_CLOSE", props)
        self.assertIn("_NET_WM_ACTION_MINIMIZE", props)
        self.assertNotIn("MAXIMIZE", props)
        icons = desktop.x("xprop", "-id", wid, "_NET_WM_ICON")
        for size in (16, 32, 48, 128):
            self.assertIn(f"Icon ({size} x {size})", icons)

        # The frame of the window manager is known only after the window is mapped; the window
        # then settles on its place.
        last = []
        def placed():
            last[:] = [self.outer(desktop, wid)]
            return last[0] == expected
        try:
            until("the window's place", placed, 30)
        except AssertionError:
            self.fail(f"window at {last[0]}, expected {expected} on {width}x{height} with panel {panel}")

        program.waitlog(rf"bwin \d{{4}} loaded http://localhost:{port}/\r\n")
        shot = self.screenshot(desktop, wid, name)
        info = desktop.x("xwininfo", "-id", wid)
        self.assertEqual(shot.size, (int(re.search(r"Width: (\d+)", info).group(1)),
                                     int(re.search(r"Height: (\d+)", info).group(1))))
        self.assertRegex(program.log(), r"web  \d{4} new websession \S+ for 127\.0\.0\.1 localhost")

        # Closing through the window manager, as the frame's close button or a task bar does.
        closed = time.monotonic()
        desktop.x(XPEER, "close", wid)
        program.proc.wait(SHUTDOWN)
        self.assertLess(time.monotonic() - closed, SHUTDOWN)
        self.assertEqual(program.proc.returncode, 0)
        log = program.log()
        order = [r"bwin \d{4} close VeltConnect\r\n", r"bwin \d{4} browser no longer opened!\r\n",
                 r"bwin \d{4} browserthread exit\r\n", r"main 0001 main exit\r\n",
                 r"main 0001 all threads finished\r\n", r"main 0001 \.\r\n$"]
        at = 0
        for line in order:
            m = re.compile(line).search(log, at)
            self.assertIsNotNone(m, f"{line!r} missing after position {at}:\n{log[-3000:]}")
            at = m.end()
        self.assertEqual(program.crashes(), [])

    def test_program_stopped_with_the_window_open(self):
        # SIGTERM (or the pages' exit) while the window is up: the browser thread takes the
        # window down itself and the program ends normally.
        desktop = Desktop(1920, 1080, 0, XPEER)
        self.addCleanup(desktop.close)
        program = Program(PROGRAM, desktop.env)
        self.addCleanup(program.close)
        port = program.port()
        self.window(desktop)
        program.waitlog(rf"bwin \d{{4}} loaded http://localhost:{port}/\r\n")
        program.proc.terminate()
        self.assertEqual(program.proc.wait(SHUTDOWN), 0)
        log = program.log()
        for line in ("close VeltConnect", "browserthread exit", "all threads finished"):
            self.assertIn(line + "\r\n", log)
        self.assertNotIn("browser no longer opened!", log)
        self.assertEqual(program.crashes(), [])
        self.assertEqual(desktop.x("xdotool", "search", "--onlyvisible", "--name", "^VeltConnect$").split(), [])

    def test_screen1024(self):
        self.check("screen1024")

    def test_screen1920panel(self):
        self.check("screen1920panel")

    def test_screen1920tall(self):
        self.check("screen1920tall")


if __name__ == "__main__":
    unittest.main()
