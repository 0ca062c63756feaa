#!/usr/bin/env python3
"""Renders resources/icons/velquora.svg into the icon files the package ships.

    tools/make_icons.py [icons-dir]

Writes 32x32.png, 64x64.png, 128x128.png, 128x128@2x.png (256 px), icon.ico,
icon.icns and 32x32.rgba (the raw default window icon: 32 x 32 pixels, 8-bit
R, G, B, A each, not premultiplied, rows top to bottom). Needs rsvg-convert
(Debian package librsvg2-bin); the containers are written here around PNGs.
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib


def render(svg, size):
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        subprocess.run(
            ["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png", "-o", f.name, svg],
            check=True,
        )
        with open(f.name, "rb") as g:
            return g.read()


def ico(pngs):
    """ICO with one PNG-compressed image per size (read by Windows Vista and later)."""
    head = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(head) + 16 * len(pngs)
    entries, data = b"", b""
    for size, png in pngs:
        dim = 0 if size >= 256 else size  # 0 stands for 256 in the directory
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return head + entries + data


def icns(pngs):
    """ICNS whose elements are PNGs, keyed by the type codes for their sizes."""
    body = b""
    for code, png in pngs:
        body += code + struct.pack(">I", 8 + len(png)) + png
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def png_to_rgba(png):
    """Decodes an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, ihdr = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos : pos + 8])
        chunk = png[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("expected 8-bit RGBA without interlacing")
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        out += line
        prev = line
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    icons = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "icons")
    svg = os.path.join(icons, "velquora.svg")
    png = {size: render(svg, size) for size in (16, 32, 48, 64, 128, 256, 512, 1024)}

    files = {
        "32x32.png": png[32],
        "64x64.png": png[64],
        "128x128.png": png[128],
        "128x128@2x.png": png[256],
        "icon.ico": ico([(s, png[s]) for s in (16, 32, 48, 64, 128, 256)]),
        "icon.icns": icns(
            [
                (b"icp4", png[16]),
                (b"icp5", png[32]),
                (b"icp6", png[64]),
                (b"ic07", png[128]),
                (b"ic08", png[256]),
                (b"ic09", png[512]),
                (b"ic10", png[1024]),
            ]
        ),
        "32x32.rgba": png_to_rgba(png[32]),
    }
    assert len(files["32x32.rgba"]) == 32 * 32 * 4
    for name, data in files.items():
        with open(os.path.join(icons, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
