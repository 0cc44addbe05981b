"""`veltconnect export` on a history read from the simulated sampler (fixed seed, days and
date), checked with real readers. Expected counts come from reading the day files here."""
import csv
import datetime
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM, SIM = sys.argv.pop(1), sys.argv.pop(1)
TMP = tempfile.mkdtemp(prefix="velt-export-")
DATA = os.path.join(TMP, "data")
SERIAL = "SK4-20417"  # as the device has it
NAMED = "SK4_20417"   # as the program names the device (its folder, its reports): letters and digits, else _
NAME = "Klärwerk öüß é <N|2>"  # the device holds it one byte a character: "\xe4" for "ä"
DAY = "2026-03-09"
FIRST, LAST = datetime.date(2026, 3, 6), datetime.date(2026, 3, 10)


def setUpModule():
    tty = os.path.join(TMP, "tty")
    sim = subprocess.Popen([SIM, "--no-tcp", "--pty", tty, "--seed", "7", "--days", "5", "--today", "2026-03-10",
                            "--name", NAME], stdout=subprocess.PIPE, text=True)
    try:
        for line in sim.stdout:
            if line.strip() == "ready":
                break
        env = dict(os.environ, VELTCONNECT_SERIAL_PORTS=tty)
        subprocess.run([PROGRAM, "read", "usb", "--datadir", DATA], env=env, check=True, capture_output=True,
                       timeout=300)
    finally:
        sim.terminate()
        sim.wait()


def tearDownModule():
    shutil.rmtree(TMP, ignore_errors=True)


def export(*args, cwd=None):
    return subprocess.run([PROGRAM, "export", *args, "--datadir", DATA], capture_output=True, text=True,
                          cwd=cwd or TMP, timeout=300)


def written(*args):
    r = export(*args)
    assert r.returncode == 0, r.stderr
    paths = r.stdout.split()
    assert len(paths) == 1, r.stdout
    return os.path.join(TMP, paths[0])


def readbytes(path):
    with open(path, "rb") as f:
        return f.read()


def rows(path, delimiter=";"):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f, delimiter=delimiter))


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


# ---- an independent reading of the device folder ----

def folder():
    return os.path.join(DATA, "dev_" + NAMED)


def register(n):
    with open(os.path.join(folder(), "regs"), "rb") as f:
        f.seek(2 * n)
        return struct.unpack("<H", f.read(2))[0]


def events(day):
    """(code, h, m, s, p1, p2, p3) of a day file, 11 bytes a record."""
    path = os.path.join(folder(), "log_%04d%02d%02d" % (day.year, day.month, day.day))
    if not os.path.exists(path):
        return []
    data = readbytes(path)
    out = []
    for i in range(0, len(data) - 10, 11):
        r = data[i:i + 11]
        out.append((r[0], r[1], r[2], r[3]) + struct.unpack("<HHH", r[5:11]))
    return out


def shown(e, mask):
    code, p1 = e[0], e[4]
    program = {2, 3, 4, 5, 9, 10, 21, 22, 27, 35, 36, 38, 39} | ({33} if register(295) & 2 else set())
    return bool((mask & 1 and code in program) or (mask & 2 and code == 2) or
                (mask & 4 and ((code == 1 and p1 != 0) or code == 30)) or (mask & 8 and code in (6, 23)))


def signed(v):
    return v - 65536 if v > 32767 else v


def temperatures(day, code, index):
    """The values of one sensor: from the first non-zero value on."""
    values, started = [], False
    for e in events(day):
        if e[0] == code and (started or e[index] != 0):
            started = True
            values.append(signed(e[index]))
    return values


