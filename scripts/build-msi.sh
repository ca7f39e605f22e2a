#!/usr/bin/env bash
# Builds the Windows Installer package from packaging/vanto_converter_css_egecko.wxs:
#   scripts/build-msi.sh FILES VERSION EPOCH OUT
# FILES holds what it installs (the two programs, LIESMICH.txt and
# THIRD-PARTY-NOTICES.txt); VERSION is the program's version (three numbers);
# EPOCH the time, in seconds, that the package states as made (the commit's).
# The same inputs give the same bytes: the product code is derived from the
# version, the package code from the package's content, and the times are EPOCH's.
#   scripts/build-msi.sh --product-code VERSION
#   scripts/build-msi.sh --upgrade-code
# print the product code of VERSION and the upgrade code of every version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wxs=$root/packaging/vanto_converter_css_egecko.wxs
upgrade_code=$(sed -n 's/.*UpgradeCode="\({[0-9A-F-]*}\)".*/\1/p' "$wxs")

# A name-based GUID (RFC 4122, version 5) in the UpgradeCode's namespace.
guid_of() {
  python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
    "$upgrade_code" "$1"
}

if [[ $# -eq 2 && $1 == --product-code ]]; then
  guid_of "product $2"
  exit 0
elif [[ $# -eq 1 && $1 == --upgrade-code ]]; then
  echo "$upgrade_code"
  exit 0
fi
[[ $# -eq 4 ]] || { echo "usage: $0 FILES VERSION EPOCH OUT | --product-code VERSION | --upgrade-code" >&2; exit 2; }
files=$1 version=$2 epoch=$3 out=$4
"$root/scripts/install-deps.sh" wixl msitools faketime python3 >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in vanto_converter_css_egecko.exe Exporte-zusammenfassen.exe LIESMICH.txt THIRD-PARTY-NOTICES.txt; do
  cp "$files/$file" "$work/"
done
cp "$root/src/bin/css_egecko/vanto_converter_css_egecko.ico" "$work/"
touch -d "@$epoch" "$work"/*  # the cabinet keeps the files' times
content=$(cd "$work" && cat "$wxs" - <<<"$version" ./* | sha256sum | cut -d' ' -f1)
made=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')

# wixl and msibuild stamp the package with the time they run: faketime stops the clock at EPOCH.
(cd "$work" && TZ=UTC faketime "$made" wixl --arch x64 -D Version="$version" -D ProductCode="$(guid_of "product $version")" \
  -o "$work/package.msi" "$wxs")
# wixl draws a random package code and names no language in the template: both set here.
TZ=UTC faketime "$made" msibuild "$work/package.msi" -s "vanto Converter CSS eGecko $version" vanto "x64;1031" \
  "$(guid_of "package $content")"
mv "$work/package.msi" "$out"
