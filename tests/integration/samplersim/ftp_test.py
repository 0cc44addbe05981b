"""The simulator's FTP server, read with a plain FTP client (ftplib): LOG files match the
event memory read over the console, and stored configuration files reach the device."""
import base64
import ftplib
import io
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SIM = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("SAMPLERSIM", "samplersim")


class Sim:
    def __init__(self, *args):
        self.dir = tempfile.mkdtemp(prefix="samplersim-ftp-test-")
        self.proc = subprocess.Popen(
            [SIM, "--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--ftp-root", self.dir + "/root",
             "--today", "2026-03-15", "--days", "20", *args],
            stdout=subprocess.PIPE, text=True)
        self.info = {}
        for line in self.proc.stdout:
            words = line.split()
            if words == ["ready"]:
                break
            self.info[words[0]] = words[1:]
        self.tcp_port = int(self.info["tcp"][1])
        self.ftp_port = int(self.info["ftp"][1])
        self.user, self.password = self.info["user"]

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def ftp(self):
        f = ftplib.FTP()
        f.connect("127.0.0.1", self.ftp_port, timeout=10)
        f.login(self.user, self.password)
        return f

    def console(self):
        s = socket.create_connection(("127.0.0.1", self.tcp_port), timeout=5)
        s.sendall(("\r\nlogin %s %s\r\ntelnet\r\n" % (self.user, self.password)).encode())
        self.expect(s, b" Monitor aktiv ")
        return s

    @staticmethod
    def expect(s, text, buf=b""):
        deadline = time.time() + 5
        while text not in buf and time.time() < deadline:
            buf += s.recv(65536)
        return buf

    def read_blocks(self, s, sel, address, length):
        """Reads with 480-byte Base64 blocks, checking each checksum."""
        out = b""
        for a in range(address, address + length, 480):
            s.sendall(("rdbin %d %d 480 %d\r\n" % (sel, a, (sel + a + 480) % 256)).encode())
            line = self.expect(s, b" %d>\r\n" % a).split(b"\r\n")
            line = [l for l in line if l.startswith(b"<bindata 480 %d>" % a)][0]
            payload = base64.b64decode(line[line.index(b">") + 1:line.index(b"</bindata")])
            checksum = int(line.split(b"</bindata ")[1].split()[0].rstrip(b">"))
            assert sum(payload) % 256 == checksum
            out += payload
        return out


class FtpTest(unittest.TestCase):
    def setUp(self):
        self.sim = Sim()

    def tearDown(self):
        self.sim.close()

    def test_log_files_hold_the_events_of_the_memory(self):
        f = self.sim.ftp()
        listing = []
        f.retrlines("LIST LOG", listing.append)
        names = sorted(l.split()[-1] for l in listing)
        self.assertEqual(len(names), 20)
        self.assertEqual(names[0], "log_20260224.csv")
        self.assertEqual(names[-1], "log_20260315.csv")
        for l in listing:  # ls style: the size is the fourth field before the name
            self.assertTrue(l.split()[-5].isdigit(), l)
        lines = []
        for name in names:
            buf = io.BytesIO()
            f.retrbinary("RETR LOG/" + name, buf.write)
            text = buf.getvalue().decode()
            self.assertTrue(text.endswith("\r\n"))
            for line in text.splitlines():
                self.assertTrue(line.startswith("log[") and "]" in line, line)
                self.assertEqual(line.count(";"), 6, line)
                lines.append(line.split(";", 1)[1])
        f.quit()
        # The valid records of both log areas are exactly the lines of the files (the
        # history is short enough that the memory still holds all of it).
        s = self.sim.console()
        memory = self.sim.read_blocks(s, 4, 65536, 49152)[:49152] + self.sim.read_blocks(s, 4, 114688, 32768)
        seen = 0
        for i in range(0, len(memory), 16):
            r = memory[i:i + 16]
            if r[0] in (0, 255) or sum(r[:15]) % 256 != r[15] or not 1 <= r[2] <= 12:
                continue
            p = lambda k: r[k] | r[k + 1] << 8
            text = "%02d.%02d.%04d;%02d:%02d:%02d;%d;%d;%d;%d" % (
                r[1], r[2], p(3), r[5], r[6], r[7], r[0], p(9), p(11), p(13))
            self.assertIn(text, lines)
            seen += 1
        s.close()
        self.assertEqual(seen, len(lines))

    def test_stored_configuration_files_reach_the_device(self):
        f = self.sim.ftp()
        buf = io.BytesIO()
        f.retrbinary("RETR ip_config.cfg", buf.write)
        self.assertEqual(buf.getvalue().decode().splitlines()[4], "DHCP: ein")
        cfg = ("IP-Adresse: 010.001.002.003\r\nSubnetmaske: 255.255.000.000\r\n"
               "Standardgateway: 010.001.000.001\r\nDNS-Server: 010.001.000.002\r\nDHCP: aus\r\n")
        f.storbinary("STOR ip_config.cfg", io.BytesIO(cfg.encode()))
        mail = ("mail_serv: smtp.example.net\r\nmail_user: lab\r\nmail_pass: %s\r\nmail_to: a@b.c\r\n"
                "mail_cc: \r\nmail_from: d@e.f\r\nmail_subj: Alarm\r\nmail_msg: eins\r\n"
                % base64.b64encode(b"pa ss").decode())
        f.storbinary("STOR mail_cfg.cfg", io.BytesIO(mail.encode()))
        f.quit()
        s = self.sim.console()
        deadline = time.time() + 5
        while True:  # the device reads the file once the transfer has ended
            regs = self.sim.read_blocks(s, 3, 0, 960)
            lease = [regs[2 * r] for r in range(320, 324)]
            if lease == [0, 0, 0, 0] or time.time() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(lease, [0, 0, 0, 0], "DHCP off: no address obtained")
        cfg = cfg.replace("DHCP: aus", "DHCP: ein")
        f = self.sim.ftp()
        f.storbinary("STOR ip_config.cfg", io.BytesIO(cfg.encode()))
        f.quit()
        deadline = time.time() + 5
        while time.time() < deadline:
            regs = self.sim.read_blocks(s, 3, 0, 960)
            lease = [regs[2 * r] for r in range(320, 324)]
            if lease != [0, 0, 0, 0]:
                break
            time.sleep(0.1)
        s.close()
        self.assertNotEqual(lease, [0, 0, 0, 0])

    def test_ftp_account_follows_the_console_account(self):
        s = socket.create_connection(("127.0.0.1", self.sim.tcp_port), timeout=5)
        s.sendall(("\r\nlogin %s %s\r\n \r\n" % (self.sim.user, self.sim.password)).encode())
        self.sim.expect(s, b"Kaplog")
        s.sendall(b"user user chemist\r\nuser pass Ph7.0\r\n")
        self.sim.expect(s, b"Passwort gespeichert")
        s.close()
        deadline = time.time() + 10
        while True:
            try:
                f = ftplib.FTP()
                f.connect("127.0.0.1", self.sim.ftp_port, timeout=5)
                f.login("chemist", "Ph7.0")
                break
            except (ftplib.error_perm, OSError, EOFError):
                if time.time() > deadline:
                    raise
                time.sleep(0.2)
        self.assertIn("LOG", f.nlst())
        f.quit()
        with self.assertRaises(ftplib.error_perm):
            g = self.sim.ftp()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
