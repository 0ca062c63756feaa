#!/usr/bin/env bash
# package-deb.sh PROGRAM VERSION OUT_DIR
#
# Builds the Debian package velquora_VERSION_ARCH.deb in OUT_DIR from the Linux
# executable PROGRAM, with Debian's own tools: the program (stripped, bundle marker
# "DEB"), its desktop entry for velquora: links, the icons in the hicolor theme,
# a manual page, copyright and changelog. Dependencies come from dpkg-shlibdeps.
# Prints the package's path.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: $0 PROGRAM VERSION OUT_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
program=$1
version=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
arch=$(dpkg --print-architecture)

work=$(mktemp -d "${TMPDIR:-/tmp}/velquora-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022

install -d "$root/usr/bin" "$root/usr/share/applications" "$root/usr/share/man/man1" \
    "$root/usr/share/doc/velquora" "$root/DEBIAN"
install -m 755 "$program" "$root/usr/bin/velquora"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/velquora"
python3 "$here/tools/bundle_marker.py" write "$root/usr/bin/velquora" DEB

install -m 644 "$here/packaging/debian/velquora.desktop" "$root/usr/share/applications/velquora.desktop"
# The icons at their pixel sizes (the @2x picture is 256 pixels wide), and the drawing.
icons=$here/resources/icons
for entry in 32x32:32x32.png 64x64:64x64.png 128x128:128x128.png 256x256:128x128@2x.png; do
    size=${entry%%:*}
    install -D -m 644 "$icons/${entry#*:}" "$root/usr/share/icons/hicolor/$size/apps/velquora.png"
done
install -D -m 644 "$icons/velquora.svg" "$root/usr/share/icons/hicolor/scalable/apps/velquora.svg"

gzip -9n <"$here/packaging/debian/velquora.1" >"$root/usr/share/man/man1/velquora.1.gz"
install -m 644 "$here/packaging/debian/copyright" "$root/usr/share/doc/velquora/copyright"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")/" \
    "$here/packaging/debian/changelog.in" | gzip -9n >"$root/usr/share/doc/velquora/changelog.gz"
chmod 644 "$root/usr/share/man/man1/velquora.1.gz" "$root/usr/share/doc/velquora/changelog.gz"

# dpkg-shlibdeps reads the binary package list from debian/control of the folder it runs in.
mkdir -p "$work/debian"
printf 'Source: velquora\n\nPackage: velquora\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e root/usr/bin/velquora 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -k -s --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    "$here/packaging/debian/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

package=$out/velquora_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