def hundredths(v):
    return "%s%d.%02d" % ("-" if v < 0 else "", abs(v) // 100, abs(v) % 100)


def day09():
    return datetime.date(2026, 3, 9)


class LogProtocol(unittest.TestCase):
    def test_pdf_passes_qpdf_and_lists_the_days_events_in_order(self):
        pdf = written(SERIAL, "log", DAY, "--lang", "de", "-o", "log.pdf")
        self.assertIn("No syntax or stream encoding errors found", run("qpdf", "--check", pdf))
        text = run("pdftotext", "-enc", "UTF-8", "-layout", pdf, "-")
        expected = [e for e in events(day09()) if shown(e, 15)]
        self.assertGreater(len(expected), 10)
        times = re.findall(r"^(\d\d:\d\d:\d\d) ", text, re.M)
        self.assertEqual(times, ["%02d:%02d:%02d" % e[1:4] for e in expected])
        self.assertIn("Ende des Protokolls. (%d Datensätze)" % len(expected), text)
        self.assertIn("Logspeicher Gerät %s \"%s\" vom 09.03.2026," % (NAMED, NAME), text)
        info = run("pdfinfo", pdf)
        self.assertRegex(info, r"Title:\s+Logspeicher SK4.20417 09\.03\.2026\n")
        self.assertRegex(info, r"Producer:\s+VeltConnect \d")
        pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
        self.assertEqual(re.findall(r"Seite (\d+)/(\d+)", text), [(str(p), str(pages)) for p in range(1, pages + 1)])
        # Each program start carries its settings block.
        starts = sum(1 for e in expected if e[0] == 2)
        self.assertEqual(text.count("Startart:"), starts)

    def test_filters_and_sort_order(self):
        for names, mask in (("program", 1), ("startparams", 2), ("errors", 4), ("system", 8),
                            ("errors,system", 12), ("program,startparams,errors,system", 15)):
            count = sum(1 for e in events(day09()) if shown(e, mask))
            r = export(SERIAL, "log", DAY, "--format", "csv", "--filter", names, "-o", "f.csv")
            self.assertEqual(r.returncode, 0 if count else 1, (names, r.stderr))
            if count:
                self.assertEqual(len(rows(os.path.join(TMP, "f.csv"))) - 2, count, names)
        newest = written(SERIAL, "log", DAY, "--format", "csv", "--sort", "newest", "--comma", "-o", "n.csv")
        times = [r[1] for r in rows(newest, ",")[2:]]
        self.assertEqual(times, sorted(times, reverse=True))

    def test_spreadsheet_cells_and_types(self):
        import xlrd
        xls = written(SERIAL, "log", DAY, "--format", "xls", "-o", "log.xls")
        book = xlrd.open_workbook(xls)
        sheet = book.sheet_by_index(0)
        expected = [e for e in events(day09()) if shown(e, 15)]
        self.assertEqual(sheet.nrows, 2 + len(expected))
        self.assertEqual(sheet.cell_value(0, 0), "Log data device %s '%s' of 09.03.2026" % (NAMED, NAME))
        self.assertEqual(sheet.row_values(1), ["Date", "Time", "Description"])
        for row, e in enumerate(expected, 2):
            self.assertEqual(sheet.cell_type(row, 0), xlrd.XL_CELL_DATE)
            self.assertEqual(xlrd.xldate_as_tuple(sheet.cell_value(row, 0), book.datemode)[:3], (2026, 3, 9))
            self.assertEqual(sheet.cell_type(row, 1), xlrd.XL_CELL_DATE)
            self.assertEqual(xlrd.xldate_as_tuple(sheet.cell_value(row, 1), book.datemode)[3:], e[1:4])
            self.assertEqual(sheet.cell_type(row, 2), xlrd.XL_CELL_TEXT)
            self.assertNotIn("|", sheet.cell_value(row, 2))

    def test_libreoffice_converts_the_workbook(self):
        xls = written(SERIAL, "temperature", DAY, "--format", "xls", "-o", "temp.xls")
        out = os.path.join(TMP, "lo")
        profile = "file://" + os.path.join(TMP, "lo-profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                        "--outdir", out, xls], check=True, capture_output=True, timeout=240)
        converted = rows(os.path.join(out, "temp.csv"), ",")
        inside = temperatures(day09(), 20, 4)
        self.assertGreaterEqual(len(converted), 2 + len(inside))
        self.assertEqual(converted[1][:3], ["Date", "Time", "Inside"])

    def test_csv_separators(self):
        comma = written(SERIAL, "log", DAY, "--format", "csv", "--comma", "-o", "c.csv")
        semi = written(SERIAL, "log", DAY, "--format", "csv", "--semicolon", "-o", "s.csv")
        a = rows(comma, ",")
        b = rows(semi, ";")
        self.assertEqual(a, b)
        self.assertEqual(len(a), 2 + sum(1 for e in events(day09()) if shown(e, 15)))


class DayProtocols(unittest.TestCase):
    def test_temperature_statistics(self):
        pdf = written(SERIAL, "temperature", DAY, "--lang", "de", "-o", "t.pdf")
        text = run("pdftotext", "-enc", "UTF-8", "-layout", pdf, "-")
        inside = temperatures(day09(), 20, 4)
        self.assertTrue(inside)
        block = text[text.index("Innen:\n"):]
        self.assertRegex(block, r"min:\s+%s°C" % re.escape(hundredths(min(inside))))
        self.assertRegex(block, r"max:\s+%s°C" % re.escape(hundredths(max(inside))))
        # The diagram renders: a page image with coloured pixels right of the table.
        from PIL import Image
        run("pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", pdf, os.path.join(TMP, "t"))
        img = Image.open(os.path.join(TMP, "t-1.png")).convert("RGB")
        colours = {img.getpixel((x, y)) for x in range(260, 580, 2) for y in range(60, 250, 2)}
        self.assertTrue(any(r < 100 and g < 100 and b > 100 for r, g, b in colours), "no blue label ink")

    def test_every_kind_and_format_reads_back(self):
        for kind in ("log", "bottles", "temperature", "flow", "voltage"):
            date = DAY if kind != "bottles" else "current"
            for fmt in ("pdf", "xls", "csv", "html"):
                path = written(SERIAL, kind, date, "--format", fmt, "-o", "%s.%s" % (kind, fmt))
                data = readbytes(path)
                if fmt == "pdf":
                    self.assertIn("No syntax or stream encoding errors", run("qpdf", "--check", path))
                elif fmt == "html":
                    html = data.decode("utf-8")
                    self.assertIn("Klärwerk&#160;öüß&#160;é&#160;&lt;N|2&gt;", html)  # the device's name stays text
                    self.assertNotIn("<N|", html)
                    self.assertNotIn("|Keine", html)
                    self.assertRegex(html, r"<title>[^<]*%s \d{4}-\d\d-\d\d</title>" % NAMED)  # English by default

    def test_voltage_record_count(self):
        volts = [e for e in events(day09()) if e[0] == 24]
        text = run("pdftotext", "-layout", written(SERIAL, "voltage", DAY, "-o", "v.pdf"), "-")
        started = [e for i, e in enumerate(volts) if any(v[5] for v in volts[:i + 1])]
        self.assertIn("(%d records)" % len(started), text)


class DeviceTexts(unittest.TestCase):
    """The device sends its name one byte a character; every export holds it, and the event
    texts, as the same UTF-8 text."""

    def test_the_folder_keeps_the_devices_bytes_and_the_name_in_utf8(self):
        with open(os.path.join(folder(), "regs"), "rb") as f:
            f.seek(2 * 4140)
            self.assertEqual(f.read(20), NAME.encode("latin-1"))
        self.assertEqual(readbytes(os.path.join(folder(), "devname.txt")).decode("utf-8"), NAME)

    def test_name_and_event_texts_read_the_same_in_every_format(self):
        import html as htmlmodule
        import xlrd
        csvrows = rows(written(SERIAL, "log", DAY, "--lang", "de", "--format", "csv", "-o", "de.csv"))
        texts = [r[2] for r in csvrows[2:]]
        self.assertTrue(any(ord(c) > 127 for t in texts for c in t), "no event text beyond ASCII")
        title = "Logdaten Gerät %s '%s' vom 09.03.2026" % (NAMED, NAME)
        self.assertEqual(csvrows[0][0], title)

        sheet = xlrd.open_workbook(written(SERIAL, "log", DAY, "--lang", "de", "--format", "xls", "-o", "de.xls")).sheet_by_index(0)
        self.assertEqual(sheet.cell_value(0, 0), title)
        self.assertEqual([sheet.cell_value(r, 2) for r in range(2, sheet.nrows)], texts)

        page = readbytes(written(SERIAL, "log", DAY, "--lang", "de", "--format", "html", "-o", "de.html")).decode("utf-8")
        plain = htmlmodule.unescape(page).replace("\xa0", " ")
        self.assertIn('Gerät %s "%s"' % (NAMED, NAME), plain)

        pdf = run("pdftotext", "-enc", "UTF-8", written(SERIAL, "log", DAY, "--lang", "de", "-o", "de.pdf"), "-")
        self.assertIn('Gerät %s "%s"' % (NAMED, NAME), pdf)
        flat = " ".join(pdf.split())
        for t in texts:
            self.assertIn(" ".join(t.split()), flat)
            self.assertIn(" ".join(t.split()), " ".join(plain.split()))


class DataCsv(unittest.TestCase):
    """The log as data: one row per event with its value and unit, read back with csv."""

    def table(self, *extra):
        r = export(SERIAL, "log", DAY, "--format", "data-csv", *extra)  # under its own name
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout.strip(), r"^logdata_SK4_20417_09_03_2026_\d{14}\.csv$")
        return rows(os.path.join(TMP, r.stdout.strip()), "," if "--comma" in extra else ";")

    def test_one_row_per_event_with_numbers_and_units(self):
        table = self.table()
        self.assertEqual(table[0], ["Date", "Time", "Code", "Value", "Unit", "Text", "Value 2", "Unit 2"])
        day = events(day09())
        self.assertEqual(len(table) - 1, len(day))
        self.assertTrue(all(len(r) == 8 for r in table))
        self.assertEqual([int(r[2]) for r in table[1:]], [e[0] for e in day])
        self.assertEqual([r[1] for r in table[1:]], ["%02d:%02d:%02d" % e[1:4] for e in day])
        for r in table[1:]:
            self.assertEqual(r[0], "09.03.2026")
            for value in (r[3], r[6]):
                if value:
                    float(value)  # a number, point before the decimals
        inside = [float(r[3]) for r in table[1:] if r[2] == "20"]
        self.assertEqual(inside, [v / 100 for v in temperatures(day09(), 20, 4)][-len(inside):])
        self.assertEqual({r[4] for r in table[1:] if r[2] == "36"}, {"m³/h"})
        self.assertEqual({(r[4], r[7]) for r in table[1:] if r[2] == "24"}, {("°C", "V")})
        self.assertEqual(self.table("--comma"), table)

    def test_a_lab_can_sum_the_sample_volumes(self):
        table = self.table()
        volumes = sum(e[5] for e in events(day09()) if e[0] in (10, 27))
        self.assertTrue(register(295) & 2, "the simulated device measures volumes")
        self.assertEqual(sum(int(r[3]) for r in table[1:] if r[2] in ("10", "27")), volumes)
        self.assertEqual([r[4] for r in table[1:] if r[2] == "35"], ["ml"])

    def test_the_sites_flows_agree(self):
        # The hourly flow from the analog input, the input current at each sampling and the
        # flow the device noted then describe one inflow.
        table = self.table()
        hourly = [float(r[3]) for r in table[1:] if r[2] == "28"]
        full = register(8013) | register(8014) << 16
        samplings = [(r[1], float(r[3])) for r in table[1:] if r[2] == "36"]
        currents = {r[1]: float(r[3]) for r in table[1:] if r[2] == "33"}
        self.assertTrue(samplings)
        for time, flow in samplings:
            self.assertAlmostEqual(flow, (currents[time] - 4) * full / 16, delta=0.01)
            self.assertGreater(flow, min(hourly) * 0.8, time)
            self.assertLess(flow, max(hourly) * 1.2, time)

    def test_only_the_log_has_data(self):
        r = export(SERIAL, "temperature", DAY, "--format", "data-csv")
        self.assertEqual(r.returncode, 2)
        self.assertIn("data-csv is a format of the log", r.stderr)
        self.assertIn("data-csv (log only)", export("--help").stdout)


class RangeInOneFile(unittest.TestCase):
    """A range in one file holds what the files of its days hold, in every format."""

    def perday(self, kind, fmt):
        out = os.path.join(TMP, "days-%s-%s" % (kind, fmt))
        r = export(SERIAL, kind, "--from", FIRST.isoformat(), "--to", LAST.isoformat(), "--format", fmt, "-o", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        return sorted(r.stdout.split())  # the names sort by day: DD_MM_YYYY within one month

    def whole(self, kind, fmt, *extra):
        out = os.path.join(TMP, "wholerange")  # a folder: the file keeps the report's name
        os.makedirs(out, exist_ok=True)
        r = export(SERIAL, kind, "--from", FIRST.isoformat(), "--to", LAST.isoformat(), "--one-file", "--format", fmt,
                   *extra, "-o", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(r.stdout.split()), 1, r.stdout)
        return r.stdout.strip()

    @staticmethod
    def datarows(table, first):
        return [row for row in table[first:] if any(row)]

    def test_round_trip_table(self):
        import xlrd
        titles = {"log": "Log data device", "temperature": "Temperature data device", "flow": "Flow device",
                  "voltage": "Supply voltage device"}
        for kind, fmt in [(k, f) for k in ("log", "temperature", "flow", "voltage") for f in ("csv", "xls", "pdf")] + [
                ("log", "data-csv")]:
            with self.subTest(kind=kind, fmt=fmt):
                days = self.perday(kind, fmt)
                path = os.path.join(TMP, self.whole(kind, fmt))
                self.assertIn("_%02d_%02d_%04d_to_%02d_%02d_%04d_" % (FIRST.day, FIRST.month, FIRST.year, LAST.day,
                                                                      LAST.month, LAST.year), path)
                span = "%s to %s" % (FIRST.strftime("%d.%m.%Y"), LAST.strftime("%d.%m.%Y"))
                if fmt in ("csv", "data-csv"):
                    head = 1 if fmt == "data-csv" else 2
                    whole = rows(path)
                    parts = [self.datarows(rows(p), head) for p in days]
                    if fmt == "csv":
                        self.assertEqual(whole[0][0], "%s %s '%s' of %s" % (titles[kind], NAMED, NAME, span))
                    got, want = self.datarows(whole, head), [row for part in parts for row in part]
                    if kind == "flow":  # blocks by kind of value, each over the whole range
                        got, want = sorted(got), sorted(want)
                    self.assertEqual(got, want)
                elif fmt == "xls":
                    sheet = xlrd.open_workbook(path).sheet_by_index(0)
                    self.assertEqual(sheet.cell_value(0, 0), "%s %s '%s' of %s" % (titles[kind], NAMED, NAME, span))
                    count = lambda sh: sum(1 for r in range(2, sh.nrows) if any(sh.row_values(r)))
                    self.assertEqual(count(sheet), sum(count(xlrd.open_workbook(p).sheet_by_index(0)) for p in days))
                else:
                    self.assertIn("No syntax or stream encoding errors", run("qpdf", "--check", path))
                    text = run("pdftotext", "-layout", path, "-")
                    self.assertIn(span, " ".join(text.split()))
                    if kind == "temperature":
                        continue  # a table without a record count
                    counted = lambda t: int(re.search(r"\((\d+) records?\)", t).group(1))
                    self.assertEqual(counted(text), sum(counted(run("pdftotext", "-layout", p, "-")) for p in days))

    def test_html_of_a_range_shows_days_and_its_diagram(self):
        r = export(SERIAL, "temperature", "--from", FIRST.isoformat(), "--to", LAST.isoformat(), "--one-file",
                   "--format", "html", "-o", "range.html")
        self.assertEqual(r.returncode, 0, r.stderr)
        page = readbytes(os.path.join(TMP, "range.html")).decode("utf-8")
        self.assertIn("<img alt=\"diagram\"", page)
        self.assertIn("%02d.%02d. " % (LAST.day, LAST.month), page)  # rows carry their day

    def test_one_file_refusals(self):
        for args, message in (((SERIAL, "bottles", "--from", "2026-03-01", "--to", "2026-03-02", "--one-file"), "--one-file takes"),
                              ((SERIAL, "log", "--from", "2025-01-01", "--to", "2026-03-02", "--one-file"), "at most 366 days"),
                              ((SERIAL, "log", DAY, "--one-file"), "goes with --from")):
            r = export(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(message, r.stderr)


class CommandLine(unittest.TestCase):
    def test_exit_codes(self):
        cases = [
            ((SERIAL, "log", "2026-03-01"), 1, "no log data"),
            (("SK4-99999", "log", DAY), 2, "unknown serial"),
            ((SERIAL, "pressure", DAY), 2, "unknown kind"),
            ((SERIAL, "log", "2026-02-30"), 2, "unknown date"),
            ((SERIAL, "log", "09.03.2026"), 2, "unknown date"),
            ((SERIAL, "log", "current"), 2, "unknown date"),
            ((SERIAL, "log", DAY, "--format", "doc"), 2, "unknown format"),
            ((SERIAL, "log", DAY, "--bogus"), 2, "unknown option"),
            ((SERIAL, "log", "--from", "2026-03-10", "--to", "2026-03-06"), 2, "after"),
        ]
        for args, code, message in cases:
            r = export(*args)
            self.assertEqual(r.returncode, code, (args, r.stderr))
            self.assertIn(message, r.stderr, args)
            self.assertEqual(r.stdout, "", args)
        r = export("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("--from DATE --to DATE", r.stdout)

    def test_every_format_lands_without_o_and_in_a_folder_given_with_a_slash(self):
        for fmt in ("pdf", "xls", "csv", "html"):
            here = tempfile.mkdtemp(dir=TMP)
            r = export(SERIAL, "log", DAY, "--format", fmt, cwd=here)
            self.assertEqual(r.returncode, 0, (fmt, r.stderr))
            name = r.stdout.strip()
            self.assertRegex(name, r"^protocol_%s_09_03_2026_\d{14}\.%s$" % (NAMED, fmt))
            self.assertGreater(os.path.getsize(os.path.join(here, name)), 100, fmt)
            os.mkdir(os.path.join(here, "out"))
            for folder in ("out/", "new/"):  # one there, one made
                r = export(SERIAL, "log", DAY, "--format", fmt, "-o", folder, cwd=here)
                self.assertEqual(r.returncode, 0, (fmt, folder, r.stderr))
                path = os.path.join(here, r.stdout.strip())
                self.assertTrue(os.path.isfile(path), (fmt, folder, r.stdout))
                self.assertEqual(os.path.dirname(os.path.normpath(path)), os.path.join(here, folder.rstrip("/")))

    def test_serial_in_either_spelling_and_as_its_folder_names_it(self):
        self.assertEqual(os.listdir(DATA).count("dev_" + NAMED), 1)
        self.assertNotIn("dev_" + SERIAL, os.listdir(DATA))
        for given in (NAMED, "dev_" + NAMED, "dev_" + SERIAL):
            self.assertTrue(os.path.exists(written(given, "log", DAY, "-o", "folder.pdf")), given)

    def test_a_folder_of_the_older_naming_is_found_and_merged(self):
        # An older version named the folder of a USB read after the serial with its "-".
        data = os.path.join(TMP, "olderdata")
        shutil.copytree(folder(), os.path.join(data, "dev_" + SERIAL))
        r = subprocess.run([PROGRAM, "export", SERIAL, "log", DAY, "--format", "csv", "-o", "older.csv",
                            "--datadir", data], capture_output=True, text=True, cwd=TMP, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(readbytes(os.path.join(TMP, r.stdout.strip())),
                         readbytes(written(SERIAL, "log", DAY, "--format", "csv", "-o", "today.csv")))
        self.assertEqual([n for n in os.listdir(data) if n.startswith("dev_")], ["dev_" + NAMED])

    def test_range_writes_one_file_per_day_with_data(self):
        out = os.path.join(TMP, "range")
        r = export(SERIAL, "log", "--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv", "-o", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        paths = r.stdout.split()
        days = [FIRST + datetime.timedelta(n) for n in range((LAST - FIRST).days + 1)]
        withdata = [d for d in days if any(shown(e, 15) for e in events(d))]
        self.assertEqual(len(paths), len(withdata))
        self.assertEqual(sorted(os.listdir(out)), sorted(os.path.basename(p) for p in paths))
        for p, d in zip(paths, withdata):
            self.assertIn("_%02d_%02d_%04d_" % (d.day, d.month, d.year), p)
        self.assertNotIn("\r", r.stderr)  # no progress line without a terminal

    def test_bottle_sets(self):
        r = export(SERIAL, "bottles", DAY, "--format", "csv", "-o", os.path.join(TMP, "sets"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.split())
        for p in r.stdout.split():
            table = rows(p)
            self.assertGreater(len(table), 2)
            self.assertEqual(table[1][0], "Bottle")
            self.assertTrue(all(int(row[1]) >= int(row[2]) for row in table[2:]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
