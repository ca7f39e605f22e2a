#!/usr/bin/env bash
# Checks that the Windows release can be reproduced: packs a fresh clone of the
# committed sources in another folder and compares its SHA256SUMS (the zip and
# the .exe) with those of this checkout's dist/, which scripts/package-windows.sh
# made. Differing build paths and times must not change a byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -f $root/dist/SHA256SUMS ]] || { echo "No $root/dist/SHA256SUMS: run scripts/package-windows.sh first" >&2; exit 2; }

twin=$(mktemp -d /tmp/reproducible-XXXXXX)
trap 'rm -rf "$twin"' EXIT
git clone --quiet "$root" "$twin/another folder"
"$twin/another folder/scripts/package-windows.sh" >"$twin/package.log" 2>&1 || { cat "$twin/package.log"; exit 1; }

if cmp -s "$root/dist/SHA256SUMS" "$twin/another folder/dist/SHA256SUMS"; then
  echo "Reproducible: a second build in another folder gives the same bytes:"
  cat "$root/dist/SHA256SUMS"
else
  echo "NOT reproducible: this checkout and a clone of its commit give different bytes:" >&2
  diff "$root/dist/SHA256SUMS" "$twin/another folder/dist/SHA256SUMS" >&2 || true
  exit 1
fi
