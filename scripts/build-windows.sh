#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64: one self-contained
# build/windows/program/vanto_converter_css_egecko.exe (and the helper the
# end-to-end tests use under Wine, and the unit tests of the Windows-only code). RE2 is built for Windows from Debian's source
# package; fmt and spdlog are used header-only from Debian's -dev packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows}
deps=$build/deps
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix dpkg-dev unicode-data python3-six perl googletest

if [[ ! -f $deps/lib/libre2.a ]]; then
  # apt-get source needs a deb-src entry; add one beside each configured Debian source.
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    for sources in /etc/apt/sources.list.d/*.sources; do
      grep -q 'debian' "$sources" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$sources" |
        "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/src-$(basename "$sources")" >/dev/null
    done
    if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/src-list.list >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  rm -rf "$build/re2-source"
  mkdir -p "$build/re2-source"
  (cd "$build/re2-source" && apt-get source -qq re2 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  source_dir=$(find "$build/re2-source" -mindepth 1 -maxdepth 1 -type d -name 're2-*')
  # Debian's source leaves out the generated tables; they are made as Debian's build makes them.
  (cd "$source_dir/re2" &&
    perl make_perl_groups.pl >perl_groups.cc &&
    /usr/bin/python3 make_unicode_casefold.py >unicode_casefold.cc &&
    /usr/bin/python3 make_unicode_groups.py >unicode_groups.cc)
  cmake -S "$source_dir" -B "$build/re2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$deps" \
    -DCMAKE_PROJECT_INCLUDE="$root/cmake/reproducible.cmake" >/dev/null
  cmake --build "$build/re2"
  cmake --install "$build/re2" >/dev/null
fi

mkdir -p "$deps/include"
rm -rf "$deps/include/fmt" "$deps/include/spdlog"
cp -r /usr/include/fmt /usr/include/spdlog "$deps/include/"

CONVERTER_WINDOWS_DEPS=$deps cmake -S "$root" -B "$build/program" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release -DCONVERTER_BUILD_TESTS=OFF \
  -DCONVERTER_GOOGLETEST_SOURCE=/usr/src/googletest -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$build/program"
echo "Built $build/program/vanto_converter_css_egecko.exe"
