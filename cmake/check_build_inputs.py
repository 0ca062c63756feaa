#!/usr/bin/env python3
"""Checks the build inputs at configure time.

Every problem is printed on standard error as "<VARIABLE>: <what is wrong>" and
the exit status is 1. On success the resolved values are printed on standard
output as "NAME=value" lines for CMake to read, and the certificates of the
extra CA file (only its CERTIFICATE blocks, never anything else it may hold) are
written to the --ca-out file.

The URL checks accept a deliberately narrow form (ASCII, lower-case host, no
user info, query or fragment) so that what passes here also parses under the
WHATWG URL rules the program applies at start-up, with the same meaning.
"""

import argparse
import base64
import binascii
import ipaddress
import re
import sys

DNS_LABEL = re.compile(r"^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$")
APP_ID = re.compile(r"^[a-z](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z](?:[a-z0-9-]*[a-z0-9])?){2}$")
BUILD_CODE = re.compile(r"^[0-9a-f]{8}$")
PATH_SEGMENT = re.compile(r"^(?:[A-Za-z0-9._~!$&'()*+,;=:@-]|%[0-9A-Fa-f]{2})+$")
PEM_CERT = re.compile(
    r"-----BEGIN CERTIFICATE-----\r?\n([A-Za-z0-9+/=\r\n]+?)-----END CERTIFICATE-----"
)
UPDATE_SUFFIX = "/releases/latest.json"


def check_host(host):
    """Returns None when host is acceptable, else the reason."""
    if host.startswith("["):
        if not host.endswith("]"):
            return f"host '{host}' has an unclosed '['"
        try:
            ipaddress.IPv6Address(host[1:-1])
        except ValueError:
            return f"host '{host}' is not a valid IPv6 address"
        return None
    if not host:
        return "the host is empty"
    if re.fullmatch(r"[0-9.]+", host):
        try:
            ipaddress.IPv4Address(host)
        except ValueError:
            return f"host '{host}' is not a valid IPv4 address"
        return None
    labels = host.split(".")
    if not all(DNS_LABEL.match(label) for label in labels):
        return f"host '{host}' is not a lower-case ASCII DNS name"
    # A name whose last label looks numeric would be read as an IPv4 address.
    if not labels[-1][0].isalpha():
        return f"host '{host}' ends in a label that does not start with a letter"
    return None


def split_url(name, value):
    """Splits an absolute https URL into (host, port, rest) or returns errors."""
    errors = []
    if value != value.strip() or any(c.isspace() or ord(c) < 0x21 or ord(c) > 0x7E for c in value):
        return None, [f"{name}: '{value}' contains white space, control or non-ASCII characters"]
    m = re.match(r"^([A-Za-z][A-Za-z0-9+.-]*):(//)?(.*)$", value)
    if not m:
        return None, [f"{name}: '{value}' is not an absolute URL"]
    scheme, slashes, rest = m.group(1), m.group(2), m.group(3)
    if scheme != "https":
        return None, [f"{name}: '{value}' must use the https scheme, not '{scheme}'"]
    if not slashes:
        return None, [f"{name}: '{value}' must have the form https://host/..."]
    authority_end = len(rest)
    for stop in "/?#":
        i = rest.find(stop)
        if i != -1:
            authority_end = min(authority_end, i)
    authority, tail = rest[:authority_end], rest[authority_end:]
    if "@" in authority:
        errors.append(f"{name}: '{value}' must not carry credentials (user name or password)")
        authority = authority.rsplit("@", 1)[1]
    if "?" in tail:
        errors.append(f"{name}: '{value}' must not have a query")
    if "#" in tail:
        errors.append(f"{name}: '{value}' must not have a fragment")
    port = None
    host = authority
    pm = re.match(r"^(.*?)(?::([^:\]]*))?$", authority)
    if pm and pm.group(2) is not None and not authority.endswith("]"):
        host, port = pm.group(1), pm.group(2)
        if not re.fullmatch(r"[0-9]{1,5}", port) or not 0 < int(port) < 65536:
            errors.append(f"{name}: '{value}' has an invalid port '{port}'")
    reason = check_host(host)
    if reason:
        errors.append(f"{name}: '{value}': {reason}")
    path = re.split(r"[?#]", tail, maxsplit=1)[0]
    return (host, port, path), errors


