#!/usr/bin/env python3
"""A tunnelling HTTP proxy on loopback for the HTTP client tests.

Answers CONNECT host:port by opening that connection and relaying bytes both ways;
anything else gets 405. Each request line is appended to the --log file. Prints its
port on the first line of standard output; ends when standard input closes.
"""
import argparse
import os
import socket
import socketserver
import sys
import threading


class Handler(socketserver.BaseRequestHandler):
    log = None

    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            data = self.request.recv(4096)
            if not data:
                return
            head += data
        line, _, rest = head.partition(b"\r\n")
        with open(self.log, "ab") as f:
            f.write(line + b"\n")
        parts = line.split()
        if len(parts) != 3 or parts[0] != b"CONNECT":
            self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        host, _, port = parts[1].decode().rpartition(":")
        try:
            upstream = socket.create_connection((host.strip("[]"), int(port)))
        except OSError:
            self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        early = rest.partition(b"\r\n\r\n")[2]
        if early:
            upstream.sendall(early)

        def pump(source, sink):
            try:
                while data := source.recv(65536):
                    sink.sendall(data)
            except OSError:
                pass
            for s in (source, sink):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        back = threading.Thread(target=pump, args=(upstream, self.request), daemon=True)
        back.start()
        pump(self.request, upstream)
        back.join()
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    Handler.log = args.log
    server = Server(("127.0.0.1", 0), Handler)

    def watch_stdin():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
