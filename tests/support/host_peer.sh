#!/bin/sh
# host_peer.sh run|serve FOLDER PROGRAM [ARGS...]
#
# Started by Windows test programs under Wine, which can start a Linux program but
# get neither a handle to it nor its standard streams. The exchange goes through
# files of FOLDER instead:
#   run    PROGRAM's standard output goes to FOLDER/out; its exit status is written
#          to FOLDER/status once it has ended (moved into place whole).
#   serve  PROGRAM reads a pipe held open while FOLDER/alive exists, so that it ends
#          as it does when a Linux test closes its standard input; its output goes
#          to FOLDER/out; FOLDER/stopped appears once it has ended. A server whose
#          test died is stopped after an hour at the latest.
set -u
PATH=${VELQUORA_HOST_PATH:-/usr/local/bin:/usr/bin:/bin}
export PATH
mode=$1
dir=$2
shift 2

case "$mode" in
run)
    "$@" >"$dir/out" 2>/dev/null </dev/null
    echo $? >"$dir/status.part"
    mv "$dir/status.part" "$dir/status"
    ;;
serve)
    mkfifo "$dir/in"
    "$@" <"$dir/in" >"$dir/out" 2>"$dir/err" &
    child=$!
    exec 3>"$dir/in"
    # Both ends are open now; the name goes, since Wine cannot delete a pipe's name
    # (it would wait to open it) when the test removes the folder.
    rm -f "$dir/in"
    waited=0
    while [ -e "$dir/alive" ] && kill -0 "$child" 2>/dev/null && [ "$waited" -lt 36000 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    exec 3>&-
    kill "$child" 2>/dev/null
    wait "$child" 2>/dev/null
    touch "$dir/stopped"
    ;;
*)
    echo "usage: $0 run|serve FOLDER PROGRAM [ARGS...]" >&2
    exit 2
    ;;
esac
