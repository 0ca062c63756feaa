#!/usr/bin/env python3
"""Writes a zip archive for the installer tests, hostile entries included.

Usage: make_zip.py OUT ENTRIES_JSON, where ENTRIES_JSON is a list of
{"name": str, "data": str, "size": int (zero bytes instead of data), "symlink": bool}.
Names are stored exactly as given, so that "..", absolute paths and drive letters
reach the reader unchanged.
"""
import json
import stat
import sys
import zipfile


def main():
    out, entries = sys.argv[1], json.loads(sys.argv[2])
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry["name"])
            info.compress_type = zipfile.ZIP_DEFLATED
            data = entry.get("data", "").encode()
            if "size" in entry:
                data = bytes(entry["size"])
            if entry.get("symlink"):
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
            else:
                info.create_system = 3
                info.external_attr = (stat.S_IFREG | 0o644) << 16
            archive.writestr(info, data)


if __name__ == "__main__":
    main()
