#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: make_seeds.py OUT_DIR SHARED_DIR.

Each target gets OUT_DIR/<target>/ with one file per seed, taken from the cases the
tests use and from the public URL test data. Fields of targets that read several
inputs are separated by a zero byte, as the targets cut them.
"""
import hashlib
import io
import json
import os
import subprocess
import sys
import tempfile
import zipfile


def url_seeds(shared):
    seeds = ["https://velquora.example/app?x=1#top", "http://[::1]:8080/a/../b", "file:///C:/x",
             "velquora://open/item?id=5", "https://xn--nxasmq6b.example/", "ipc://localhost/greet"]
    data = os.path.join(shared, "testdata", "wpt", "urltestdata.json")
    if os.path.exists(data):
        with open(data, encoding="utf-8") as f:
            for case in json.load(f):
                if isinstance(case, dict) and isinstance(case.get("input"), str):
                    # With a base: the base is parsed first, the input resolved against it.
                    base = case.get("base")
                    seeds.append(base + "\0" + case["input"] if isinstance(base, str) else case["input"])
    return seeds


def minisign_seeds():
    seeds = []
    with tempfile.TemporaryDirectory() as tmp:
        pub, sec = os.path.join(tmp, "key.pub"), os.path.join(tmp, "key.sec")
        package = os.path.join(tmp, "package.msi")
        with open(package, "wb") as f:
            f.write(b"package bytes\n" * 8)
        subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", sec], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for legacy in (False, True):
            args = ["minisign", "-S", "-s", sec, "-m", package, "-t", "release"] + (["-l"] if legacy else [])
            subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(package + ".minisig", "rb") as f:
                signature = f.read()
            with open(pub, "rb") as f:
                key = f.read()
            with open(package, "rb") as f:
                seeds.append(signature + b"\0" + key + b"\0" + f.read())
    return seeds


def zip_seeds():
    def archive(entries, method=zipfile.ZIP_DEFLATED):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", compression=method) as z:
            for name, data in entries:
                z.writestr(zipfile.ZipInfo(name), data)
        return out.getvalue()
    # The tests' own writer, for the zip64 records, bytes before the archive and
    # old name encodings.
    def special(spec):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "seed.zip")
            writer = os.path.join(os.path.dirname(__file__), "..", "tests", "update", "make_zip.py")
            subprocess.run([sys.executable, writer, out, json.dumps(spec)], check=True)
            with open(out, "rb") as f:
                return f.read()
    return [archive([("velquora.msi", b"MSI" * 50)]),
            archive([("dir/", b""), ("dir/a.txt", b"a")], zipfile.ZIP_STORED),
            archive([("../escape.txt", b"x")]),
            archive([("/abs.txt", b"x"), ("C:evil", b"y")]),
            archive([("bomb.bin", bytes(1 << 16))]),
            special({"zip64": True, "prefix": "PK00",
                     "entries": [{"name": "a/", "data": ""}, {"name": "a/setup.exe", "data": "MZ" * 20}]}),
            special([{"name": "1", "raw_name": "8161", "data": "x"},
                     {"name": "2", "raw_name": "e1", "unicode_path": "Straße", "data": "y", "method": "stored"}])]


def manifest_seeds():
    entry = {"url": "https://updates.velquora.example/v1.2.0/velquora.msi", "signature": "c2ln"}
    return [json.dumps(m) for m in [
        {"version": "v1.2.0", "notes": "n", "pub_date": "2026-12-01T10:00:00Z",
         "platforms": {"windows-x86_64": entry, "linux-x86_64": entry}},
        dict({"version": "1.2.0-rc.1+build.5", "pub_date": "2026-12-01T10:00:00.5+01:00"}, **entry),
        {"name": "vv2.0.0", "platforms": {}},
    ]]


# The invoke key of the bridge target (bridge_fuzz.cpp), so that seeds reach commands.
BRIDGE_KEY = "0123456789abcdefghij"


def bridge_seeds():
    origin = "https://localhost:8443"
    headers = "\n".join(["Content-Type: application/json", "Shell-Invoke-Key: " + BRIDGE_KEY,
                          "Origin: " + origin, "Shell-Callback: 1", "Shell-Error: 2"])
    scheme = [("POST", "ipc://localhost/echo", headers, '{"a":[1,2,3]}'),
              ("POST", "ipc://localhost/plugin%3Aevent%7Clisten", headers,
               '{"event":"x","target":{"kind":"Any"},"handler":5}'),
              ("POST", "ipc://localhost/plugin%3Aevent%7Cemit", headers, '{"event":"x","payload":{"k":1}}'),
              ("POST", "ipc://localhost/echo", headers.replace("application/json", "application/octet-stream"),
               "raw\u0001bytes"),
              ("OPTIONS", "ipc://localhost/echo", "", ""),
              ("GET", "shell://localhost/index.html", "Origin: " + origin, "")]
    message = json.dumps({"cmd": "echo", "callback": 1, "error": 2, "payload": {"x": "__CHANNEL__:3"},
                          "options": {"headers": {"A": "b"}}, "__SHELL_INVOKE_KEY__": BRIDGE_KEY})
    out = [b"\0" + "\0".join(parts).encode() for parts in scheme]
    out.append(b"\1" + "\0".join([origin, origin + "/", message]).encode())
    out.append(b"\3" + "\0".join(["null", "about:blank", message]).encode())
    return out


def seeds(shared):
    return {
        "url": url_seeds(shared),
        "semver": ["1.0.9", "v1.2.0", "1.2.3-alpha.1+build.7\x001.2.3-alpha.10", "0.0.0-0\x000.0.0",
                   "1.0.0-rc.1\x001.0.0"],
        "rfc3339": ["2020-06-22T19:25:57.123+02:00", "1985-04-12t23:20:50.52z", "1990-12-31T23:59:60Z",
                    "1996-12-19T16:39:57-08:00", "2026-12-16T18:00:00-00:00"],
        "encodings": ["aGVsbG8=", "HelloWorld", "%41%zz%", "", "Zm9vYmFy"],
        "glob": ["*.velquora.example\0app.velquora.example", "http://localhost:*/**\0http://localhost:8080/a/b",
                 "[!a-c]?\0dx", "a[\0a[", "\\*\0*"],
        "release_manifest": manifest_seeds(),
        "minisign": minisign_seeds(),
        "zip": zip_seeds(),
        "bridge": bridge_seeds(),
        "channel_string": ["__CHANNEL__:5", "__CHANNEL__:+4294967295", "__CHANNEL__:4294967296", "__CHANNEL__:"],
        "events": ["shell://resize\x00{\"kind\":\"Window\",\"label\":\"main\"}\x00+42",
                   "deep-link://new-url\x00{\"kind\":\"Any\"}\x004294967295",
                   "caf\u00e9_2\x00{\"kind\":\"AnyLabel\",\"label\":\"x\"}\x004294967296",
                   "bad name!\x00{\"kind\":\"WebviewWindow\",\"label\":\"\"}\x00-1",
                   "\x00{\"kind\":\"App\",\"label\":\"ignored\"}\x00007"],
        "launch": ["/home/user|/usr/bin/velquora|velquora://open?x=1",
                   "C:\\Users\\Zo\u00eb|C:\\Program Files\\Velquora\\velquora.exe|--flag\0ignored",
                   "/usr/bin/velquora\0velquora://open/a", '["velquora://a","https://b.example/"]'],
    }


def main():
    out, shared = sys.argv[1], sys.argv[2]
    for target, items in seeds(shared).items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for item in items:
            data = item if isinstance(item, bytes) else item.encode("utf-8", "surrogatepass")
            with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
