"""The Debian package as Debian's own tools see it: cpack builds it; dpkg-deb shows its files,
control fields and dependencies; lintian finds no errors or warnings; the desktop entry and the
service unit pass desktop-file-validate and systemd-analyze verify; and the program unpacked
from it starts and serves its home page.

usage: package_test.py CPACK BUILDDIR SOURCEDIR VERSION HAVEWEBVIEW [unittest arguments]"""
import ctypes
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browserhost"))
from desktop import Program  # noqa: E402

CPACK, BUILD, SOURCE, VERSION, WEBVIEW = sys.argv[1:6]
del sys.argv[1:6]
WEBVIEW = WEBVIEW.upper() in ("1", "ON", "TRUE", "YES")

ICONSIZES = (16, 22, 24, 32, 48, 64, 128, 256)
EXPECTED = {
    "usr/bin/veltconnect",
    "usr/lib/veltconnect/veltconnect",
    "usr/lib/systemd/system/veltconnect.service",
    "usr/share/applications/veltconnect.desktop",
    "usr/share/icons/hicolor/scalable/apps/veltconnect.svg",
    "usr/share/man/man1/veltconnect.1.gz",
    "usr/share/doc/veltconnect/copyright",
    "usr/share/doc/veltconnect/changelog.gz",
} | {f"usr/share/icons/hicolor/{s}x{s}/apps/veltconnect.png" for s in ICONSIZES}
# The window program, which alone loads GTK and WebKitGTK.
WINDOWPROGRAM = "usr/lib/veltconnect/veltconnect-window"
if WEBVIEW:
    EXPECTED.add(WINDOWPROGRAM)
PROGRAMS = {"usr/bin/veltconnect", "usr/lib/veltconnect/veltconnect", WINDOWPROGRAM}
OPTIONAL = {"usr/lib/veltconnect/resources.zfile"}
# What `systemd-analyze security` may say of the unit at most: its "OK" band.
MAXEXPOSURE = 3.0
PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN = 65, 1


def run(*command, **kw):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kw)