def check_service_url(value):
    parts, errors = split_url("VELQUORA_SERVICE_URL", value)
    if parts and parts[2] not in ("", "/"):
        errors.append(f"VELQUORA_SERVICE_URL: '{value}' must have the path \"/\", not '{parts[2]}'")
    return errors


def check_update_url(value):
    parts, errors = split_url("VELQUORA_UPDATE_URL", value)
    if not parts:
        return errors
    path = parts[2]
    if not path.endswith(UPDATE_SUFFIX):
        errors.append(f"VELQUORA_UPDATE_URL: '{value}' must end in \"{UPDATE_SUFFIX}\"")
    elif not all(PATH_SEGMENT.match(s) for s in path[1:].split("/")):
        errors.append(f"VELQUORA_UPDATE_URL: '{value}' has an empty or malformed path segment")
    return errors


def check_pubkey(value):
    """A minisign public-key file, base64-encoded as a whole."""
    name = "VELQUORA_UPDATE_PUBKEY"
    try:
        text = base64.b64decode(value, validate=True)
    except (binascii.Error, ValueError):
        return [f"{name}: not valid base64"]
    lines = text.split(b"\n")
    if len(lines) != 3 or lines[2] != b"":
        return [f"{name}: does not decode to two lines each ended by a line feed"]
    if not lines[0].startswith(b"untrusted comment: "):
        return [f"{name}: the first line is not an \"untrusted comment: \" line"]
    try:
        key = base64.b64decode(lines[1], validate=True)
    except (binascii.Error, ValueError):
        return [f"{name}: the key line is not valid base64"]
    if len(key) != 42 or not key.startswith(b"Ed"):
        return [f"{name}: the key line is not a 42-byte Ed25519 minisign public key"]
    return []


def check_ca_file(path, out):
    name = "VELQUORA_EXTRA_CA_FILE"
    if not path:
        if out:
            open(out, "w", encoding="ascii").close()
        return []
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return [f"{name}: cannot read '{path}': {e.strerror}"]
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        return [f"{name}: '{path}' is not a PEM text file"]
    blocks = []
    for m in PEM_CERT.finditer(text):
        body = "".join(m.group(1).split())
        try:
            der = base64.b64decode(body, validate=True)
        except (binascii.Error, ValueError):
            return [f"{name}: '{path}' holds a CERTIFICATE block that is not valid base64"]
        if not der or der[0] != 0x30:
            return [f"{name}: '{path}' holds a CERTIFICATE block that is not DER"]
        lines = [body[i : i + 64] for i in range(0, len(body), 64)]
        blocks.append("-----BEGIN CERTIFICATE-----\n" + "\n".join(lines) + "\n-----END CERTIFICATE-----\n")
    if not blocks:
        return [f"{name}: '{path}' holds no PEM certificate"]
    if out:
        with open(out, "w", encoding="ascii") as f:
            f.write("".join(blocks))
    return []


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--app-id", required=True)
    p.add_argument("--service-url", required=True)
    p.add_argument("--update-url", required=True)
    p.add_argument("--pubkey", required=True)
    p.add_argument("--demo-pubkey-file", default="")
    p.add_argument("--build-code", required=True)
    p.add_argument("--ca-file", required=True)
    p.add_argument("--ca-out", default="")
    a = p.parse_args()

    errors = []
    if not APP_ID.match(a.app_id):
        errors.append(
            f"VELQUORA_APP_ID: '{a.app_id}' is not three dot-separated lower-case labels (like org.example.app)"
        )
    errors += check_service_url(a.service_url)
    errors += check_update_url(a.update_url)

    pubkey = a.pubkey
    if not pubkey:
        try:
            with open(a.demo_pubkey_file, "rb") as f:
                pubkey = base64.b64encode(f.read()).decode("ascii")
        except OSError as e:
            errors.append(f"VELQUORA_UPDATE_PUBKEY: empty, and the demo key cannot be read: {e}")
    if pubkey:
        errors += check_pubkey(pubkey)

    if not BUILD_CODE.match(a.build_code):
        errors.append(f"VELQUORA_BUILD_CODE: '{a.build_code}' is not eight lower-case hexadecimal digits")
    errors += check_ca_file(a.ca_file, a.ca_out)

    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    print(f"pubkey={pubkey}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
