#!/usr/bin/env bash
# Checks that the Windows release can be reproduced: packs a fresh clone of the
# committed sources in another folder and compares its unsigned .exe with the one
# this checkout built (build/windows/program/), which differing build paths and
# times must not change by a byte. For an unsigned release in dist/ (made by
# scripts/package-windows.sh) the zip and SHA256SUMS must be the same too; for a
# signed one, the .exe with its signature removed must be the unsigned .exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=vanto_converter_css_egecko.exe
unsigned=$root/build/windows/program/$exe
[[ -f $root/dist/SHA256SUMS ]] || { echo "No $root/dist/SHA256SUMS: run scripts/package-windows.sh first" >&2; exit 2; }

twin=$(mktemp -d /tmp/reproducible-XXXXXX)
trap 'rm -rf "$twin"' EXIT
git clone --quiet "$root" "$twin/another folder"
"$twin/another folder/scripts/package-windows.sh" >"$twin/package.log" 2>&1 || { cat "$twin/package.log"; exit 1; }
twin_dist=$twin/another\ folder/dist

fail() {
  echo "NOT reproducible: $1" >&2
  exit 1
}
cmp -s "$unsigned" "$twin_dist/$exe" || fail "this checkout and a clone of its commit build different .exe files"
if cmp -s "$root/dist/$exe" "$unsigned"; then
  cmp -s "$root/dist/SHA256SUMS" "$twin_dist/SHA256SUMS" || {
    diff "$root/dist/SHA256SUMS" "$twin_dist/SHA256SUMS" >&2 || true
    fail "this checkout and a clone of its commit pack different bytes"
  }
  echo "Reproducible: a second build in another folder gives the same bytes:"
  cat "$root/dist/SHA256SUMS"
else
  "$root/scripts/install-deps.sh" osslsigncode
  osslsigncode remove-signature -in "$root/dist/$exe" -out "$twin/removed.exe" >/dev/null
  cmp -s "$twin/removed.exe" "$unsigned" || fail "dist/$exe without its signature is not the unsigned .exe"
  echo "Reproducible: a second build in another folder gives the same unsigned .exe, and the"
  echo "signed .exe in dist/ without its signature is that .exe:"
  (cd "$(dirname "$unsigned")" && sha256sum "$exe" | sed 's/$/ (unsigned)/')
  cat "$root/dist/SHA256SUMS"
fi
