#!/usr/bin/env bash
# check-format.sh [SOURCE_DIR]
#
# Fails, naming the files, when a C++ source of the tree differs from what
# clang-format makes of it with the root .clang-format.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')
else
    mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.hpp')
fi
# One clang-format process for the whole tree; it names every file that differs.
if ! clang-format --style=file --dry-run --Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/check-format.$$"; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' "${TMPDIR:-/tmp}/check-format.$$" | cut -d: -f1 | sort -u |
        sed 's/^/not formatted (clang-format -i): /' >&2
    rm -f "${TMPDIR:-/tmp}/check-format.$$"
    exit 1
fi
rm -f "${TMPDIR:-/tmp}/check-format.$$"
echo "${#files[@]} C++ files formatted"
