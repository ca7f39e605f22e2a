#!/usr/bin/env bash
# Prints the program's version, as src/bin/css_egecko/version.h sets it: "0.6.0".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
part() { sed -n "s/^#define CONVERTER_VERSION_$1 \([0-9]*\)$/\1/p" "$root/src/bin/css_egecko/version.h"; }
echo "$(part MAJOR).$(part MINOR).$(part PATCH)"
