#!/usr/bin/env bash
# Builds the Windows Installer package from packaging/vanto_converter_css_egecko.wxs:
#   scripts/build-msi.sh FILES VERSION EPOCH OUT
# FILES holds what it installs (the two programs, Kurzanleitung.txt, IT-Hinweise.txt
# and THIRD-PARTY-NOTICES.txt); VERSION is the program's version (three numbers);
# EPOCH the time, in seconds, that the package states as made (the commit's).
# The same inputs give the same bytes: the product and package codes are derived
# from the version and the package's content, and the times are EPOCH's.
#   scripts/build-msi.sh --product-code FILES VERSION
#   scripts/build-msi.sh --upgrade-code
# print the product code the package of FILES and VERSION gets, and the upgrade
# code of every version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wxs=$root/packaging/vanto_converter_css_egecko.wxs
upgrade_code=$(sed -n 's/.*UpgradeCode="\({[0-9A-F-]*}\)".*/\1/p' "$wxs")
packaged=(vanto_converter_css_egecko.exe Exporte-zusammenfassen.exe Kurzanleitung.txt IT-Hinweise.txt
  THIRD-PARTY-NOTICES.txt)

# A name-based GUID (RFC 4122, version 5) in the UpgradeCode's namespace.
guid_of() {
  python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
    "$upgrade_code" "$1"
}

# The product code: from the version, this script, the .wxs and every packaged
# file's SHA-256, so that a package with other bytes (signed, or rebuilt with a
# changed guide) is another product of the same version, which replaces the
# first in place instead of failing with 1638. The IT guide names the product
# code itself: its GUIDs (and the placeholder they replace) count as one token.
product_code() {  # files, version
  local sums
  sums=$(for file in "${packaged[@]}"; do
    if [[ $file == *.txt ]]; then
      sed -E 's/\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}|@PRODUCTCODE@|@UPGRADECODE@/@GUID@/g' "$1/$file"
    else
      cat "$1/$file"
    fi | sha256sum | cut -d' ' -f1
  done)
  guid_of "product $2 $(cat "$0" "$wxs" | sha256sum | cut -d' ' -f1) $(tr '\n' ' ' <<<"$sums")"
}

# The file version in a program's version resource (VS_FIXEDFILEINFO), as a.b.c.d.
file_version() {
  python3 - "$1" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit(f"{sys.argv[1]}: no version resource")
ms, ls = struct.unpack_from("<II", data, at + 8)
print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")
PYTHON
}

if [[ $# -eq 3 && $1 == --product-code ]]; then
  product_code "$2" "$3"
  exit 0
elif [[ $# -eq 1 && $1 == --upgrade-code ]]; then
  echo "$upgrade_code"
  exit 0
fi
[[ $# -eq 4 ]] || {
  echo "usage: $0 FILES VERSION EPOCH OUT | --product-code FILES VERSION | --upgrade-code" >&2
  exit 2
}
files=$1 version=$2 epoch=$3 out=$4
"$root/scripts/install-deps.sh" wixl msitools faketime python3 >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "${packaged[@]}"; do
  cp "$files/$file" "$work/"
done
cp "$root/src/bin/css_egecko/vanto_converter_css_egecko.ico" "$work/"
touch -d "@$epoch" "$work"/*  # the cabinet keeps the files' times
product=$(product_code "$work" "$version")
content=$(cd "$work" && cat "$wxs" - <<<"$version" ./* | sha256sum | cut -d' ' -f1)
made=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
program_version=$(file_version "$work/vanto_converter_css_egecko.exe")
launcher_version=$(file_version "$work/Exporte-zusammenfassen.exe")
# The database's code page, as a table of its own.
printf '\r\n\r\n1252\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"

# wixl and msibuild stamp the package with the time they run: faketime stops the clock at EPOCH.
(cd "$work" && TZ=UTC faketime "$made" wixl --arch x64 -D Version="$version" -D ProductCode="$product" \
  -o "$work/package.msi" "$wxs")
# What wixl leaves out: the code page (0, neutral, otherwise), the programs' file
# versions (empty, which makes them unversioned files), and the same version in
# the upgrade's range (VersionMax inclusive: msidbUpgradeAttributesVersionMaxInclusive
# 512 + MigrateFeatures 1; the Upgrade table's key holds Attributes, so the row is
# replaced); then the package code, which wixl draws at random, and the language.
upgrade_row="'$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED'"
TZ=UTC faketime "$made" msibuild "$work/package.msi" -i "$work/_ForceCodepage.idt" \
  -q "UPDATE \`File\` SET \`Version\` = '$program_version' WHERE \`File\` = 'Program'" \
  -q "UPDATE \`File\` SET \`Version\` = '$launcher_version' WHERE \`File\` = 'Launcher'" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ($upgrade_row)" \
  -s "vanto Converter CSS eGecko $version" vanto "x64;1031" "$(guid_of "package $content")"
mv "$work/package.msi" "$out"
