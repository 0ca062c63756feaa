#!/usr/bin/env bash
# package-msi.sh PROGRAM.exe VERSION OUT_DIR [APP_ID]
#
# Builds the per-user Windows Installer package velquora-VERSION-x64.msi in OUT_DIR
# with wixl (Debian msitools) from packaging/windows/velquora.wxs.in: the program
# (stripped, bundle marker "MSI"), a Start-menu shortcut and the velquora URL-scheme entries
# for the installed path. APP_ID (default org.velquora.desktop) names the scheme's
# protocol. When WEBVIEW2_LOADER names the runtime vendor's WebView2Loader.dll (x64),
# it is installed beside the program. Prints the package's path.
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: $0 PROGRAM.exe VERSION OUT_DIR [APP_ID]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
program=$1
version=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
app_id=${4:-org.velquora.desktop}
loader=${WEBVIEW2_LOADER:-}

# The Windows Installer's product version: three numbers, no pre-release part.
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "$0: the MSI version must be major.minor.patch, not $version" >&2
    exit 2
fi

# wixl takes source files by names relative to its working folder.
work=$(mktemp -d "${TMPDIR:-/tmp}/velquora-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/velquora.exe"
# The program as it ships: without its symbol table, which only a debugger reads.
x86_64-w64-mingw32-strip --strip-unneeded "$work/velquora.exe"
python3 "$here/tools/bundle_marker.py" write "$work/velquora.exe" MSI
cp "$here/resources/icons/icon.ico" "$work/velquora.ico"
defines=(-D "Version=$version" -D "AppId=$app_id" -D ProgramFile=velquora.exe -D IconFile=velquora.ico)
if [ -n "$loader" ]; then
    cp "$loader" "$work/WebView2Loader.dll"
    defines+=(-D WebView2Loader=WebView2Loader.dll)
    cp "$here/packaging/windows/velquora.wxs.in" "$work/velquora.wxs"
else
    sed '/<!-- loader: begin -->/,/<!-- loader: end -->/d' "$here/packaging/windows/velquora.wxs.in" \
        >"$work/velquora.wxs"
fi
package=$out/velquora-$version-x64.msi
(cd "$work" && wixl -a x64 "${defines[@]}" -o "$package" velquora.wxs)
echo "$package"
