#!/usr/bin/python3
"""A device-like FTP server for the FTP tests: pyftpdlib serving one folder.

Prints "port N" on standard output once it listens, then serves until killed.
Fault switches shape the server's behaviour the way odd devices do:
  --pass530      answer PASS with a 530 line first, then log in normally
  --pasvport0    answer PASV with a port of 0
  --stall NAME   RETR of NAME announces the transfer and then sends nothing
  --welcome TEXT login message (one over 75 characters comes as a multi-line 230 reply)
  --drip NAME    RETR of NAME sends 100 bytes every 100 ms
  --endless NAME RETR of NAME sends bytes without end (a hostile server; may be repeated)
  --endlesslist  LIST sends listing lines without end
  --endless-bytes N  the endless answers end after N bytes after all (for benches of old builds)
"""
import argparse
import logging
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--pass530", action="store_true")
    ap.add_argument("--pasvport0", action="store_true")
    ap.add_argument("--stall", default="")
    ap.add_argument("--welcome", default="Login successful.")
    ap.add_argument("--drip", default="")
    ap.add_argument("--endless", action="append", default=[])
    ap.add_argument("--endlesslist", action="store_true")
    ap.add_argument("--endless-bytes", type=int, default=0)
    args = ap.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT", msg_login=args.welcome)

    class DripProducer:
        def __init__(self, file):
            self.file = file

        def more(self):
            # Blocks the server's loop; the tests have one client at a time.
            time.sleep(0.1)
            data = self.file.read(100)
            if not data:
                self.file.close()
            return data

    class EndlessProducer:
        def __init__(self, chunk):
            self.chunk = chunk
            self.left = args.endless_bytes

        def more(self):
            if args.endless_bytes:
                if self.left <= 0:
                    return b""
                self.left -= len(self.chunk)
            return self.chunk

    listingline = b"-rw-r--r--   1 owner    group        1234 Mar  5 10:20 log_20260305.csv\r\n"

    class Handler(FTPHandler):
        auth_failed_timeout = 0

        def ftp_PASS(self, line):
            if args.pass530:
                self.respond("530 Not logged in yet, please wait.")
            return super().ftp_PASS(line)

        def ftp_PASV(self, line):
            if args.pasvport0:
                self.respond("227 Entering passive mode (127,0,0,1,0,0).")
                return
            return super().ftp_PASV(line)

        def ftp_RETR(self, file):
            if args.stall and file.endswith("/" + args.stall):
                self.respond("125 Data connection already open. Transfer starting.")
                return None
            if any(file.endswith("/" + name) for name in args.endless):
                self.push_dtp_data(EndlessProducer(b"\x55" * 65536), isproducer=True, cmd="RETR")
                return file
            if args.drip and file.endswith("/" + args.drip):
                fd = open(file, "rb")
                self.push_dtp_data(DripProducer(fd), isproducer=True, file=fd, cmd="RETR")
                return file
            return super().ftp_RETR(file)

        def ftp_LIST(self, path):
            if args.endlesslist:
                self.push_dtp_data(EndlessProducer(listingline * 800), isproducer=True, cmd="LIST")
                return path
            return super().ftp_LIST(path)

    Handler.authorizer = authorizer
    # sendfile() would hand the whole file to the kernel at once, past the dripping producer.
    Handler.use_sendfile = not args.drip
    Handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
