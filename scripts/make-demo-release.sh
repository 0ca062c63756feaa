#!/usr/bin/env bash
# make-demo-release.sh BUILD_DIR
#
# Makes the demo service's release in BUILD_DIR/demo/releases: a Debian package of
# BUILD_DIR's program one patch version above the program's own, signed by
# tools/release with the demo key (BUILD_DIR/demo/minisign.key), and its latest.json,
# so that "Check for Updates…" in the demo finds a newer release. Made again only
# when the program is newer than the release.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
demo=$build/demo
releases=$demo/releases
program=$build/velquora

[ -s "$releases/latest.json" ] && [ "$releases/latest.json" -nt "$program" ] && exit 0

current=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
IFS=. read -r major minor patch <<<"$current"
version=$major.$minor.$((patch + 1))

"$here/scripts/gen-demo-secrets.sh" "$demo"
rm -rf "$releases.new"
deb=$("$here/scripts/package-deb.sh" "$program" "$version" "$releases.new/packages")
"$here/tools/release" --version "$version" --secret-key "$demo/minisign.key" \
    --notes "Velquora Desktop $version: the demo service's own release, signed with the demo key." \
    --base-url https://localhost:8443/releases/ --out "$releases.new" "$deb" >/dev/null
rm -rf "$releases.new/packages" "$releases"
mv "$releases.new" "$releases"
echo "demo release $version in $releases"
