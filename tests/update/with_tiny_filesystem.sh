#!/bin/sh
# with_tiny_filesystem.sh FOLDER PROGRAM [ARGS...]
#
# Runs PROGRAM with a 64 KiB file system mounted on FOLDER, in a mount namespace of
# its own (and a user namespace, so no privilege is needed), and names the folder in
# VELQUORA_TINY_FILESYSTEM. Nothing outside sees the mount, and it goes with the
# program. Status 77 when the system allows no such namespace.
set -u
folder=$1
shift
mkdir -p "$folder"
unshare -rm true 2>/dev/null || { echo "$0: no user and mount namespace here" >&2; exit 77; }
exec unshare -rm sh -c '
    folder=$1
    shift
    mount -t tmpfs -o size=64k velquora-tiny "$folder" || exit 77
    VELQUORA_TINY_FILESYSTEM=$folder exec "$@"
' sh "$folder" "$@"
