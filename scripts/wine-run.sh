#!/usr/bin/env bash
# wine-run.sh [--display] PREFIX PROGRAM.exe [ARGS...]
#
# Runs a Windows program under Wine in the private prefix PREFIX (made with
# `wineboot -i` on first use), and passes on its output and exit status.
#
# Without --display the program has no X display (Wine draws nothing). With it, the
# prefix gets an Xvfb display of its own, with openbox as the window manager, for
# programs that show windows (and, made in this mode, a DPI of 144); the display lives as long as the prefix's wine server,
# because Wine's desktop process binds to the display it first saw. Use a prefix for
# one mode only.
#
# Wine's output goes to files, never to a pipe: the wine server that the first
# program starts inherits its standard handles and outlives it, so a reader waiting
# for the end of a pipe would wait for the server. The server is started here
# first, detached from our output and kept for a while, so that the many short
# runs of a test session do not each start one.
set -u

with_display=false
if [ "${1:-}" = "--display" ]; then
    with_display=true
    shift
fi
if [ $# -lt 2 ]; then
    echo "usage: $0 [--display] PREFIX PROGRAM.exe [ARGS...]" >&2
    exit 2
fi
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# winedbg is left out: a crashing test must end, not wait in a debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LANG=C.UTF-8
unset DISPLAY
# Wine gives the Linux programs that Windows programs start a search path of its own
# making; tests/support/host_peer.sh puts this one back.
export VELQUORA_HOST_PATH=$PATH

if [ ! -e "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -e "$prefix/system.reg" ]; then
            wineboot -i >"$prefix.wineboot.log" 2>&1 </dev/null
            if $with_display; then
                # 144 dots per inch (a scale of 1.5), so that window code meets
                # logical and physical pixels that differ, as on most laptops.
                wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
                    >>"$prefix.wineboot.log" 2>&1 </dev/null
            fi
            wineserver -w
        fi
    ) 9>"$prefix.lock"
fi

# Prints the number of the prefix's display, starting Xvfb, openbox and the wine
# server when they are not running. Called under the prefix's lock.
prefix_display() {
    local state="$prefix.display" number xvfb wm
    if [ -s "$state" ]; then
        read -r number xvfb wm <"$state"
        # Status 2: the server bound to this display still runs (0 would mean a new
        # one just started, and the old display is about to go).
        if kill -0 "$xvfb" 2>/dev/null && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
            wineserver -p 60 >/dev/null 2>&1 </dev/null 9>&-
            if [ $? -eq 2 ]; then
                echo "$number"
                return 0
            fi
        fi
        kill "$wm" "$xvfb" 2>/dev/null
    fi
    rm -f "$state" "$state.fd"
    # -displayfd: Xvfb picks a free display number and writes it once it accepts
    # connections.
    setsid Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp -noreset \
        3>"$state.fd" >/dev/null 2>&1 </dev/null 9>&- &
    xvfb=$!
    for _ in $(seq 1 100); do
        [ -s "$state.fd" ] && break
        sleep 0.1
    done
    number=$(tr -dc '0-9' <"$state.fd")
    [ -n "$number" ] || return 1
    DISPLAY=":$number" setsid openbox --sm-disable >/dev/null 2>&1 </dev/null 9>&- &
    wm=$!
    for _ in $(seq 1 100); do
        DISPLAY=":$number" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    echo "$number $xvfb $wm" >"$state"
    # Nothing started here keeps the lock (fd 9) open. The server that the display
    # is bound to is started now; once it ends (wineserver -k, as the tests' last
    # step does), the display goes with it.
    wineserver -k >/dev/null 2>&1 </dev/null
    wineserver -w >/dev/null 2>&1 </dev/null
    wineserver -p 60 >/dev/null 2>&1 </dev/null 9>&-
    setsid sh -c 'sleep 1; wineserver -w; kill "$1" "$2"; rm -f "$3"' sh "$wm" "$xvfb" "$state" \
        >/dev/null 2>&1 </dev/null 9>&- &
    echo "$number"
}

if $with_display; then
    number=$({
        flock 9
        prefix_display
    } 9>"$prefix.lock")
    if [ -z "$number" ]; then
        echo "$0: no X display for $prefix (is Xvfb installed? scripts/install-deps.sh)" >&2
        exit 127
    fi
    export DISPLAY=":$number"
else
    wineserver -p 60 >/dev/null 2>&1 </dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A GoogleTest program creates this file when it starts and removes it when its
# tests are done, so one that something ends early (a call to exit in the code
# under test) cannot pass for a success. Wine shows the Linux files as drive Z:.
premature="$scratch/premature-exit"
export TEST_PREMATURE_EXIT_FILE="Z:$(printf '%s' "$premature" | tr / '\\')"
wine "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
cat "$scratch/out"
cat "$scratch/err" >&2
if [ -e "$premature" ]; then
    echo "$0: $1 ended before its tests did (status $status)" >&2
    [ "$status" -ne 0 ] || status=1
fi
exit $status
