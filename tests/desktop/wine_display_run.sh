#!/usr/bin/env bash
# wine_display_run.sh PREFIX PROGRAM.exe [ARGS...]
#
# Runs a Windows test program under Wine with the X display of its caller
# (scripts/with-display.sh), for code that needs real top-level windows, which Wine
# cannot make without a display. The prefix is used in this mode only (Wine's
# desktop binds to the display it first saw) and its server is stopped at the end.
# Output goes through files: the wine server inherits the standard handles.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" LANG=C.UTF-8
if [ ! -e "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    wineboot -i >"$prefix.wineboot.log" 2>&1 </dev/null
    wineserver -w
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-display-run.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$scratch"' EXIT
wine "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
cat "$scratch/out"
cat "$scratch/err" >&2
exit $status
