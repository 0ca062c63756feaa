#!/usr/bin/env bash
# deb_package_test.sh SOURCE_DIR PROGRAM VERSION BUNDLE_PROBE
#
# Builds the Debian package from PROGRAM with scripts/package-deb.sh and checks it:
# lintian finds nothing, the contents are exactly the expected files, the desktop
# entry validates and, installed in a private XDG data folder, is the default
# handler of velquora: links; the packaged program carries the marker "DEB" where
# the program's own reader finds it.
set -euo pipefail
source_dir=$1
program=$2
version=$3
probe=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/velquora-deb-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

deb=$("$source_dir/scripts/package-deb.sh" "$program" "$version" "$work/out")
[ "$(basename "$deb")" = "velquora_${version}_$(dpkg --print-architecture).deb" ] || fail "package name $deb"

# lintian reports nothing on this package, not even at the info level.
lintian --fail-on error,warning,info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
    { cat "$work/lintian.txt" "$work/lintian.err"; fail "lintian"; }
[ ! -s "$work/lintian.txt" ] || { cat "$work/lintian.txt"; fail "lintian tags"; }

dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sed 's|^\(.\)[^ ]* \([^ ]*\) ./|\1 \2 /|' | sort >"$work/contents"
cat >"$work/expected" <<LIST
- root/root /usr/bin/velquora
- root/root /usr/share/applications/velquora.desktop
- root/root /usr/share/doc/velquora/changelog.gz
- root/root /usr/share/doc/velquora/copyright
- root/root /usr/share/icons/hicolor/128x128/apps/velquora.png
- root/root /usr/share/icons/hicolor/256x256/apps/velquora.png
- root/root /usr/share/icons/hicolor/32x32/apps/velquora.png
- root/root /usr/share/icons/hicolor/64x64/apps/velquora.png
- root/root /usr/share/icons/hicolor/scalable/apps/velquora.svg
- root/root /usr/share/man/man1/velquora.1.gz
LIST
grep '^-' "$work/contents" >"$work/files"
diff -u "$work/expected" "$work/files" || fail "package contents"

# The files as an installation leaves them, in a throw-away root.
dpkg-deb -x "$deb" "$work/root"
for size in 32 64 128 256; do
    actual=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' \
        "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/velquora.png")
    [ "$actual" = "$size $size" ] || fail "the ${size}x${size} icon is $actual"
done
desktop-file-validate "$work/root/usr/share/applications/velquora.desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=x-scheme-handler/velquora;' "$work/root/usr/share/applications/velquora.desktop" ||
    fail "no MimeType line"
[ "$(python3 "$source_dir/tools/bundle_marker.py" read "$work/root/usr/bin/velquora")" = DEB ] ||
    fail "the packaged program carries no DEB marker"
[ -z "$(python3 "$source_dir/tools/bundle_marker.py" read "$program")" ] || fail "the plain build carries a marker"
cp "$probe" "$work/probe"
[ "$("$work/probe")" = none ] || fail "the plain probe answers a kind"
python3 "$source_dir/tools/bundle_marker.py" write "$work/probe" DEB
[ "$("$work/probe")" = deb ] || fail "the patched probe answers $("$work/probe")"

# The desktop's own lookup, in a private XDG home: the system's trigger runs
# update-desktop-database when the package installs, so this does too.
export XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config XDG_DATA_DIRS=$work/none
export HOME=$work/home XDG_CURRENT_DESKTOP=
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cp "$work/root/usr/share/applications/velquora.desktop" "$XDG_DATA_HOME/applications/"
update-desktop-database "$XDG_DATA_HOME/applications"
handler=$(xdg-mime query default x-scheme-handler/velquora)
[ "$handler" = velquora.desktop ] || fail "xdg-mime names '$handler'"
echo ok
