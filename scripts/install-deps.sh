#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's archive only.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libfmt-dev libhowardhinnant-date-dev nlohmann-json3-dev
  libidn2-dev libicu-dev libsodium-dev libcurl4-openssl-dev libzip-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  minisign openssl librsvg2-bin python3
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick dbus-x11 at-spi2-core
  hyperfine curl
)
# Node serves as a parsing oracle and runs page-script tests; any recent one will do.
command -v node >/dev/null 2>&1 || packages+=(nodejs)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
