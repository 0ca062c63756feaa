#!/usr/bin/env bash
# Runs the program against the demo service. Until the window exists it prints what it would run.
set -euo pipefail
build=${1:-build}
echo "would run: $build/velquora"
