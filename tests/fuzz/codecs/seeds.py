"""Writes seed inputs for the codec fuzzers: zlib streams of several kinds, small PNGs and
encoder inputs (text, runs, noise)."""
import os
import struct
import sys
import zlib

out = sys.argv[1]
os.makedirs(os.path.join(out, "inflate"), exist_ok=True)
os.makedirs(os.path.join(out, "pngload"), exist_ok=True)
os.makedirs(os.path.join(out, "deflate"), exist_ok=True)

text = b"serial stopped.\r\n" + b"Probe bottle 12.05 flow event " * 20
for level in (0, 1, 6, 9):
    for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FIXED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE):
        c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
        data = c.compress(text) + c.flush()
        with open(os.path.join(out, "inflate", "z%d_%d" % (level, strategy)), "wb") as f:
            f.write(data)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, colour, bpp, filt, extra=b""):
    raw = b""
    for y in range(h):
        raw += bytes([filt]) + bytes((x * 31 + y * 7) & 0xFF for x in range(w * bpp))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8 if bpp != 8 else 16, colour, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


plte = chunk(b"PLTE", bytes(range(48))) + chunk(b"tRNS", b"\x10\x20\x30")
for filt in range(5):
    for name, data in (("rgb", png(5, 4, 2, 3, filt)), ("rgba", png(4, 3, 6, 4, filt)),
                       ("pal", png(6, 2, 3, 1, filt, plte)), ("rgba16", png(3, 3, 6, 8, filt))):
        with open(os.path.join(out, "pngload", "%s_%d.png" % (name, filt)), "wb") as f:
            f.write(data)

encoder_seeds = {
    "text": b"\x00" + text,
    "repeated": b"\x07" + text[:200],
    "run": b"\xe0x",
    "noise": b"\x00" + bytes((i * 2654435761 >> 13) & 0xFF for i in range(3000)),
    "empty": b"",
}
for name, data in encoder_seeds.items():
    with open(os.path.join(out, "deflate", name), "wb") as f:
        f.write(data)
