#!/usr/bin/python3
"""Renders the program's artwork (resources/art) into the pictures of the embedded file table.

    renderart.py --list ART_DIR          prints the file names it makes, one a line
    renderart.py ART_DIR OUT_DIR         renders them into OUT_DIR

art.txt names each picture: "tile NAME GLYPH STYLE" makes NAME_Normal.png and NAME_Hot.png from a
glyph of icons/ on the button tile STYLE (tile_STYLE.svg); "png NAME SVG W H", "jpg NAME SVG W H"
and "ico NAME SVG SIZES" render a whole drawing. SVG goes through rsvg-convert; JPEG and ICO are
written with PIL from the rendered PNG.
"""
import io
import os
import re
import subprocess
import sys


def readmanifest(artdir):
    rows = []
    with open(os.path.join(artdir, "art.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                rows.append(line)
    return rows


def outputs(rows):
    names = []
    for row in rows:
        if row[0] == "tile":
            names += [row[1] + "_Normal.png", row[1] + "_Hot.png"]
        else:
            names.append(row[1])
    return names


def inner(svgtext):
    """The drawing inside a glyph's <svg> element."""
    m = re.search(r"<svg[^>]*>(.*)</svg>", svgtext, re.S)
    if not m:
        raise SystemExit("renderart: no <svg> element")
    return m.group(1)


def rsvg(svgtext, width, height):
    p = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png"],
                       input=svgtext.encode("utf-8"), stdout=subprocess.PIPE, check=True)
    return p.stdout


def render(artdir, outdir):
    from PIL import Image  # only needed when rendering

    os.makedirs(outdir, exist_ok=True)
    for row in readmanifest(artdir):
        kind, name = row[0], row[1]
        if kind == "tile":
            glyph = inner(open(os.path.join(artdir, "icons", row[2] + ".svg"), encoding="utf-8").read())
            for state in ("Normal", "Hot"):
                tile = open(os.path.join(artdir, "tile_%s_%s.svg" % (row[3], state.lower())), encoding="utf-8").read()
                m = re.search(r'width="(\d+)" height="(\d+)"', tile)
                svg = tile.replace("<!--GLYPH-->", glyph)
                write(os.path.join(outdir, "%s_%s.png" % (name, state)), rsvg(svg, m.group(1), m.group(2)))
            continue
        svg = open(os.path.join(artdir, row[2]), encoding="utf-8").read()
        if kind == "png":
            write(os.path.join(outdir, name), rsvg(svg, row[3], row[4]))
        elif kind == "jpg":
            img = Image.open(io.BytesIO(rsvg(svg, row[3], row[4]))).convert("RGBA")
            flat = Image.new("RGB", img.size, (255, 255, 255))
            flat.paste(img, mask=img.split()[3])
            buf = io.BytesIO()
            flat.save(buf, "JPEG", quality=92, optimize=True)
            write(os.path.join(outdir, name), buf.getvalue())
        elif kind == "ico":
            sizes = [int(s) for s in row[3].split(",")]
            big = max(sizes)
            img = Image.open(io.BytesIO(rsvg(svg, big, big))).convert("RGBA")
            buf = io.BytesIO()
            img.save(buf, "ICO", sizes=[(s, s) for s in sizes])
            write(os.path.join(outdir, name), buf.getvalue())
        else:
            raise SystemExit("renderart: unknown kind %s" % kind)


def write(path, data):
    # Only rewrite what changed, so the embedded table is not rebuilt without need.
    if os.path.exists(path) and open(path, "rb").read() == data:
        return
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--list":
        print("\n".join(outputs(readmanifest(sys.argv[2]))))
    elif len(sys.argv) == 3:
        render(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
