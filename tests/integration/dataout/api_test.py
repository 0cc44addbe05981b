"""The data API of the running program (/api/v1/) over real TCP: tokens made and removed by the
command line, remote clients (a socket bound to 127.0.0.2) and rebinding pages refused without
one, per-token rates, event pages walked in both orders, CSV beside JSON, a device name with
quotes, backslashes, control characters and non-ASCII text, and the OpenAPI document checked
by a validator with every answer checked against its schemas.

usage: api_test.py PROGRAM SAMPLERSIM [unittest arguments]"""
import csv
import http.client
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

try:
    from openapi_spec_validator import validate as validatespec
    from openapi_schema_validator import OAS30Validator
except ImportError as e:  # the python3 first on PATH has them; another one may not
    print(f"skipped: {e}")
    sys.exit(77)

PROGRAM, SIM = sys.argv[1], sys.argv[2]
del sys.argv[1:3]

NAME = 'Kläranlage "Nord" \\ a\x01b\tc\nd 日本'
SERIAL = "SK4_20417"


def until(what, probe, timeout=60):
    end = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class Program:
    """The program serving a data folder, without a window, on a free port."""

    def __init__(self, data):
        self.out = os.path.join(data, "..", os.path.basename(data) + "-out.txt")
        with open(self.out, "w") as out:
            self.proc = subprocess.Popen([PROGRAM, "--no-window", "--port", "0", "--datadir", data],
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)

        def port():
            if self.proc.poll() is not None:
                with open(self.out) as f:
                    raise AssertionError("the program ended: " + f.read())
            with open(self.out) as f:
                m = re.search(r"home page: http://127\.0\.0\.1:(\d+)/", f.read())
            return m and int(m.group(1))
        self.port = until("the home page address", port)

    def get(self, path, remote=False, token=None, accept=None, host=None, method="GET"):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60,
                                       source_address=("127.0.0.2", 0) if remote else None)
        headers = {"Host": host or f"127.0.0.1:{self.port}"}
        if token:
            headers["Authorization"] = "Bearer " + token
        if accept:
            headers["Accept"] = accept
        c.request(method, path, headers=headers)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, dict(r.getheaders()), body

    def close(self):
        """Stops the program; it ends cleanly (under a sanitizer: without a report)."""
        self.proc.terminate()
        try:
            code = self.proc.wait(60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the program did not stop")
        if code != 0:
            with open(self.out) as f:
                raise AssertionError(f"the program ended with {code}:\n" + f.read()[-4000:])


def token(data, *args):
    r = subprocess.run([PROGRAM, "token", *args, "--datadir", data], capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout.strip(), r.stderr


class ApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="velt-api-")
        cls.data = os.path.join(cls.dir, "data")
        sim = subprocess.Popen([SIM, "--tcp", "127.0.0.1:0", "--days", "4", "--today", "2026-03-02"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            lines = []
            while "ready" not in lines:
                lines.append(sim.stdout.readline().strip())
            port = next(l.split()[2] for l in lines if l.startswith("tcp "))
            # No FTP server: the read's merge is what counts here, the synchronisation fails.
            subprocess.run([PROGRAM, "read", "tcp", f"127.0.0.1:{port}", "admin", "--datadir", cls.data],
                           env={**os.environ, "VELTCONNECT_PASSWORD": "sampler"}, capture_output=True, timeout=200)
        finally:
            sim.terminate()
            sim.wait(30)
            sim.stdout.close()
        cls.folder = os.path.join(cls.data, "dev_" + SERIAL)
        assert os.path.exists(os.path.join(cls.folder, "regs")), os.listdir(cls.data)
        with open(os.path.join(cls.folder, "devname.txt"), "w", encoding="utf-8") as f:
            f.write(NAME)
        # One collection attempt as the collector records it, of yesterday: the program's collector
        # rotates away records older than its keeping time when it starts.
        os.makedirs(os.path.join(cls.data, "collect"))
        start = (int(time.time()) - 86400) * 1000
        day = time.strftime("%Y%m%d", time.localtime(start // 1000))
        with open(os.path.join(cls.data, "collect", f"attempts_{day}.csv"), "w") as f:
            f.write(f"{start},{start + 5250},SK4_20417,Nord,127.0.0.1:2323,ok,0,,12,40960,-3,1\n")
        cls.program = Program(cls.data)
        status, _, body = cls.program.get("/api/v1/openapi.json")
        assert status == 200, body
        cls.doc = json.loads(body)

    @classmethod
    def tearDownClass(cls):
        cls.program.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def get(self, path, **kw):
        return self.program.get(path, **kw)

    def checked(self, path, schema, status=200, **kw):
        """The JSON answer of path, checked against a schema of the document."""
        got, headers, body = self.get(path, **kw)
        self.assertEqual(got, status, body)
        self.assertEqual(headers["Content-Type"], "application/json")
        answer = json.loads(body.decode("utf-8"))  # strict: valid UTF-8 and valid JSON
        OAS30Validator({"$ref": "#/components/schemas/" + schema, "components": self.doc["components"]}).validate(answer)
        return answer

    def test_openapidocumentisvalidandeveryanswermatchesit(self):
        validatespec(self.doc)
        events = f"/api/v1/devices/{SERIAL}/events"
        cases = [
            ("/api/v1/devices", "devices", 200),
            (events, "events", 200),
            (events + "?order=newest&limit=5&kind=program,errors", "events", 200),
            (events + "?from=2026-03-01&to=2026-03-01T12:00:00", "events", 200),
            (f"/api/v1/devices/SK4-20417/bottles", "bottles", 200),
            (f"/api/v1/devices/{SERIAL}/programstarts", "programstarts", 200),
            ("/api/v1/collections", "collections", 200),
            ("/api/v1/collections?since=0&limit=5", "collections", 200),
            (events + "?limit=0", "error", 400),
            (events + "?limit=x", "error", 400),
            (events + "?from=2026-02-30", "error", 400),
            (events + "?kind=everything", "error", 400),
            (events + "?after=bm90IG91cnM", "error", 400),
            (events + "?order=sideways", "error", 400),
            (events + "?colour=red", "error", 400),
            (events + "?limit=1&limit=2", "error", 400),
            ("/api/v1/devices/SK4_99999/events", "error", 404),
            ("/api/v1/devices/..%2F..%2Fapitokens/events", "error", 404),
            (f"/api/v1/devices/{SERIAL}/regs", "error", 404),
            ("/api/v1/nothing", "error", 404),
        ]
        for path, schema, status in cases:
            with self.subTest(path=path):
                self.checked(path, schema, status)
        self.assertEqual(self.get("/api/v1/devices", method="POST")[0], 405)
        # The whole device text arrives as it is stored, in JSON and in CSV.
        devices = self.checked("/api/v1/devices", "devices")["devices"]
        self.assertEqual([d["serial"] for d in devices], [SERIAL])
        self.assertEqual(devices[0]["name"], NAME)
        rows = list(csv.DictReader(io.StringIO(self.get("/api/v1/devices", accept="text/csv")[2].decode("utf-8"),
                                               newline="")))
        self.assertEqual(rows[0]["name"], NAME)

    def walk(self, order, limit, extra=""):
        path = f"/api/v1/devices/{SERIAL}/events?order={order}&limit={limit}{extra}"
        seen, after, pages = [], "", 0
        while True:
            page = self.checked(path + after, "events")
            pages += 1
            seen += page["events"]
            self.assertLessEqual(len(page["events"]), limit)
            if page["next"] is None:
                return seen, pages
            self.assertEqual(len(page["events"]), limit)
            after = "&after=" + page["next"]

    def test_pagescoverevereventonceinbothorders(self):
        whole = self.checked(f"/api/v1/devices/{SERIAL}/events?limit=10000", "events")
        self.assertIsNone(whole["next"])
        everything = whole["events"]
        self.assertGreater(len(everything), 50)
        key = lambda e: (e["time"], e["seq"], e["code"], e["p1"], e["p2"], e["p3"])
        self.assertEqual(everything, sorted(everything, key=key))
        self.assertEqual(len({key(e) for e in everything}), len(everything))
        for limit in (1, 7, len(everything), len(everything) + 1):
            with self.subTest(limit=limit):
                oldest, pages = self.walk("oldest", limit)
                self.assertEqual(oldest, everything)
                self.assertEqual(pages, max(1, -(-len(everything) // limit)))
                self.assertEqual(self.walk("newest", limit)[0], everything[::-1])
        # Within a range and a kind the walk is the range's and the kind's events.
        ranged = [e for e in everything if "2026-03-01T06:00:00" <= e["time"] <= "2026-03-01T23:59:59"]
        self.assertTrue(ranged)
        self.assertEqual(self.walk("newest", 5, "&from=2026-03-01T06:00:00&to=2026-03-01")[0], ranged[::-1])
        starts = self.walk("oldest", 3, "&kind=startparams")[0]
        self.assertEqual(starts, [e for e in everything if e["code"] == 2])
        # A cursor keeps its order; asked for the other one it is refused.
        first = self.checked(f"/api/v1/devices/{SERIAL}/events?limit=2", "events")
        self.assertEqual(self.checked(f"/api/v1/devices/{SERIAL}/events?limit=2&after={first['next']}",
                                      "events")["events"], everything[2:4])
        self.checked(f"/api/v1/devices/{SERIAL}/events?order=newest&after={first['next']}", "error", 400)

    def test_csvandjsoncarrythesamerows(self):
        for path, name in [(f"/api/v1/devices/{SERIAL}/events?limit=300&order=newest", "events"),
                           (f"/api/v1/devices/{SERIAL}/bottles", "bottles"),
                           (f"/api/v1/devices/{SERIAL}/programstarts", "programstarts"),
                           ("/api/v1/devices", "devices"),
                           ("/api/v1/collections", "collections")]:
            with self.subTest(path=path):
                answer = self.checked(path, name)
                status, headers, body = self.get(path, accept="text/csv")
                self.assertEqual(status, 200)
                self.assertTrue(headers["Content-Type"].startswith("text/csv"))
                rows = list(csv.reader(io.StringIO(body.decode("utf-8"), newline="")))
                props = self.doc["components"]["schemas"][name]["properties"][name]["items"]["properties"]
                self.assertEqual(rows[0], list(props))
                self.assertEqual(len(rows) - 1, len(answer[name]))
                for row, obj in zip(rows[1:], answer[name]):
                    fields = [float(f) if props[c]["type"] == "number" and f else f for f, c in zip(row, props)]
                    self.assertEqual(fields, [self.csvform(obj[c], props[c]["type"]) for c in props])
                self.assertEqual(headers.get("X-Next-Cursor"), answer.get("next"))
                self.assertTrue(answer[name])

    @staticmethod
    def csvform(value, kind):
        """A JSON cell as its CSV field; numbers as floats, and the field read back as one."""
        if value is None:
            return ""
        if kind == "array":
            return " ".join(str(v) for v in value)
        if kind == "boolean":
            return "true" if value else "false"
        if kind == "number":
            return float(value)
        return str(value)

    def test_atokenslife(self):
        devices = "/api/v1/devices"
        self.assertEqual(self.get(devices)[0], 200)  # local: no token needed
        refused = [
            dict(remote=True),
            dict(remote=True, token="vct_" + "0" * 64),
            dict(host="rebound.example"),  # 127.0.0.1, but a page of another site's name
        ]
        for kw in refused:
            with self.subTest(**kw):
                status, headers, body = self.get(devices, **kw)
                self.assertEqual(status, 401, body)
                self.assertIn("Bearer", headers["WWW-Authenticate"])
                self.checked(devices, "error", 401, **kw)

        code, first, err = token(self.data, "add", "dashboard", "--rate", "3")
        self.assertEqual(code, 0, err)
        self.assertRegex(first, r"^vct_[0-9a-f]{64}$")
        code, second, err = token(self.data, "add", "historian")
        self.assertEqual(code, 0, err)
        self.assertEqual(token(self.data, "add", "dashboard")[0], 1)  # the name is taken
        self.assertEqual(token(self.data, "list")[1].splitlines(), ["dashboard 3/min", "historian 600/min"])
        with open(os.path.join(self.data, "apitokens")) as f:
            stored = f.read()
        self.assertNotIn(first[4:], stored)
        self.assertEqual(os.stat(os.path.join(self.data, "apitokens")).st_mode & 0o777, 0o600)
        self.assertEqual(self.get("/apitokens")[0], 404)  # never served as a file

        # The token of three requests a minute: a few answers, then 429 with a wait, while
        # the other token is served.
        statuses = []
        for _ in range(8):
            status, headers, body = self.get(devices, remote=True, token=first)
            statuses.append(status)
            if status == 429:
                self.assertGreaterEqual(int(headers["Retry-After"]), 1)
                break
            self.checked(devices, "devices", remote=True, token=second)
        self.assertEqual(statuses[-1], 429, statuses)
        self.assertTrue(set(statuses[:-1]) == {200} and 1 <= len(statuses) - 1 <= 3, statuses)
        self.assertEqual(self.get(devices, remote=True, token=second)[0], 200)
        self.assertEqual(self.get(devices, host="rebound.example", token=second)[0], 200)

        self.assertEqual(token(self.data, "remove", "historian")[0], 0)
        self.assertEqual(self.get(devices, remote=True, token=second)[0], 401)
        self.assertEqual(token(self.data, "remove", "historian")[0], 1)
        self.assertEqual(token(self.data, "remove", "dashboard")[0], 0)

    def copy(self, name):
        data = os.path.join(self.dir, name)
        shutil.copytree(self.data, data, ignore=shutil.ignore_patterns("log", "tmp"))
        return data, os.path.join(data, "dev_" + SERIAL)

    @staticmethod
    def adddayfile(folder, day, code, hour, p1):
        """A day file of one event, renamed into the folder as a merge does."""
        record = bytes([code, hour, 0, 0, 0]) + p1.to_bytes(2, "little") + bytes(2) + (500).to_bytes(2, "little")
        with open(os.path.join(folder, day + ".tmp1"), "wb") as f:
            f.write(record)
        os.rename(os.path.join(folder, day + ".tmp1"), os.path.join(folder, day))

    def test_awalkgoesonoveramergethataddsevents(self):
        data, folder = self.copy("walking")
        program = Program(data)
        try:
            path = f"/api/v1/devices/{SERIAL}/events?limit=10000"
            before = json.loads(program.get(path)[2])["events"]
            page = json.loads(program.get(path.replace("10000", "7"))[2])
            walked = page["events"]
            # A read files events after the page (a later day) and before it (an earlier day).
            self.adddayfile(folder, "log_20260310", 20, 12, 2150)
            self.adddayfile(folder, "log_20260101", 20, 12, 1000)
            while page["next"]:
                page = json.loads(program.get(path.replace("10000", "7") + "&after=" + page["next"])[2])
                walked += page["events"]
            self.assertEqual(walked[:len(before)], before)
            self.assertEqual([e["time"] for e in walked[len(before):]], ["2026-03-10T12:00:00"])
        finally:
            program.close()

    def test_akeptanswernevershowsafolderasitwasbeforeachange(self):
        data, folder = self.copy("changing")
        program = Program(data)
        try:
            path = f"/api/v1/devices/{SERIAL}/events?order=newest&limit=3"
            first = json.loads(program.get(path)[2])
            # A folder at rest: its answers are kept from now on, and the kept one is the same.
            past = time.time() - 3600
            os.utime(folder, (past, past))
            for _ in range(3):
                self.assertEqual(json.loads(program.get(path)[2]), first)
            # A kept answer is no way past the token check.
            for kw in (dict(remote=True), dict(remote=True, token="vct_" + "1" * 64), dict(host="rebound.example")):
                self.assertEqual(program.get(path, **kw)[0], 401, kw)
            # A merge renames a new day file into the folder: the next answer shows its event.
            self.adddayfile(folder, "log_20260303", 20, 12, 2150)
            now = json.loads(program.get(path)[2])["events"]
            self.assertEqual(now[0]["time"], "2026-03-03T12:00:00")
            self.assertEqual(now[0]["value"], 21.5)
            self.assertEqual(now[1:], first["events"][:2])
        finally:
            program.close()

    def test_asettingmakeslocalclientsshowatokentoo(self):
        data = self.copy("strict")[0]
        with open(os.path.join(data, "settings.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8" ?>\r\n<settings>\r\n'
                    '  <apitokenlocal>1</apitokenlocal>\r\n</settings>\r\n')
        code, made, err = token(data, "add", "local")
        self.assertEqual(code, 0, err)
        program = Program(data)
        try:
            self.assertEqual(program.get("/api/v1/devices")[0], 401)
            self.assertEqual(program.get("/api/v1/devices", token=made)[0], 200)
        finally:
            program.close()


if __name__ == "__main__":
    unittest.main()
