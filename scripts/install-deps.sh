#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's archive only.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libfmt-dev libhowardhinnant-date-dev nlohmann-json3-dev
  libidn2-dev libicu-dev libsodium-dev libcurl4-openssl-dev zlib1g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  minisign openssl librsvg2-bin python3
  # Page scripts are built into the program without their comments and layout.
  esbuild
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick dbus-x11 at-spi2-core
  hyperfine curl
  # Fuzzing and sanitizer builds: clang with its libFuzzer and sanitizer runtimes.
  clang-19 libclang-rt-19-dev
  # The Windows build: the posix-thread mingw-w64 compilers, zlib for them, Wine to
  # run the tests, msitools for test installers, and the autotools that libsodium's
  # source package needs to be built for Windows.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev mingw-w64-tools
  libz-mingw-w64-dev googletest wine wine64 msitools wixl
  autoconf automake libtool dpkg-dev
  # Packages: the Debian package's checks and its desktop entry's checks.
  lintian desktop-file-utils xdg-utils
)
# Node serves as a parsing oracle and runs page-script tests; any recent one will do.
command -v node >/dev/null 2>&1 || packages+=(nodejs)

# Windows libraries without a mingw package are built from Debian's source packages
# (scripts/build-windows-libs.sh), which apt-get source finds through deb-src entries.
# They mirror the binary entries of debian.sources exactly.
source_list=/etc/apt/sources.list.d/debian-src.sources
need_sources=0
if [ ! -e "$source_list" ] && [ -e /etc/apt/sources.list.d/debian.sources ]; then
  need_sources=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ "$need_sources" -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ "$need_sources" -eq 1 ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$source_list" >/dev/null
fi
$sudo apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
