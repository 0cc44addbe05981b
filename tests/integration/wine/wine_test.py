"""veltconnect.exe under Wine against samplersim of the Linux build. WINEPREFIX names the Wine
prefix of the run (scripts/test-windows makes one); the test maps the simulated sampler's
pseudo-terminal to COM5 in it, as a USB sampler's virtual port would be.

The InstallerTest takes the installer in place of the program, the SimulatorTest samplersim.exe.

usage: wine_test.py WINE VELTCONNECT.EXE|SETUP.EXE|SAMPLERSIM.EXE HOSTBUILD [unittest arguments]"""
import filecmp
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.request

WINE, PROGRAM, HOSTBUILD = sys.argv[1:4]
del sys.argv[1:4]
SIM = os.path.join(HOSTBUILD, "tools", "samplersim", "samplersim")
LINUXPROGRAM = os.path.join(HOSTBUILD, "src", "app", "veltconnect")
COMPORT = "COM5"
# The device's clock stands still, so two reads of it give the same bytes.
SIMCLOCK = ["--today", "2026-11-30", "--clock", "2026-12-01 09:30:00"]
READTIMEOUT = "120"


def winpath(path):
    """A Linux path as the Windows program sees it through Wine's drive Z:."""
    return "Z:" + os.path.abspath(path)


def tree(folder):
    """Every file below a folder, by its path relative to it."""
    out = []
    for root, _, files in os.walk(folder):
        for f in files:
            out.append(os.path.relpath(os.path.join(root, f), folder))
    return sorted(out)


class FolderCompare:
    def assertsamefolders(self, windows, linux, linuxonly):
        # Both read the same device: every file holds the same bytes, but the time of the read
        # itself and the key file that only the Linux build keeps (Windows seals with DPAPI).
        wfiles = tree(windows)
        lfiles = [f for f in tree(linux) if f not in linuxonly]
        self.assertEqual(wfiles, lfiles)
        differ = [f for f in wfiles
                  if os.path.basename(f) != "lastupdated"
                  and not filecmp.cmp(os.path.join(windows, f), os.path.join(linux, f), shallow=False)]
        self.assertEqual(differ, [])
        self.assertIn("regs", [os.path.basename(f) for f in wfiles])


