#!/usr/bin/env python3
"""Writes a zip archive for the installer tests, hostile and damaged ones included.

Usage: make_zip.py OUT SPEC_JSON. SPEC_JSON is a list of entries, or an object
{"entries": [...], "prefix": str (bytes put before the archive), "zip64": bool
(zip64 records everywhere they can be)}. An entry is
  {"name": str, "data": str, "size": int (zero bytes instead of data),
   "symlink": bool, "method": "stored" | "bzip2" (else deflated),
   "raw_name": hex (the name's bytes as stored, without the UTF-8 flag),
   "unicode_path": str (an Info-ZIP Unicode path field for the raw name)}
and, to damage only what the central directory says of it:
  {"central_crc": int, "central_size": int, "central_compressed_size": int,
   "central_name": str, "central_encrypted": bool}.
Names are stored exactly as given, so that "..", absolute paths and drive letters
reach the reader unchanged.
"""
import io
import json
import stat
import struct
import sys
import zipfile
import zlib

METHODS = {"stored": zipfile.ZIP_STORED, "bzip2": zipfile.ZIP_BZIP2}


class RawNameInfo(zipfile.ZipInfo):
    """An entry whose name is stored as the given bytes, without the UTF-8 flag."""

    def __init__(self, name, raw):
        super().__init__(name)
        self.raw = raw

    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits


def entry_info(entry):
    if "raw_name" in entry:
        info = RawNameInfo(entry["name"], bytes.fromhex(entry["raw_name"]))
    else:
        info = zipfile.ZipInfo(entry["name"])
    info.compress_type = METHODS.get(entry.get("method"), zipfile.ZIP_DEFLATED)
    info.create_system = 3
    kind = stat.S_IFLNK | 0o777 if entry.get("symlink") else stat.S_IFREG | 0o644
    info.external_attr = kind << 16
    if "unicode_path" in entry:
        field = b"\x01" + struct.pack("<L", zlib.crc32(info.raw)) + entry["unicode_path"].encode()
        info.extra = struct.pack("<HH", 0x7075, len(field)) + field
    return info


def damage_central(info, entry):
    # The local header is written already; the central directory is written from
    # the info at close.
    if "central_crc" in entry:
        info.CRC = entry["central_crc"]
    if "central_size" in entry:
        info.file_size = entry["central_size"]
    if "central_compressed_size" in entry:
        info.compress_size = entry["central_compressed_size"]
    if "central_name" in entry:
        info.filename = entry["central_name"]
    if entry.get("central_encrypted"):
        info.flag_bits |= 1


def main():
    out, spec = sys.argv[1], json.loads(sys.argv[2])
    if isinstance(spec, list):
        spec = {"entries": spec}
    zip64 = bool(spec.get("zip64"))
    if zip64:
        # Every size, offset and count then counts as too large for the classic fields.
        zipfile.ZIP64_LIMIT = 0
        zipfile.ZIP_FILECOUNT_LIMIT = 0
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for entry in spec["entries"]:
            info = entry_info(entry)
            data = bytes(entry["size"]) if "size" in entry else entry.get("data", "").encode()
            with archive.open(info, "w", force_zip64=zip64) as file:
                file.write(data)
            damage_central(info, entry)
    data = bytearray(buffer.getvalue())
    if zip64:
        # The classic end record then sends readers to the zip64 one for all of it.
        struct.pack_into("<HHLL", data, len(data) - 22 + 8, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    with open(out, "wb") as file:
        file.write(spec.get("prefix", "").encode() + data)


if __name__ == "__main__":
    main()
