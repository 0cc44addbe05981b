"""A real X desktop for the window tests: Xvfb on a free display, the xfwm4 window manager in a
D-Bus session of its own, optionally a top panel that reserves its space; and the program
started on it with its own data folder and log."""
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time


def until(what, probe, timeout):
    """Polls probe() every 50 ms until it returns something true; fails after timeout seconds."""
    end = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def groupalive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def stop(proc, group=False, timeout=10):
    """Ends a process started here, or its whole process group (its helpers, such as the
    services of a D-Bus session, which write their files while they exit)."""
    if proc.poll() is None:
        try:
            if group:
                os.killpg(proc.pid, signal.SIGTERM)
            else:
                proc.terminate()
            proc.wait(timeout)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                if group:
                    os.killpg(proc.pid, signal.SIGKILL)
                else:
                    proc.kill()
            except ProcessLookupError:
                pass
            proc.wait()
    if group:
        try:
            until("the end of the process group", lambda: not groupalive(proc.pid), timeout)
        except AssertionError:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class Desktop:
    def __init__(self, width, height, panel=0, xpeer=None):
        self.dir = tempfile.mkdtemp(prefix="velt-desktop-")
        self.procs = []  # (process, whole process group)
        runtime = os.path.join(self.dir, "run")
        os.mkdir(runtime, 0o700)
        try:
            self._startx(width, height)
            self.env = {
                "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": self.dir,
                "XDG_RUNTIME_DIR": runtime,
                "DISPLAY": self.display,
                "LANG": "C.UTF-8",
                "NO_AT_BRIDGE": "1",
            }
            wmlog = open(os.path.join(self.dir, "wm.log"), "w")
            wm = subprocess.Popen(["dbus-run-session", "--", "xfwm4", "--compositor=off"], env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=wmlog, stderr=subprocess.STDOUT,
                                  start_new_session=True)
            wmlog.close()
            self.procs.append((wm, True))
            until("the window manager", lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                  60)
            if panel:
                p = subprocess.Popen([xpeer, "panel", str(panel)], env=self.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
                self.procs.append((p, False))
                assert p.stdout.readline().strip() == "ready"
                until("the work area below the panel", lambda: self.workarea()[1] == panel, 30)
        except BaseException:
            self.close()
            raise

    def _startx(self, width, height):
        r, w = os.pipe()
        xlog = open(os.path.join(self.dir, "xvfb.log"), "w")
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(w,), stdin=subprocess.DEVNULL,
                                stdout=xlog, stderr=subprocess.STDOUT, start_new_session=True)
        xlog.close()
        os.close(w)
        self.procs.append((xvfb, True))
        number = b""
        end = time.monotonic() + 60
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(r, 16) if ready else b""
            if not chunk:
                os.close(r)
                raise AssertionError("Xvfb did not start: " + open(os.path.join(self.dir, "xvfb.log")).read())
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()

    def x(self, *command):
        """Runs an X client on this desktop; returns its standard output."""
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=60)
        return done.stdout

    def workarea(self):
        m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", self.x("xprop", "-root", "_NET_WORKAREA"))
        return tuple(int(v) for v in m.groups()) if m else (-1, -1, -1, -1)

    def helpers(self):
        """Processes still running with this desktop's HOME: services the D-Bus session started
        in sessions of their own (xfconfd writes its settings while it exits)."""
        mark = b"\0HOME=" + self.dir.encode() + b"\0"
        pids = []
        for name in os.listdir("/proc"):
            if name.isdigit():
                try:
                    with open(f"/proc/{name}/environ", "rb") as f:
                        if mark in b"\0" + f.read():
                            pids.append(int(name))
                except OSError:
                    pass
        return pids

    def endhelpers(self, name=None, timeout=10):
        """Ends the helpers (those named name) and waits until they are gone."""
        def named():
            pids = []
            for pid in self.helpers():
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        command = f.read().split(b"\0")[0].decode(errors="replace")
                except OSError:
                    continue
                if name is None or os.path.basename(command) == name:
                    pids.append(pid)
            return pids
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in named():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            try:
                until(f"the end of {name or 'the helpers'}", lambda: not named(), timeout)
                return
            except AssertionError:
                pass

    def close(self):
        # The window manager first, then the settings service it saves to, then the rest: each
        # ends before the next is told to, so the bus starts no new settings service that
        # would write into the folder after it is removed.
        for name in ("xfwm4", "xfconfd"):
            self.endhelpers(name)
        for proc, group in reversed(self.procs):
            stop(proc, group)
        self.procs = []
        self.endhelpers()
        shutil.rmtree(self.dir, ignore_errors=True)


class Program:
    """The program with a data folder of its own and logging on."""

    def __init__(self, program, env, *args, preexec=None):
        self.data = tempfile.mkdtemp(prefix="velt-program-")
        open(os.path.join(self.data, "logging"), "w").close()
        self.outpath = os.path.join(self.data, "out.txt")
        out = open(self.outpath, "w")
        self.proc = subprocess.Popen([program, "--datadir", self.data, "--port", "0", *args], env=env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                     preexec_fn=preexec)
        out.close()

    def log(self):
        folder = os.path.join(self.data, "log")
        if not os.path.isdir(folder):
            return ""
        text = ""
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace", newline="") as f:
                text += f.read()
        return text

    def waitlog(self, pattern, timeout=60):
        """The first match of pattern in the log, waiting for it; fails early when the program ends."""
        def probe():
            m = re.search(pattern, self.log())
            if not m and self.proc.poll() is not None:
                raise AssertionError(f"program ended ({self.proc.returncode}) before the log showed {pattern!r}:\n"
                                     + self.log()[-3000:] + open(self.outpath).read()[-2000:])
            return m
        return until(f"{pattern!r} in the log", probe, timeout)

    def port(self):
        return int(self.waitlog(r"started webserver at port (\d+)").group(1))

    def crashes(self):
        return [n for n in os.listdir(self.data) if n.startswith("crash_")]

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.data, ignore_errors=True)
