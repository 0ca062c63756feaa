#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM.exe [ARGS...]
#
# Runs a Windows program under Wine in the private prefix PREFIX (made with
# `wineboot -i` on first use), and passes on its output and exit status.
#
# Wine's output goes to files, never to a pipe: the wine server that the first
# program starts inherits its standard handles and outlives it, so a reader waiting
# for the end of a pipe would wait for the server. The server is started here
# first, detached from our output and kept for a while, so that the many short
# runs of a test session do not each start one.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM.exe [ARGS...]" >&2
    exit 2
fi
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# winedbg is left out: a crashing test must end, not wait in a debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LANG=C.UTF-8
# No X display is needed by the programs run this way; Wine must not try one.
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
            wineserver -w
        fi
    ) 9>"$prefix.lock"
fi
wineserver -p 60 >/dev/null 2>&1 </dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
wine "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
cat "$scratch/out"
cat "$scratch/err" >&2
exit $status
