#!/usr/bin/env bash
# Runs the benchmarks against the build in $1 (default: build) and prints how the
# update service compares with the reference tools on the same inputs:
#   verify: a 200 MiB package signed by minisign (prehashed), ours beside `minisign -V`
#   fetch:  the same 200 MiB over HTTPS from loopback, ours beside `curl -o /dev/null`
# A ratio is the reference's time divided by ours (of the means, and of the medians,
# which a busy machine disturbs less): above 1.0 we are faster.
set -euo pipefail
build=$(realpath "${1:-build}")
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" -j2 --target velquora_update_bench velquora_verify_file velquora_fetch >/dev/null
if [ -x "$build/bench/velquora_url_bench" ]; then
  "$build/bench/velquora_url_bench" --benchmark_min_time=0.2
fi

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

work=$(mktemp -d)
server_pid=""
# The server's status after its TERM is not the benchmarks': ignore it under `set -e`.
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Update verification in memory"
"$build/bench/velquora_update_bench" --benchmark_min_time=0.5

echo "== Preparing a 200 MiB package, a minisign key pair and a loopback HTTPS server"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$work/package.msi"
minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/package.msi" -x "$work/package.msi.minisig" >/dev/null

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=Velquora Bench CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' > "$work/server.ext"
openssl x509 -req -days 1 -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
mkdir "$work/www"
ln "$work/package.msi" "$work/www/package.msi"
mkfifo "$work/keepalive" "$work/port"
# The server ends when its standard input closes: fd 9 holds the FIFO open for it.
"$python" "$root/tests/update/https_server.py" --cert "$work/server.pem" --key "$work/server.key" \
  --root "$work/www" < "$work/keepalive" > "$work/port" &
server_pid=$!
exec 9> "$work/keepalive"
read -r port < "$work/port"
url="https://127.0.0.1:$port/files/package.msi"

echo "== Verifying 200 MiB: minisign -V beside velquora_verify_file"
hyperfine --warmup 1 --runs 8 --export-json "$work/verify.json" \
  -n minisign "minisign -V -q -p '$work/key.pub' -x '$work/package.msi.minisig' -m '$work/package.msi'" \
  -n velquora "'$build/bench/velquora_verify_file' '$work/package.msi' '$work/package.msi.minisig' '$work/key.pub'"

echo "== Fetching 200 MiB over HTTPS from loopback: curl beside velquora_fetch"
hyperfine --warmup 1 --runs 8 --export-json "$work/fetch.json" \
  -n curl "curl -sS --fail --cacert '$work/ca.pem' -o /dev/null '$url'" \
  -n velquora "'$build/bench/velquora_fetch' '$work/ca.pem' '$url'"
exec 9>&-

"$python" - "$work/verify.json" "$work/fetch.json" <<'PY'
import json, statistics, sys
def times(path):
    results = {r["command"]: r["times"] for r in json.load(open(path))["results"]}
    reference = [name for name in results if name != "velquora"][0]
    return reference, results[reference], results["velquora"]
for label, path, goal in (("verify 200 MiB (ED)", sys.argv[1], 1.0), ("fetch 200 MiB", sys.argv[2], 0.95)):
    reference, theirs, ours = times(path)
    mean_t, mean_o = statistics.mean(theirs), statistics.mean(ours)
    med_t, med_o = statistics.median(theirs), statistics.median(ours)
    print(f"{label}: {reference} {mean_t * 1000:.0f} ms, velquora {mean_o * 1000:.0f} ms, "
          f"ratio {mean_t / mean_o:.2f}x of means, {med_t / med_o:.2f}x of medians (goal >= {goal}x)")
PY

# The invoke path: small and 4 MiB invokes in the program's own assembly under a
# display, each beside a plain custom-scheme request of the same size, interleaved
# in one page. A ratio is the plain request's time divided by the invoke's.
echo "== Invoke path under a display: invokes beside plain custom-scheme requests"
cmake --build "$build" -j2 --target velquora_invoke_bench >/dev/null
"$root/scripts/with-display.sh" "$build/bench/velquora_invoke_bench"