class WineTest(FolderCompare, unittest.TestCase):
    def setUp(self):
        self.assertIn("WINEPREFIX", os.environ, "scripts/test-windows sets WINEPREFIX")
        self.dir = tempfile.mkdtemp(prefix="velt-wine-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = dict(os.environ, WINEDEBUG="-all")
        self.sim = subprocess.Popen([SIM, "--demo", *SIMCLOCK], stdout=subprocess.PIPE, text=True,
                                    cwd=self.dir)
        self.addCleanup(self.stopsim)
        self.endpoints = {}
        for line in self.sim.stdout:
            fields = line.split()
            if fields == ["ready"]:
                break
            if fields:
                self.endpoints[fields[0]] = fields[1:]
        self.assertIn("tcp", self.endpoints, "samplersim did not start")

    def stopsim(self):
        self.sim.terminate()
        self.sim.wait(30)

    def windows(self, *args, env=None):
        return subprocess.run([WINE, PROGRAM, *args], env={**self.env, **(env or {})}, capture_output=True,
                              text=True, errors="replace", timeout=int(READTIMEOUT) + 60)

    def mapcomport(self):
        # Wine's mount manager makes dosdevices/com5 from its Ports key when its server starts.
        pty = self.endpoints["pty"][0]
        subprocess.run([WINE, "reg", "add", r"HKLM\Software\Wine\Ports", "/v", COMPORT, "/d", pty, "/f"],
                       env=self.env, check=True, capture_output=True)
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True)

    def test_usb_read_through_a_com_port_matches_the_linux_read(self):
        self.mapcomport()
        wdata, ldata = os.path.join(self.dir, "windows"), os.path.join(self.dir, "linux")
        r = self.windows("read", "usb", "--datadir", winpath(wdata), "--timeout", READTIMEOUT)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Connected to " + COMPORT, r.stdout + r.stderr)
        l = subprocess.run([LINUXPROGRAM, "read", "usb", "--datadir", ldata, "--timeout", READTIMEOUT],
                           env=dict(os.environ, VELTCONNECT_SERIAL_PORTS=self.endpoints["pty"][0]),
                           capture_output=True, text=True, timeout=int(READTIMEOUT) + 60)
        self.assertEqual(l.returncode, 0, l.stdout + l.stderr)
        self.assertsamefolders(wdata, ldata, {"connections.key"})

    def test_tcp_read_with_ftp_synchronisation(self):
        host, port = self.endpoints["tcp"][:2]
        user, password = self.endpoints["user"][:2]
        ftpport = self.endpoints["ftp"][1]
        folders = {}
        for side in ("windows", "linux"):
            data = os.path.join(self.dir, side)
            os.mkdir(data)
            with open(os.path.join(data, "settings.xml"), "w", newline="") as f:
                f.write('<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n'
                        f"  <ftpport>{ftpport}</ftpport>\r\n</settings>\r\n")
            folders[side] = data
        args = ["read", "tcp", f"{host}:{port}", user, "--timeout", READTIMEOUT]
        r = self.windows(*args, "--datadir", winpath(folders["windows"]), env={"VELTCONNECT_PASSWORD": password})
        out = r.stdout + r.stderr
        self.assertEqual(r.returncode, 0, out)
        self.assertIn("FTP connection ok", out)
        self.assertIn("FTP finished", out)
        l = subprocess.run([LINUXPROGRAM, *args, "--datadir", folders["linux"]],
                           env=dict(os.environ, VELTCONNECT_PASSWORD=password), capture_output=True, text=True,
                           timeout=int(READTIMEOUT) + 60)
        self.assertEqual(l.returncode, 0, l.stdout + l.stderr)
        # tcplog.txt records the traffic with its times; the device folders are compared.
        serial = next(f for f in os.listdir(folders["windows"]) if f.startswith("dev_"))
        self.assertsamefolders(os.path.join(folders["windows"], serial), os.path.join(folders["linux"], serial),
                               set())


class SimulatorTest(FolderCompare, unittest.TestCase):
    """samplersim.exe under Wine: a read of its TCP console stores what a read of the Linux
    samplersim with the same seed and clock stores; the USB console and FTP are refused."""

    def setUp(self):
        self.assertIn("WINEPREFIX", os.environ, "scripts/test-windows sets WINEPREFIX")
        self.dir = tempfile.mkdtemp(prefix="velt-wine-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = dict(os.environ, WINEDEBUG="-all")

    def start(self, command):
        sim = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, env=self.env, cwd=self.dir)
        self.addCleanup(sim.stdout.close)
        self.addCleanup(sim.wait, 30)
        self.addCleanup(sim.terminate)
        endpoints = {}
        for line in sim.stdout:
            fields = line.split()
            if fields == ["ready"]:
                return endpoints
            if fields:
                endpoints[fields[0]] = fields[1:]
        self.fail(f"{command[0]} did not start")

    def test_a_read_of_the_tcp_console_stores_what_the_linux_simulator_gives(self):
        # Neither simulator has an FTP server here: the reads' FTP port is bound and never
        # listens, so the FTP step fails at once after the device's data are stored.
        noftp = socket.socket()
        self.addCleanup(noftp.close)
        noftp.bind(("127.0.0.1", 0))
        args = ["--tcp", "127.0.0.1:0", "--seed", "7", *SIMCLOCK]
        folders = {}
        for side, command in (("windows", [WINE, PROGRAM]), ("linux", [SIM])):
            endpoints = self.start(command + args)
            data = folders[side] = os.path.join(self.dir, side)
            os.mkdir(data)
            with open(os.path.join(data, "settings.xml"), "w", newline="") as f:
                f.write('<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n'
                        f"  <ftpport>{noftp.getsockname()[1]}</ftpport>\r\n</settings>\r\n")
            host, port = endpoints["tcp"][:2]
            user, password = endpoints["user"][:2]
            r = subprocess.run([LINUXPROGRAM, "read", "tcp", f"{host}:{port}", user, "--datadir", data,
                                "--timeout", READTIMEOUT], env=dict(os.environ, VELTCONNECT_PASSWORD=password),
                               capture_output=True, text=True, timeout=int(READTIMEOUT) + 60)
            out = r.stdout + r.stderr
            self.assertIn("Data read.", out)
            self.assertEqual((r.returncode, r.stderr.strip()), (1, "veltconnect read: the FTP synchronisation failed"),
                             out)
        serial = next(f for f in os.listdir(folders["windows"]) if f.startswith("dev_"))
        self.assertsamefolders(os.path.join(folders["windows"], serial), os.path.join(folders["linux"], serial),
                               set())

    def test_the_usb_console_and_ftp_are_refused(self):
        link = os.path.join(self.dir, "ttyACM0")
        for args, channel in ((["--pty", link], "the USB console (--pty)"),
                              (["--ftp", "127.0.0.1:0"], "the FTP server (--ftp)")):
            r = subprocess.run([WINE, PROGRAM, "--tcp", "127.0.0.1:0", *args], env=self.env, capture_output=True,
                               text=True, errors="replace", timeout=120)
            self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
            self.assertIn(channel + " is not available in the Windows build", r.stderr)
            self.assertEqual(r.stdout, "")
        self.assertFalse(os.path.lexists(link))


