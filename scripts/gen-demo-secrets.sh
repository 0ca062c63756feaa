#!/usr/bin/env bash
# gen-demo-secrets.sh <dir>
#
# Makes the keys and certificates of the demo service and of the tests in <dir>,
# each only when it is missing, so running it again changes nothing:
#   minisign.pub, minisign.key   update-signing key pair (no password)
#   ca.pem, ca.key               demo certificate authority
#   server.pem, server.key       the demo service's certificate (localhost,
#                                127.0.0.1, ::1), signed by the demo CA
# These are throw-away secrets for loopback use; they live in the build tree and
# are never committed. A release build names its own inputs instead.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <dir>" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir"
cd "$dir"
umask 077

# Each file is written under a temporary name and renamed into place, so an
# interrupted run never leaves a half-written key that a later run would keep.
tmp=$(mktemp -d .gen.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

if [ ! -s minisign.pub ] || [ ! -s minisign.key ]; then
    minisign -G -W -f -p "$tmp/minisign.pub" -s "$tmp/minisign.key" </dev/null >/dev/null
    chmod 644 "$tmp/minisign.pub"
    mv "$tmp/minisign.key" minisign.key
    mv "$tmp/minisign.pub" minisign.pub
fi

if [ ! -s ca.pem ] || [ ! -s ca.key ]; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc \
        -keyout "$tmp/ca.key" -out "$tmp/ca.pem" -days 3650 -sha256 \
        -subj "/O=Velquora Demo/CN=Velquora Demo CA" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    chmod 644 "$tmp/ca.pem"
    # A new CA invalidates the server certificate signed by the old one.
    rm -f server.pem server.key
    mv "$tmp/ca.key" ca.key
    mv "$tmp/ca.pem" ca.pem
fi

if [ ! -s server.pem ] || [ ! -s server.key ]; then
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc \
        -keyout "$tmp/server.key" -out "$tmp/server.csr" \
        -subj "/O=Velquora Demo/CN=localhost" 2>/dev/null
    cat >"$tmp/server.ext" <<'EOF'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
EOF
    openssl x509 -req -in "$tmp/server.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
        -CAserial "$tmp/ca.srl" -days 825 -sha256 -extfile "$tmp/server.ext" \
        -out "$tmp/server.pem" 2>/dev/null
    chmod 644 "$tmp/server.pem"
    mv "$tmp/server.key" server.key
    mv "$tmp/server.pem" server.pem
fi
