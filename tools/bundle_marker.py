#!/usr/bin/env python3
"""Reads or writes the bundle marker of a Velquora executable, in place.

The program reserves a section of its own (".vqbndl") holding an eight-byte record:
three letters and a zero, then their count as a 32-bit little-endian number; a
plain build carries zeros. The packaging step writes the letters of its package
kind into the copy it packages. The section is found through the section table of
the ELF (64-bit) or PE (PE32+) image, so nothing is relinked and no other byte of
the file changes.

    bundle_marker.py write FILE MSI|DEB|RPM|APP|NSS
    bundle_marker.py read FILE      prints the letters, or nothing for a plain build
"""
import struct
import sys

SECTION = b".vqbndl"
SIZE = 8
KINDS = ("DEB", "RPM", "APP", "MSI", "NSS")


def elf_section(data):
    if data[4] != 2 or data[5] != 1:
        raise ValueError("only 64-bit little-endian ELF files are supported")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def header(i):
        return struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)

    names_offset = header(shstrndx)[4]
    for i in range(shnum):
        name, kind, _, _, offset, size = header(i)[:6]
        end = data.index(b"\0", names_offset + name)
        if data[names_offset + name:end] == SECTION:
            if kind == 8:  # SHT_NOBITS: no bytes in the file to patch
                break
            return offset, size
    raise ValueError("no %s section" % SECTION.decode())


def pe_section(data):
    pe, = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    table = pe + 24 + optional_size
    for i in range(count):
        entry = table + 40 * i
        name = data[entry:entry + 8].rstrip(b"\0")
        virtual_size, _, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
        if name == SECTION:
            return raw_offset, min(virtual_size, raw_size)
    raise ValueError("no %s section" % SECTION.decode())


def find_record(data):
    if data[:4] == b"\x7fELF":
        offset, size = elf_section(data)
    elif data[:2] == b"MZ":
        offset, size = pe_section(data)
    else:
        raise ValueError("neither an ELF nor a PE file")
    if size < SIZE:
        raise ValueError("the %s section is too small" % SECTION.decode())
    return offset


def main(argv):
    if len(argv) < 3 or argv[1] not in ("read", "write") or (argv[1] == "write") != (len(argv) == 4):
        print(__doc__.strip().splitlines()[-2:][0].strip(), file=sys.stderr)
        return 2
    path = argv[2]
    with open(path, "rb") as f:
        data = bytearray(f.read())
    try:
        offset = find_record(data)
    except (ValueError, struct.error, IndexError) as error:
        print("%s: %s" % (path, error), file=sys.stderr)
        return 1
    if argv[1] == "read":
        record = bytes(data[offset:offset + SIZE])
        if record[3] == 0 and struct.unpack_from("<I", record, 4)[0] == 3:
            print(record[:3].decode("ascii", "replace"))
        return 0
    kind = argv[3]
    if kind not in KINDS:
        print("unknown package kind %s (one of %s)" % (kind, ", ".join(KINDS)), file=sys.stderr)
        return 2
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(kind.encode("ascii") + b"\0" + struct.pack("<I", 3))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
