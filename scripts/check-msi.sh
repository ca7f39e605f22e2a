#!/usr/bin/env bash
# Checks the release's Windows Installer package as IT uses it, under Wine in a
# prefix of its own (a PC it never saw): installs it silently and checks the
# files below Program Files, the right-click entry in HKLM (the very values
# Kontextmenue-einrichten.cmd writes) and the entry in Apps & Features; runs the
# entry's command on a folder whose name holds a blank, "&" and an umlaut;
# installs it a second time; upgrades it with a package of a higher version;
# refuses the older one again; uninstalls by product code, leaving no file and
# no key of its own, and the clerk's files and other programs' keys as they were.
#   scripts/check-msi.sh [DIST]    DIST: the release folder (default: dist/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-$root/dist}
helper=$root/build/windows/program/windows_test_helper.exe
version=$("$root/scripts/version.sh")
next=${version%.*}.$((${version##*.} + 1))
name=vanto_converter_css_egecko-$version-windows-x64
[[ -f $dist/$name.msi && -f $dist/$name.zip ]] || { echo "No $dist/$name.msi: run scripts/package-windows.sh" >&2; exit 2; }
"$root/scripts/install-deps.sh" wine wine64 unzip msitools >/dev/null

work=$(mktemp -d /tmp/msi-check-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine wineboot -i >/dev/null 2>&1

fail() {
  echo "MSI check failed: $1" >&2
  exit 1
}
# Wine passes on only the low 8 bits of an exit status: 1603 comes out as 67.
status_of() {
  local status=0
  "$@" >"$work/last.log" 2>&1 || status=$?
  echo "$status"
}
msiexec() { status_of wine msiexec "$@"; }
reg_query() { wine reg query "$1" /s /reg:64 2>/dev/null | tr -d '\r'; }
reg_value() {  # key, value name ("" for the default value)
  local name=(/v "$2")
  [[ -n $2 ]] || name=(/ve)
  wine reg query "$1" "${name[@]}" /reg:64 2>/dev/null | tr -d '\r' | sed -n 's/^    .*    REG_[A-Z_]*    //p'
}
key_exists() { wine reg query "$1" /reg:64 >/dev/null 2>&1; }

classes='HKLM\Software\Classes'
verb_keys=("$classes\\Directory\\shell\\vanto_converter_css_egecko"
  "$classes\\Directory\\Background\\shell\\vanto_converter_css_egecko")
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
installed=$WINEPREFIX/drive_c/Program\ Files/vanto\ Converter\ CSS\ eGecko
files=(Exporte-zusammenfassen.exe LIESMICH.txt THIRD-PARTY-NOTICES.txt vanto_converter_css_egecko.exe)
product_code=$("$root/scripts/build-msi.sh" --product-code "$version")
next_code=$("$root/scripts/build-msi.sh" --product-code "$next")
unzip -q "$dist/$name.zip" -d "$work/zip"
verbs() { for key in "${verb_keys[@]}"; do reg_query "$key"; done; }
entries() { reg_query "$uninstall" | grep -c '^    DisplayName    REG_SZ    vanto Converter CSS eGecko$' || true; }

# What the set-up script writes for all users from below Program Files: the package must write the same.
mkdir -p "$installed"
cp "$work/zip/"* "$installed/"
[[ $(cd "$installed" && status_of wine cmd /c Kontextmenue-einrichten.cmd /alle /quiet) == 0 ]] ||
  { cat "$work/last.log"; fail "the set-up script did not set up the entry"; }
verbs >"$work/script-verbs.txt"
[[ $(cd "$installed" && status_of wine cmd /c Kontextmenue-entfernen.cmd /quiet) == 0 ]] || fail "the removal script failed"
rm -rf "$installed"
for key in "${verb_keys[@]}"; do ! key_exists "$key" || fail "the removal script left $key"; done
# Another program's entry, which uninstalling must leave alone.
wine reg add "$classes\\Directory\\shell\\anderes_programm" /ve /d "Ein anderes Programm" /f /reg:64 >/dev/null

[[ $(msiexec /i "$dist/$name.msi" /qn) == 0 ]] || { cat "$work/last.log"; fail "msiexec /i /qn did not return 0"; }
[[ $(cd "$installed" && ls | tr '\n' ' ') == "${files[*]} " ]] || fail "installed are: $(ls "$installed" | tr '\n' ' ')"
for file in "${files[@]}"; do cmp -s "$installed/$file" "$work/zip/$file" || fail "$file differs from the zip's"; done
echo "Installed below C:\\Program Files\\vanto Converter CSS eGecko: ${files[*]}, as in the zip"
verbs >"$work/verbs.txt"
diff "$work/script-verbs.txt" "$work/verbs.txt" >&2 || fail "the package's right-click entry differs from the set-up script's"
grep -qxF '    (Default)    REG_SZ    "C:\Program Files\vanto Converter CSS eGecko\Exporte-zusammenfassen.exe" "%V"' \
  "$work/verbs.txt" || fail "the entry's command does not start the installed launcher"
echo "The right-click entry, for all users, with the values the set-up script writes:"
sed 's/^/    /' "$work/verbs.txt"

[[ $(entries) == 1 ]] || fail "Apps & Features lists $(entries) entries"
[[ $(reg_value "$uninstall\\$product_code" DisplayName) == "vanto Converter CSS eGecko" &&
  $(reg_value "$uninstall\\$product_code" DisplayVersion) == "$version" &&
  $(reg_value "$uninstall\\$product_code" Publisher) == vanto ]] || fail "the Apps & Features entry is not $product_code"
icon=$(reg_query "$classes\\Installer\\Products" | sed -n 's/^    ProductIcon    REG_SZ    //p')
[[ $icon == "C:\\windows\\Installer\\$product_code\\"* && -s $WINEPREFIX/drive_c/windows/Installer/$product_code/$(basename "${icon//\\//}") ]] ||
  fail "no product icon: '$icon'"
grep -qF "msiexec /x $product_code /qn" "$work/zip/LIESMICH.txt" || fail "LIESMICH.txt does not name $product_code"
echo "Apps & Features (the product code as LIESMICH.txt names it):"
reg_query "$uninstall\\$product_code" | grep -E '^    (DisplayName|DisplayVersion|Publisher|UninstallString) ' |
  sed 's/^/    /'
echo "    ProductIcon    $icon"

# The entry's command on a folder such as a clerk's, and the program run directly on a copy of it.
folder="$WINEPREFIX/drive_c/Lohn März & Co"
mkdir -p "$folder" "$work/direct"
cp -r "$root/examples/." "$folder"
cp -r "$root/examples/." "$work/direct"
[[ $(status_of wine "$helper" run-verb "${verb_keys[0]}\\command" 'C:\Lohn März & Co') == 0 ]] ||
  { cat "$work/last.log"; fail "the entry's command failed"; }
for ((i = 0; i < 600; i++)); do
  [[ -f $folder/log.txt && ! -e $folder/.vanto_converter_css_egecko.lock ]] && break
  sleep 0.1
done
[[ -f $folder/log.txt && ! -e $folder/.vanto_converter_css_egecko.lock ]] || fail "the entry's run did not end in 60 s"
(cd "$work/direct" && status_of wine "$installed/vanto_converter_css_egecko.exe" >/dev/null)
without_times() { cut -c21- "$1"; }
diff <(without_times "$folder/log.txt") <(without_times "$work/direct/log.txt") >&2 ||
  fail "the entry's run logged otherwise than a direct run"
summaries=$(cd "$folder" && ls -- *Zusammenfassung*)
[[ $summaries == "$(cd "$work/direct" && ls -- *Zusammenfassung*)" && -n $summaries ]] || fail "other summaries"
for summary in $summaries; do cmp -s "$folder/$summary" "$work/direct/$summary" || fail "$summary differs"; done
echo "The entry's command ran the program in C:\\Lohn März & Co: $(wc -l <<<"$summaries") summaries and log.txt as a direct run"

[[ $(msiexec /i "$dist/$name.msi" /qn) == 0 ]] || fail "installing the same package again did not return 0"
[[ $(entries) == 1 ]] || fail "after a second install Apps & Features lists $(entries) entries"
for file in "${files[@]}"; do cmp -s "$installed/$file" "$work/zip/$file" || fail "a second install changed $file"; done
echo "Installed a second time: 0, one entry, the same files"

# A package of the next version (its guide says so) replaces this one in place.
mkdir "$work/next"
cp "$work/zip/"* "$work/next/"
sed -i "s/(Version $version)/(Version $next)/" "$work/next/LIESMICH.txt"
"$root/scripts/build-msi.sh" "$work/next" "$next" "$(date +%s)" "$work/next.msi"
[[ $(msiexec /i "$work/next.msi" /qn) == 0 ]] || fail "the upgrade did not return 0"
[[ $(entries) == 1 ]] || fail "after the upgrade Apps & Features lists $(entries) entries"
[[ $(reg_value "$uninstall\\$next_code" DisplayVersion) == "$next" ]] || fail "version $next is not listed"
! key_exists "$uninstall\\$product_code" || fail "version $version is still listed"
grep -q "(Version $next)" "$installed/LIESMICH.txt" || fail "the upgrade left the old LIESMICH.txt"
[[ $(cd "$installed" && ls | tr '\n' ' ') == "${files[*]} " ]] || fail "after the upgrade: $(ls "$installed" | tr '\n' ' ')"
echo "Upgraded to $next in place: 0, one entry (version $next), the new files"

msiinfo export "$dist/$name.msi" LaunchCondition | tr -d '\r' | grep -qF \
  $'NOT WIX_DOWNGRADE_DETECTED\tAuf diesem PC ist bereits eine neuere Version von [ProductName] installiert.' ||
  fail "no German message for a downgrade"
[[ $(msiexec /i "$dist/$name.msi" /qn /l*v "$work/downgrade.log") == $((1603 % 256)) ]] ||
  fail "installing $version over $next did not fail with 1603"
grep -qF "WIX_DOWNGRADE_DETECTED = $next_code" "$work/downgrade.log" || fail "the downgrade was not detected"
[[ $(reg_value "$uninstall\\$next_code" DisplayVersion) == "$next" ]] || fail "the refused downgrade changed the entry"
grep -q "(Version $next)" "$installed/LIESMICH.txt" || fail "the refused downgrade changed the files"
echo "Installing $version over $next is refused: 1603, by the launch condition with the German message"

clerk_files=$(ls -A "$folder" | wc -l)
[[ $(msiexec /x "$next_code" /qn) == 0 ]] || fail "msiexec /x /qn did not return 0"
[[ ! -e $installed ]] || fail "left behind: $(ls -A "$installed" | tr '\n' ' ')"
for key in "${verb_keys[@]}" "$uninstall\\$next_code"; do ! key_exists "$key" || fail "left behind: $key"; done
[[ -z $(reg_query "$classes\\Installer\\Products" | grep 'vanto') ]] || fail "the installer still knows the product"
[[ $(entries) == 0 ]] || fail "Apps & Features still lists it"
key_exists "$classes\\Directory\\shell\\anderes_programm" || fail "another program's entry was removed"
[[ $(ls -A "$folder" | wc -l) == "$clerk_files" && -f $folder/log.txt ]] || fail "the clerk's files were touched"
echo "Uninstalled by product code: 0; no file, no key of its own left; the clerk's $clerk_files files and"
echo "another program's entry are still there"
