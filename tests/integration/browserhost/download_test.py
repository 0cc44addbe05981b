"""Downloads in the program's window, on a real X server: connected to the simulated sampler
over USB (keyboard focus on "Connect by USB", then Enter), "Save as XLS" and "Save as CSV"
clicked in the window save the report in the desktop's download folder (the one the folder settings name, or
~/Downloads, made when missing), never in the bare home folder, with the same bytes as
Chromium gets for the same file; the status area names the file, and "Open folder" opens its
folder with xdg-open (here a stand-in that records its argument), and "Close" takes the
notice away.

usage: download_test.py PROGRAM XPEER SCREENSHOTDIR SAMPLERSIM CHROMIUMFETCH [unittest arguments]"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Program, stop, until  # noqa: E402

PROGRAM, XPEER, SHOTS, SAMPLERSIM, CHROMIUMFETCH = sys.argv[1:6]
del sys.argv[1:6]

STARTUP = 90  # seconds for the window and the device read on a loaded machine
STANDIN = """#!/bin/sh
printf '%s\\n' "$*" >> "$VELT_XDG_RECORD"
"""


def findpicture(shot, picture):
    """The centre of the first place where the opaque rows of picture appear in shot, or None."""
    shot = shot.convert("RGB")
    picture = picture.convert("RGBA")
    width, height = picture.size
    rows = [y for y in range(height) if all(picture.getpixel((x, y))[3] == 255 for x in range(width))]
    if not rows:
        return None
    rgb = picture.convert("RGB").tobytes()
    line = lambda y: rgb[y * width * 3:(y + 1) * width * 3]  # noqa: E731
    data = shot.tobytes()
    stride = shot.size[0] * 3
    first = rows[0]
    for sy in range(shot.size[1] - height + 1):
        row = data[(sy + first) * stride:(sy + first + 1) * stride]
        at = row.find(line(first))
        while at >= 0:
            if at % 3 == 0:
                sx = at // 3
                if all(data[(sy + y) * stride + sx * 3:(sy + y) * stride + (sx + width) * 3] == line(y) for y in rows):
                    return sx + width // 2, sy + height // 2
            at = row.find(line(first), at + 1)
    return None


def statusarea(port):
    """What the pages' timer brings a fresh page of this computer: the status area among it."""
    with urllib.request.urlopen(f"http://localhost:{port}/", timeout=30) as reply:
        session = re.search(r"var sessionid='(\w+)'", reply.read().decode("utf-8", "replace")).group(1)
    with urllib.request.urlopen(f"http://localhost:{port}/index.cgi?sessionid={session}&w=timer", timeout=30) as reply:
        return reply.read().decode("utf-8", "replace")


