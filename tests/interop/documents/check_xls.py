"""Workbooks written by celltable, read back by xlrd, olefile and LibreOffice."""
import csv
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import olefile
import xlrd

MAKEFIXTURES = sys.argv.pop(1) if len(sys.argv) > 1 else None
TMP = tempfile.mkdtemp(prefix="velt-xls-")


def setUpModule():
    subprocess.run([MAKEFIXTURES, TMP], check=True)


def tearDownModule():
    shutil.rmtree(TMP, ignore_errors=True)


def sheet(name):
    return xlrd.open_workbook(os.path.join(TMP, name)).sheet_by_index(0)


T, N, D, E = xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE, xlrd.XL_CELL_EMPTY


class Xlrd(unittest.TestCase):
    def test_every_cell_type_and_value(self):
        s = sheet("types.xls")
        self.assertEqual(s.name, "Sheet1")
        self.assertEqual((s.nrows, s.ncols), (4, 6))
        expect = {
            (0, 0): (T, "Datum"), (0, 3): (T, "Größe äöü"),
            (1, 0): (D, 43101.0), (1, 1): (D, (6 * 60 + 30) / 1440), (1, 2): (N, 21.5), (1, 3): (N, -17.0),
            (2, 0): (D, 61.0), (2, 1): (D, (18 * 3600 + 36) / 86400), (2, 2): (N, -0.05),
            (2, 3): (N, 1000000000.0), (3, 5): (T, "Datum"), (3, 0): (E, ""),
        }
        for (r, c), (ctype, value) in expect.items():
            cell = s.cell(r, c)
            self.assertEqual(cell.ctype, ctype, (r, c))
            self.assertAlmostEqual(cell.value, value, places=12, msg=(r, c)) if ctype != T else \
                self.assertEqual(cell.value, value)

    def test_log_day_of_5000_rows(self):
        s = sheet("big.xls")
        self.assertEqual((s.nrows, s.ncols), (5001, 4))
        for r in (1, 2, 1234, 4999, 5000):
            self.assertEqual(s.cell(r, 0).ctype, D)
            self.assertEqual(s.cell(r, 0).value, 46374.0)
            self.assertAlmostEqual(s.cell(r, 1).value, ((r // 3600) % 24 * 3600 + (r // 60) % 60 * 60 + r % 60) / 86400)
            text = "Probe %d" % r + (" entnommen, Flasche voll" if r % 2 else " Fühler ä")
            self.assertEqual(s.cell(r, 2).value, text)
            self.assertAlmostEqual(s.cell(r, 3).value, (r * 7 - 3000) / 100)

    def test_empty_table(self):
        s = sheet("empty.xls")
        self.assertEqual(s.nrows, 0)


class Olefile(unittest.TestCase):
    def test_three_streams_and_properties(self):
        for name in ("types.xls", "big.xls"):
            with olefile.OleFileIO(os.path.join(TMP, name)) as ole:
                self.assertEqual(sorted(ole.listdir()),
                                 [["\x05DocumentSummaryInformation"], ["\x05SummaryInformation"], ["Workbook"]])
                meta = ole.get_metadata()
                # The program made it, just now (the fixtures are written by this run).
                self.assertEqual(meta.author, b"VeltConnect")
                self.assertEqual(meta.last_saved_by, b"VeltConnect")
                self.assertRegex(meta.creating_application, rb"^VeltConnect \d+\.\d+\.\d+$")
                for made in (meta.create_time, meta.last_saved_time):
                    self.assertLess(abs((made - datetime.datetime.utcnow()).total_seconds()), 3600, made)
                self.assertEqual(meta.codepage, 1252)
                self.assertGreaterEqual(ole.get_size("Workbook"), 4096)


class CompoundFile(unittest.TestCase):
    def test_extended_difat_container(self):
        with olefile.OleFileIO(os.path.join(TMP, "difat.cfb")) as ole:
            self.assertGreater(ole.num_fat_sectors, 109)
            self.assertEqual(sorted(ole.listdir()), [["Big"], ["Small"]])
            big = ole.openstream("Big").read()
            self.assertEqual(len(big), 9 << 20)
            for i in (0, 1, 4095, 4096, 5_000_000, (9 << 20) - 1):
                self.assertEqual(big[i], (i * 7 + i // 4096) & 0xFF, i)
            self.assertEqual(ole.openstream("Small").read(), b"x" * 100 + bytes(4096 - 100))


@unittest.skipUnless(shutil.which("soffice"), "LibreOffice missing")
class LibreOffice(unittest.TestCase):
    def test_converts_to_csv_with_same_values(self):
        out = os.path.join(TMP, "lo")
        env = dict(os.environ, HOME=os.path.join(TMP, "lohome"))
        # one start of LibreOffice for both workbooks; UTF-8, comma, raw values
        subprocess.run(["soffice", "--headless", "--norestore", "--convert-to", 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false',
                        "--outdir", out, os.path.join(TMP, "types.xls"), os.path.join(TMP, "big.xls")],
                       check=True, env=env, timeout=240, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(out, "types.csv"), encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0][:4], ["Datum", "Zeit", "Wert", "Größe äöü"])
        self.assertEqual(rows[1][2:4], ["21.5", "-17"])
        self.assertEqual(rows[2][2:4], ["-0.05", "1000000000"])
        self.assertEqual(rows[3][5], "Datum")
        with open(os.path.join(out, "big.csv"), encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows), 5001)
        self.assertEqual(rows[5000][2:4], ["Probe 5000 Fühler ä", "320"])
        self.assertEqual(rows[4999][2:4], ["Probe 4999 entnommen, Flasche voll", "319.93"])


if __name__ == "__main__":
    unittest.main()
