#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian ships no mingw build of
# (libsodium), from Debian's own source packages, into a prefix of the build
# tree. A library already built from the same source version by the same script is
# not built again.
#
#   build-windows-libs.sh <prefix> <work folder> <cmake toolchain file>
set -euo pipefail

prefix=$1
work=$2
toolchain=$3
triple=x86_64-w64-mingw32
jobs=${VELQUORA_LIB_JOBS:-2}

mkdir -p "$prefix" "$work"
prefix=$(cd "$prefix" && pwd)
work=$(cd "$work" && pwd)

# The newest source version the archive offers; the stamp names it.
source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ { print $2; exit }'
}

# Unpacks the source package into <work>/<name>/ and prints the source folder.
unpack() {
  local name=$1 dir="$work/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$name" >"$dir/apt-source.log" 2>&1) || {
    cat "$dir/apt-source.log" >&2
    echo "apt-get source $name failed: is there a deb-src entry (scripts/install-deps.sh adds one)?" >&2
    exit 1
  }
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

build_libsodium() {
  local src
  src=$(unpack libsodium)
  (
    cd "$src"
    DO_NOT_UPDATE_CONFIG_SCRIPTS=1 ./autogen.sh -s
    # Optimised for size: the program checks one signature per update, and built
    # for speed the library took 175 KB of it.
    ./configure --host=$triple CC=$triple-gcc-posix CFLAGS="-Os" --prefix="$prefix" \
      --disable-shared --enable-static --disable-dependency-tracking
    make -j"$jobs"
    make install
  ) >"$work/libsodium.log" 2>&1 || { tail -n 40 "$work/libsodium.log" >&2; exit 1; }
}

# A library is built again when its source version or this script changes.
recipe=$(sha256sum "$0" | cut -c1-12)
for lib in libsodium; do
  version=$(source_version "$lib")
  [ -n "$version" ] || { echo "no source package $lib (no deb-src entry?)" >&2; exit 1; }
  stamp="$prefix/.built-$lib-$version-$recipe"
  [ -e "$stamp" ] && continue
  echo "Building $lib $version for Windows (once per build tree)"
  "build_$lib"
  rm -f "$prefix"/.built-"$lib"-*
  touch "$stamp"
done