class DownloadTest(unittest.TestCase):
    def startsim(self, folder):
        sim = subprocess.Popen([SAMPLERSIM, "--tcp", "127.0.0.1:0", "--pty", os.path.join(folder, "ttyACM0"),
                                "--seed", "7", "--days", "3", "--today", "2026-03-10"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(stop, sim)
        self.addCleanup(sim.stdout.close)
        fields = {}
        for line in sim.stdout:
            if line.strip() == "ready":
                break
            key, _, value = line.strip().partition(" ")
            fields[key] = value
        return fields["pty"].split(" ")[0]

    def window(self, desktop):
        def probe():
            ids = desktop.x("xdotool", "search", "--onlyvisible", "--name", "^VeltConnect$").split()
            return ids[0] if ids else None
        return until("the window", probe, STARTUP)

    def shot(self, desktop, wid, name=None):
        path = os.path.join(SHOTS, f"window_{name}.png") if name else os.path.join(self.dir, "shot.png")
        desktop.x("import", "-window", wid, path)
        try:
            with Image.open(path) as img:
                img.load()
                return img.copy()
        except OSError:
            return None

    def check(self, folders, expected, german=False):
        """folders: the desktop's folder setting for downloads (None: no settings file);
        expected: where the file must land, relative to the home folder."""
        desktop = Desktop(1920, 1200, 0, XPEER)
        self.addCleanup(desktop.close)
        home = desktop.env["HOME"]
        self.dir = tempfile.mkdtemp(prefix="velt-download-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        if folders is not None:
            os.makedirs(os.path.join(home, ".config"), exist_ok=True)
            with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
                f.write(f'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="{folders}"\n')
        bindir = os.path.join(self.dir, "bin")
        os.mkdir(bindir)
        with open(os.path.join(bindir, "xdg-open"), "w") as f:
            f.write(STANDIN)
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        record = os.path.join(self.dir, "xdg-open.txt")
        env = dict(desktop.env, PATH=bindir + ":" + desktop.env["PATH"], VELT_XDG_RECORD=record,
                   VELTCONNECT_SERIAL_PORTS=self.startsim(self.dir))
        before = set(os.listdir(home))

        program = Program(PROGRAM, env)
        self.addCleanup(program.close)
        port = program.port()
        wid = self.window(desktop)
        program.waitlog(rf"bwin \d{{4}} loaded http://localhost:{port}/\r\n")
        sessions = r"new websession \S+ for 127\.0\.0\.1 localhost"
        program.waitlog(sessions)
        if german:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/lang_de.png", timeout=30) as reply:
                flag = Image.open(io.BytesIO(reply.read()))
            place = until("the German flag", lambda: (lambda s: s and findpicture(s, flag))(self.shot(desktop, wid)), STARTUP)
            desktop.x("xdotool", "mousemove", "--window", wid, str(place[0]), str(place[1]))
            desktop.x("xdotool", "click", "1")
            program.waitlog(rf"bwin \d{{4}} loaded http://localhost:{port}/index.cgi\?language=de\r\n")

        # "Connect by USB" is the page's first control: the keyboard reaches it without a mouse.
        desktop.x("xdotool", "windowactivate", "--sync", wid)
        desktop.x("xdotool", "key", "--clearmodifiers", "Tab")
        desktop.x("xdotool", "key", "--clearmodifiers", "Return")
        folder = os.path.join(home, expected)
        # Both kinds the page hands out: a workbook the view cannot show, and a file sent as an
        # attachment.
        for picture, suffix in (("Save_as_Normal.png", ".xls"), ("Save_CSV_Normal.png", ".csv")):
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/{picture}", timeout=30) as reply:
                button = Image.open(io.BytesIO(reply.read()))
            place = until(f"the memory page with its {picture} button",
                          lambda: (lambda s: s and findpicture(s, button))(self.shot(desktop, wid)), STARTUP)
            pattern = r"bwin \d{4} download saved (\S+" + re.escape(suffix) + r")\r\n"
            # The page drops a click while an answer is still out (one its timer started, say):
            # click again, as a user would, until the download shows.
            for _ in range(8):
                desktop.x("xdotool", "mousemove", "--window", wid, str(place[0]), str(place[1]))
                desktop.x("xdotool", "click", "1")
                # Away again: the button's tooltip would cover the next one.
                desktop.x("xdotool", "mousemove", "--window", wid, "700", "30")
                try:
                    saved = program.waitlog(pattern, 10).group(1)
                    break
                except AssertionError:
                    if program.proc.poll() is not None:
                        raise
            else:
                saved = program.waitlog(pattern, STARTUP).group(1)
            self.assertEqual(os.path.dirname(saved), folder)
            name = os.path.basename(saved)
            self.assertRegex(name, r"^protocol_\w+_\d\d_\d\d_\d{4}_\d{14}" + re.escape(suffix) + "$")
            with open(saved, "rb") as f:
                ours = f.read()
            self.assertGreater(len(ours), 100)

            # Chromium fetches the same file as a download.
            theirs = os.path.join(self.dir, "chromium" + suffix)
            done = subprocess.run(["node", CHROMIUMFETCH, f"http://localhost:{port}/" + urllib.parse.quote(name),
                                   theirs], capture_output=True, text=True, timeout=180)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            with open(theirs, "rb") as f:
                self.assertEqual(f.read(), ours, name)
        self.assertEqual(sorted(set(os.listdir(home)) - before - {".config", ".local", ".cache"}),
                         sorted({expected.split("/")[0]}))

        # The status area names the file (as a second page of this computer sees it), and a
        # notice in the window's corner, in view however far the page is scrolled, names it
        # and offers its folder.
        self.assertIn("Saved as " + saved, statusarea(port))
        until("the notice in the window", lambda: self.notice(desktop, wid), 30).save(
            os.path.join(SHOTS, f"window_download_{'settings' if folders else 'bare'}.png"))
        # "Open folder" and "Close" sit on the notice's last row: 15 px in, 130 and 100 px wide.
        x0, _, _, y1 = self.noticebox(self.shot(desktop, wid))
        desktop.x("xdotool", "mousemove", "--window", wid, str(x0 + 80), str(y1 - 22))
        desktop.x("xdotool", "click", "1")
        opened = until("the folder opened", lambda: os.path.exists(record) and open(record).read(), 30)
        self.assertEqual(opened, folder + "\n")
        desktop.x("xdotool", "mousemove", "--window", wid, str(x0 + 200), str(y1 - 22))
        desktop.x("xdotool", "click", "1")
        until("the notice gone", lambda: (lambda s: s and not self.noticebox(s))(self.shot(desktop, wid)), 30)

    def noticebox(self, shot):
        """Where the notice (its frame of #1a74aa) shows at the window's bottom right: its left,
        top, right and bottom edges in the window, or None."""
        width, height = shot.size
        left, top = width - 620, height - 160
        corner = shot.convert("RGB").crop((left, top, width, height))
        frame = Image.new("1", corner.size)
        frame.putdata([c == (0x1a, 0x74, 0xaa) for c in corner.getdata()])
        box = frame.getbbox()
        return (left + box[0], top + box[1], left + box[2], top + box[3]) if box else None

    def notice(self, desktop, wid):
        """The window's picture once the notice shows."""
        shot = self.shot(desktop, wid)
        return shot if shot and self.noticebox(shot) else None

    def test_without_folder_settings(self):
        # A bare session: the home folder's Downloads, made for it.
        self.check(None, "Downloads")

    def test_with_the_desktops_folder_settings(self):
        # In German, the pages' other language.
        self.check("$HOME/Ablage/Eingang", "Ablage/Eingang", german=True)


if __name__ == "__main__":
    unittest.main()
