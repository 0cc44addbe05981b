"""Minute time stamps of the simulated device checked against Python's calendar: the bottle
registers and bottle-log records name the days they belong to."""
import datetime
import struct
import sys
import unittest

from ftp_test import Sim


class MinuteStampTest(unittest.TestCase):
    def test_fill_starts_fall_on_the_days_of_their_runs(self):
        sim = Sim()
        try:
            s = sim.console()
            regs = sim.read_blocks(s, 3, 0, 20160)
            area = sim.read_blocks(s, 4, 524288, 51360)
            s.close()
        finally:
            sim.close()
        reg = lambda r: regs[2 * r] | regs[2 * r + 1] << 8
        today = datetime.date(2026, 3, 15).toordinal()  # 1 January of year 1 is day 1
        starts = [reg(9530 + 2 * k) | reg(9531 + 2 * k) << 16 for k in range(48)]
        filled = [(k, m) for k, m in enumerate(starts) if m]
        self.assertTrue(filled)
        for k, minutes in filled:
            self.assertEqual(minutes // 1440, today, "bottle %d" % (k + 1))
            self.assertGreater(reg(9751 + 4 * k), 0)
            self.assertGreater(reg(9950 + k), 0)
        blocks = 0
        for b in range(50):
            block = area[1024 * b:1024 * (b + 1)]
            if block[:2] != b"\xfe\xca" or not 1 <= block[5] <= 12:
                continue
            blocks += 1
            day = datetime.date(struct.unpack("<H", block[6:8])[0], block[5], block[4]).toordinal()
            for i in range(block[11]):
                rec = block[16 + 16 * i:32 + 16 * i]
                minutes = struct.unpack("<I", rec[12:16])[0]
                if minutes:
                    self.assertEqual(minutes // 1440, day)
                    self.assertLess(minutes % 1440, block[8] * 60 + block[9])
        self.assertGreaterEqual(blocks, 19)


if __name__ == "__main__":
    sys.path.insert(0, __file__.rsplit("/", 1)[0])
    unittest.main(argv=sys.argv[:1])
