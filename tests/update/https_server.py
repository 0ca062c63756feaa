#!/usr/bin/env python3
"""HTTPS server on loopback for the update and HTTP client tests.

Serves files from a folder, with behaviours chosen by the path's first segment:
  /files/NAME               the file, with Content-Length
  /nolength/NAME            the file without Content-Length, closed at the end
  /chunks/NAME?sizes=A,B,C  the file in pieces of those sizes, a pause between them
  /cut/NAME?after=N         declares the whole length, sends N bytes, then closes
  /drip/NAME?interval=S     one byte every S seconds
  /lying/NAME?declare=N     chunked body with a Content-Length of N beside it
  /status/CODE              that status, empty body
  /redirect?to=PATH         302 to PATH on this server (or to an absolute URL)
  /log                      JSON list of the requests so far: path and headers
It is also an HTTPS proxy: a CONNECT is logged (path "CONNECT host:port") and
tunnelled, so that a test can tell whether a client went through a proxy.
With --plain it speaks plain HTTP instead of HTTPS (no --cert, --key).
Prints its port on the first line of standard output; ends when standard input
closes, so that it never outlives the test that started it.
"""
import http.server
import json
import os
import select
import socket
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import loopback_https  # noqa: E402

LOG = []
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def file_path(self, name):
        path = os.path.realpath(os.path.join(self.root, name))
        if not path.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(path):
            return None
        return path

    def read_file(self, name):
        path = self.file_path(name)
        if path is None:
            return None
        with open(path, "rb") as f:
            return f.read()

    def head(self, status, length=None, extra=()):
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.lstrip("/").split("/", 1)
        kind, name = parts[0], urllib.parse.unquote(parts[1]) if len(parts) > 1 else ""
        if kind != "log":
            with LOG_LOCK:
                LOG.append({"path": self.path, "headers": [[k, v] for k, v in self.headers.items()]})

        if kind == "log":
            with LOG_LOCK:
                body = json.dumps(LOG).encode()
            self.head(200, len(body), [("Content-Type", "application/json")])
            self.wfile.write(body)
            return
        if kind == "status":
            code = int(name)
            self.head(code, None if code == 204 else 0)
            return
        if kind == "redirect":
            self.head(302, 0, [("Location", query["to"][0])])
            return

        if kind == "files":
            # Streamed from the file, so that large packages cost no memory here.
            path = self.file_path(name)
            if path is None:
                self.head(404, 0)
                return
            self.head(200, os.path.getsize(path))
            with open(path, "rb") as f:
                while block := f.read(1 << 20):
                    self.wfile.write(block)
            return
        data = self.read_file(name)
        if data is None:
            self.head(404, 0)
            return
        if kind == "nolength":
            self.close_connection = True
            self.head(200, None, [("Connection", "close")])
            self.wfile.write(data)
        elif kind == "chunks":
            self.head(200, len(data))
            start = 0
            for size in [int(s) for s in query["sizes"][0].split(",")]:
                self.wfile.write(data[start:start + size])
                self.wfile.flush()
                start += size
                # Long enough that a client on a busy machine has read one piece
                # before the next arrives, so each is seen on its own.
                time.sleep(0.5)
        elif kind == "cut":
            self.close_connection = True
            self.head(200, len(data))
            self.wfile.write(data[: int(query["after"][0])])
        elif kind == "drip":
            self.head(200, len(data))
            interval = float(query.get("interval", ["0.2"])[0])
            try:
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(interval)
            except OSError:
                pass
        elif kind == "lying":
            self.head(200, int(query["declare"][0]), [("Transfer-Encoding", "chunked")])
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(data), data))
        else:
            self.head(404, 0)


    def do_CONNECT(self):
        with LOG_LOCK:
            LOG.append({"path": "CONNECT " + self.path, "headers": [[k, v] for k, v in self.headers.items()]})
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)))
        except (OSError, ValueError):
            self.head(502, 0)
            return
        self.close_connection = True
        self.send_response(200, "Connection established")
        self.end_headers()
        client = self.connection
        try:
            while True:
                # Bytes already decrypted wait in the TLS layer, where select cannot see them.
                ready = [client] if client.pending() else select.select([client, upstream], [], [])[0]
                for side in ready:
                    data = side.recv(1 << 16)
                    if not data:
                        return
                    (upstream if side is client else client).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the scenarios


if __name__ == "__main__":
    loopback_https.serve(Handler, Server)
