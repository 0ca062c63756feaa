#!/usr/bin/env python3
"""The demo Velquora service: a small HTTPS site on loopback.

Serves the files of a folder over TLS (and, when given, a release folder under
/releases/, as the update server would) with a certificate of the demo CA, on both
IPv4 and IPv6 loopback, and writes one line per request to an optional log so
that tests can tell whether (and when) the service was contacted.
"""
import argparse
import http.server
import socket
import ssl
import sys
import threading


class DualStackServer(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6
    daemon_threads = True

    def server_bind(self):
        # Accept IPv4 too, so "localhost" works whichever address it resolves to first.
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=8443)
    parser.add_argument("--root", required=True, help="folder to serve")
    parser.add_argument("--cert", required=True, help="server certificate (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--releases", help="folder served under /releases/ (the update server's part)")
    parser.add_argument("--log", help="file that gets one line per request")
    parser.add_argument("--ready", help="file written once the server listens")
    args = parser.parse_args()

    log_lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=args.root, **kw)

        def log_message(self, fmt, *fmt_args):
            line = "%s %s\n" % (self.command, self.path)
            if args.log:
                with log_lock, open(args.log, "a", encoding="utf-8") as f:
                    f.write(line)

        def translate_path(self, path):
            # /releases/... comes from the release folder, everything else from the site.
            if args.releases and (path == "/releases" or path.startswith(("/releases/", "/releases?"))):
                site, self.directory = self.directory, args.releases
                try:
                    return super().translate_path(path[len("/releases"):] or "/")
                finally:
                    self.directory = site
            return super().translate_path(path)

        def end_headers(self):
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = DualStackServer(("::", args.port), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    if args.ready:
        with open(args.ready, "w", encoding="utf-8") as f:
            f.write(str(server.server_address[1]))
    print("demo service on https://localhost:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