def runtimepackages():
    """The packages the lists of scripts/packages mark as run-time."""
    names = set()
    for path in glob.glob(os.path.join(SOURCE, "scripts", "packages", "*.txt")):
        for line in open(path):
            if re.search(r"#\s*run-time", line):
                name = line.split("#")[0].strip()
                if name and (WEBVIEW or not re.search("webkit|rsvg", name)):
                    names.add(name)
    return names


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="velt-package-")
        done = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.dir)
        if done.returncode != 0:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise AssertionError("cpack failed:\n" + done.stdout + done.stderr)
        debs = glob.glob(os.path.join(cls.dir, "*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.dir, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_name_and_control_fields(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"veltconnect_{VERSION}_{arch}.deb")
        self.assertEqual(self.field("Package"), "veltconnect")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertRegex(self.field("Maintainer"), r".+ <[^@ ]+@[^@ ]+>")
        self.assertEqual(self.field("Section"), "science")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 3)
        self.assertTrue(all(len(line) <= 80 for line in description), description)

    def test_dependencies(self):
        depends = {re.split(r"[ (]", d.strip())[0] for d in self.field("Depends").split(",")}
        for name in runtimepackages():
            self.assertIn(name, depends)
        # Found from the program's shared libraries.
        for name in ["libc6", "libstdc++6", "libsodium23"] + (["libwebkit2gtk-4.1-0", "libgtk-3-0"] if WEBVIEW else []):
            self.assertIn(name, depends)

    def test_files(self):
        listing = run("dpkg-deb", "-c", self.deb).stdout.splitlines()
        files = {}
        for line in listing:
            parts = line.split(None, 5)
            path = parts[5].split(" -> ")[0].lstrip("./")
            if not parts[0].startswith("d"):
                files[path] = parts[0]
        self.assertEqual(set(files) - OPTIONAL, EXPECTED)
        self.assertEqual(os.readlink(os.path.join(self.root, "usr/bin/veltconnect")), "../lib/veltconnect/veltconnect")
        for path in EXPECTED & PROGRAMS - {"usr/bin/veltconnect"}:
            self.assertEqual(files[path], "-rwxr-xr-x", path)
        for path in EXPECTED - PROGRAMS:
            self.assertEqual(files[path], "-rw-r--r--", path)
        sections = run("readelf", "-S", "-W", os.path.join(self.root, "usr/lib/veltconnect/veltconnect")).stdout
        self.assertIn(".text", sections)
        for debug in (".symtab", ".debug_info"):
            self.assertNotIn(debug, sections)

    def needed(self, path):
        dynamic = run("readelf", "-d", "-W", os.path.join(self.root, path)).stdout
        return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)

    def test_only_the_window_program_links_the_toolkit(self):
        toolkit = re.compile(r"gtk|gdk|webkit|javascriptcore|soup|icu")
        program = self.needed("usr/lib/veltconnect/veltconnect")
        self.assertIn("libsodium.so.23", program)
        self.assertEqual([n for n in program if toolkit.search(n)], [])
        if WEBVIEW:
            window = self.needed(WINDOWPROGRAM)
            self.assertIn("libwebkit2gtk-4.1.so.0", window)
            self.assertIn("libgtk-3.so.0", window)

    def test_icons_and_desktop_entry(self):
        from PIL import Image
        for s in ICONSIZES:
            with Image.open(os.path.join(self.root, f"usr/share/icons/hicolor/{s}x{s}/apps/veltconnect.png")) as img:
                self.assertEqual(img.size, (s, s))
        entry = os.path.join(self.root, "usr/share/applications/veltconnect.desktop")
        done = run("desktop-file-validate", entry)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        text = open(entry).read()
        for line in ("Exec=veltconnect", "Icon=veltconnect", "Name=VeltConnect", "Type=Application"):
            self.assertIn(line + "\n", text)

    def test_man_page_from_the_help_texts(self):
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/veltconnect.1.gz"), "rt") as f:
            page = f.read()
        self.assertRegex(page, r'\.TH VELTCONNECT "1" ".*" "veltconnect ' + re.escape(VERSION) + '"')
        help = run(os.path.join(self.root, "usr/bin/veltconnect"), "--help").stdout
        for option in re.findall(r"^\s+(--[a-z-]+)", help, re.M):
            self.assertIn(option.replace("-", r"\-"), page)

    def test_lintian(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        done = run("lintian", "--fail-on", "error,warning", "--no-tag-display-limit", self.deb)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotRegex(done.stdout, r"(?m)^[EW]: ")

    def test_service_unit(self):
        unit = open(os.path.join(self.root, "usr/lib/systemd/system/veltconnect.service")).read()
        self.assertRegex(unit, r"(?m)^ExecStart=/usr/bin/veltconnect --no-window --datadir /var/lib/veltconnect$")
        self.assertRegex(unit, r"(?m)^DynamicUser=yes$")
        self.assertRegex(unit, r"(?m)^StateDirectory=veltconnect$")
        # The unpacked program stands in for /usr/bin/veltconnect, which is not installed here.
        work = tempfile.mkdtemp(prefix="velt-unit-")
        self.addCleanup(shutil.rmtree, work, True)
        path = os.path.join(work, "veltconnect.service")
        with open(path, "w") as f:
            f.write(unit.replace("/usr/bin/veltconnect", os.path.join(self.root, "usr/bin/veltconnect")))
        done = run("systemd-analyze", "verify", "--man=no", path)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        # Shipped, not enabled: nothing in the package links it into a target.
        scripts = run("dpkg-deb", "-I", self.deb).stdout
        for script in ("postinst", "preinst", "prerm", "postrm"):
            self.assertNotIn(script, scripts)

    def test_service_unit_exposure_is_ok(self):
        unit = os.path.join(self.root, "usr/lib/systemd/system/veltconnect.service")
        done = run("systemd-analyze", "security", "--offline=true", "--no-pager", unit)
        found = re.search(r"Overall exposure level for veltconnect\.service: (\d+\.\d+)", done.stdout + done.stderr)
        if not found and "--offline" in done.stderr:
            self.skipTest("this systemd-analyze cannot analyse a unit offline")
        self.assertTrue(found, done.stdout + done.stderr)
        self.assertLess(float(found.group(1)), MAXEXPOSURE, done.stdout)
        with open(unit) as f:
            text = f.read()
        # USB samplers stay readable: their serial devices belong to this group, and no
        # device filter or private /dev hides them.
        self.assertRegex(text, r"(?m)^SupplementaryGroups=dialout$")
        self.assertNotRegex(text, r"(?m)^(PrivateDevices=yes|DeviceAllow=|DevicePolicy=)")
        self.assertRegex(text, r"(?m)^UMask=0077$")

    def test_service_runs_without_writable_executable_memory(self):
        """The unit's MemoryDenyWriteExecute, as the kernel's own switch for this process and
        its children: the program without a window must serve its pages under it."""
        libc = ctypes.CDLL(None, use_errno=True)

        def refuseexecgain():
            if libc.prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0:
                os._exit(77)

        if os.fork() == 0:  # does this kernel know the switch?
            refuseexecgain()
            os._exit(0)
        if os.waitstatus_to_exitcode(os.wait()[1]) != 0:
            self.skipTest("this kernel cannot refuse writable executable memory")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        program = Program(os.path.join(self.root, "usr/bin/veltconnect"), env, "--no-window", preexec=refuseexecgain)
        self.addCleanup(program.close)
        port = program.port()
        for page in ("/", "/Disconnect.png", "/startseite_en.htm"):
            with urllib.request.urlopen(f"http://127.0.0.1:{port}{page}", timeout=30) as reply:
                self.assertEqual(reply.status, 200, page)
        with open(f"/proc/{program.proc.pid}/maps") as maps:
            self.assertEqual([m for m in maps if re.match(r"\S+ .wx", m)], [])
        program.proc.terminate()
        self.assertEqual(program.proc.wait(30), 0)

    def test_unpacked_program_serves_its_home_page(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        program = Program(os.path.join(self.root, "usr/bin/veltconnect"), env, "--no-window")
        self.addCleanup(program.close)
        port = program.port()
        program.waitlog(r"main 0001 bindir=" + re.escape(os.path.join(self.root, "usr/lib/veltconnect")) + r"\r\n")
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=30) as reply:
            self.assertEqual(reply.status, 200)
            self.assertIn("<html", reply.read().decode("utf-8", "replace").lower())
        program.proc.terminate()
        self.assertEqual(program.proc.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
