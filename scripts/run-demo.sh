#!/usr/bin/env bash
# run-demo.sh [BUILD_DIR]
#
# Starts the demo service on loopback, with a newer signed release of the program
# under /releases/ (scripts/make-demo-release.sh), and runs the program against it. With a
# usable display the window stays until it is closed. Without one, the program
# runs under a private Xvfb, a screenshot of the screen is saved under the build
# folder once the page has had time to load, and the program is ended.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
demo="$build/demo"
port=8443

log=$(mktemp -d "${TMPDIR:-/tmp}/velquora-demo.XXXXXX")
server_pid=""
# The server is ended by its TERM signal, so its status is not the demo's: the clean-up
# must not fail the script under `set -e`.
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$log"
}
trap cleanup EXIT

# The update server's part: a newer release of this very program, signed with the demo key.
"$here/scripts/make-demo-release.sh" "$build"

python3 "$here/demo/server.py" --port "$port" --root "$here/demo/site" --releases "$demo/releases" \
    --cert "$demo/server.pem" --key "$demo/server.key" --log "$log/requests" --ready "$log/ready" &
server_pid=$!
for _ in $(seq 1 50); do
    [ -s "$log/ready" ] && break
    sleep 0.1
done
[ -s "$log/ready" ] || { echo "the demo service did not start" >&2; exit 1; }

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    "$build/velquora"
    exit $?
fi

shot="$build/demo-screenshot.png"
"$here/scripts/with-display.sh" bash -c '
    "$1/velquora" & app=$!
    # The window title appears once the window exists; the page then needs a moment.
    for _ in $(seq 1 100); do
        xdotool search --name "^Velquora Desktop App$" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep "${VELQUORA_DEMO_WAIT:-4}"
    import -window root "$2"
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    exit 0
' run-demo "$build" "$shot"
echo "No display: ran under Xvfb. Screenshot of the demo window: $shot"
echo "Requests the demo service saw:"
sed 's/^/  /' "$log/requests" 2>/dev/null || echo "  none"