class InstallerTest(unittest.TestCase):
    """Silent install, a start of the installed program, its home page, silent uninstall."""

    def setUp(self):
        self.assertIn("WINEPREFIX", os.environ, "scripts/test-windows sets WINEPREFIX")
        self.env = dict(os.environ, WINEDEBUG="-all")
        self.drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        self.installdir = os.path.join(self.drive, "Program Files", "VeltConnect")
        self.menu = os.path.join(self.drive, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                                 "VeltConnect")

    def wine(self, *args, check=True):
        r = subprocess.run([WINE, *args], env=self.env, capture_output=True, text=True, errors="replace",
                           timeout=180)
        # The installer and the uninstaller hand over to copies of themselves: wait for all.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=180)
        if check:
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r

    def uninstallkey(self):
        return self.wine("reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VeltConnect",
                         "/reg:64", check=False).returncode == 0

    def homepage(self):
        program = subprocess.Popen([WINE, os.path.join(self.installdir, "veltconnect.exe"), "--no-window", "--port",
                                    "0"], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   errors="replace")
        try:
            seen = ""
            for line in program.stdout:
                seen += line
                m = re.search(r"home page: (http:\S+)", line)
                if m:
                    with urllib.request.urlopen(m.group(1), timeout=60) as reply:
                        self.assertEqual(reply.status, 200)
                        self.assertIn("<html", reply.read().decode("utf-8", "replace").lower())
                    return
            self.fail("the installed program did not serve its pages: " + seen)
        finally:
            program.terminate()
            program.wait(60)
            program.stdout.close()
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=180)

    def test_install_start_and_uninstall(self):
        self.wine(PROGRAM, "/S")
        self.assertTrue(os.path.isfile(os.path.join(self.installdir, "veltconnect.exe")))
        self.assertTrue(os.path.isfile(os.path.join(self.installdir, "uninstall.exe")))
        self.assertTrue(os.path.isfile(os.path.join(self.menu, "VeltConnect.lnk")))
        self.assertTrue(self.uninstallkey())

        self.homepage()
        datafolders = glob.glob(os.path.join(self.drive, "users", "*", "AppData", "Roaming", "veltconnect"))
        self.assertEqual(len(datafolders), 1, "the program keeps its data in the user's AppData")

        self.wine(os.path.join(self.installdir, "uninstall.exe"), "/S")
        self.assertFalse(os.path.exists(self.installdir), os.listdir(self.installdir) if os.path.isdir(
            self.installdir) else "")
        self.assertFalse(os.path.exists(self.menu))
        self.assertFalse(self.uninstallkey())
        self.assertTrue(os.path.isdir(datafolders[0]), "the user's data folder stays")


if __name__ == "__main__":
    unittest.main()
