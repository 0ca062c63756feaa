"""What the loopback HTTPS test servers have in common: the command line
(--cert, --key, --root; --plain for plain HTTP), the TLS context, the line of ports they print when ready,
and their end when standard input closes, so that a server never outlives the
test that started it."""
import argparse
import http.server
import os
import ssl
import sys
import threading


def serve(handler_class, server_class=http.server.ThreadingHTTPServer, count=1):
    """Serves args.root with handler_class on `count` loopback ports (one
    certificate serves them all) and prints the ports on one line."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--root", required=True)
    parser.add_argument("--plain", action="store_true")
    args = parser.parse_args()
    if not args.plain and not (args.cert and args.key):
        parser.error("--cert and --key are needed unless --plain is given")
    handler_class.root = args.root

    context = None
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    ports = []
    for _ in range(count):
        server = server_class(("127.0.0.1", 0), handler_class)
        if context:
            server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        ports.append(str(server.server_address[1]))
    print(" ".join(ports), flush=True)

    sys.stdin.buffer.read()
    # At once: handler threads may be blocked mid-transfer.
    os._exit(0)
