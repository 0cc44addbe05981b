"""PDF files written by pdfdoc, read back by qpdf and poppler."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

MAKEFIXTURES = sys.argv.pop(1) if len(sys.argv) > 1 else None
TMP = tempfile.mkdtemp(prefix="velt-pdf-")


def setUpModule():
    subprocess.run([MAKEFIXTURES, TMP], check=True)


def tearDownModule():
    shutil.rmtree(TMP, ignore_errors=True)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def path(name):
    return os.path.join(TMP, name)


class Pdf(unittest.TestCase):
    def test_qpdf_finds_no_errors(self):
        for name in ("protocol.pdf", "landscape.pdf"):
            out = run("qpdf", "--check", path(name))
            self.assertIn("No syntax or stream encoding errors found", out, name)

    def test_every_stream_is_a_whole_zlib_stream(self):
        # zlib.decompress verifies the checksum and refuses a stream cut short.
        for name in ("protocol.pdf", "landscape.pdf"):
            with open(path(name), "rb") as f:
                data = f.read()
            streams = re.findall(rb"/FlateDecode.*?>>\nstream\n(.*?)\nendstream", data, re.S)
            self.assertGreater(len(streams), 1, name)
            for s in streams:
                zlib.decompress(s)

    def test_pages_and_media_box(self):
        for name, pages, size in (("protocol.pdf", 3, "595 x 842"), ("landscape.pdf", 1, "842 x 595")):
            info = run("pdfinfo", path(name))
            self.assertRegex(info, r"Pages:\s+%d\n" % pages, name)
            self.assertRegex(info, r"Page size:\s+%s pts" % size, name)
            self.assertRegex(info, r"PDF version:\s+1\.3", name)

    def test_texts_umlauts_and_page_footers(self):
        text = run("pdftotext", "-enc", "UTF-8", path("protocol.pdf"), "-")
        self.assertIn("Ereignisprotokoll Größe", text)
        self.assertIn("Zeile 1: Flasche gefüllt, Temperatur 4.5 °C, Messwert (roh) \\ 100%", text)
        self.assertIn("Zeile 150:", text)
        self.assertIn("100% rot blau schwarz", text)
        self.assertEqual(re.findall(r"Seite \d/\d", text), ["Seite 1/3", "Seite 2/3", "Seite 3/3"])
        pages = [run("pdftotext", "-f", str(p), "-l", str(p), path("protocol.pdf"), "-") for p in (1, 2, 3)]
        for n, page in enumerate(pages, 1):
            self.assertIn("Seite %d/3" % n, page)
        landscape = run("pdftotext", "-enc", "UTF-8", path("landscape.pdf"), "-")
        self.assertIn("Text neben dem Bild, Wort 39", landscape)
        self.assertIn("Courier fett normal", landscape)

    def test_renders_image_text_and_rules(self):
        from PIL import Image
        run("pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", path("protocol.pdf"), path("page"))
        img = Image.open(path("page-1.png")).convert("RGB")
        self.assertEqual(img.size, (595, 842))
        # the logo (red inside, blue edge) at x=480, y=42, 28.8 x 19.2 points
        r, g, b = img.getpixel((494, 52))
        self.assertTrue(r > 240 and g < 16 and b < 16, (r, g, b))
        # the header rule at y=40 and the footer rule (width 2) at y=798
        self.assertLess(sum(img.getpixel((300, 40))), 200)
        self.assertLess(sum(img.getpixel((300, 798))), 200)
        # some ink where the text lines are, none beyond the right border
        ink = lambda box: sum(1 for p in img.crop(box).getdata() if sum(p) < 384)
        self.assertGreater(ink((50, 80, 300, 400)), 1000)
        self.assertEqual(ink((550, 60, 595, 790)), 0)


if __name__ == "__main__":
    unittest.main()
