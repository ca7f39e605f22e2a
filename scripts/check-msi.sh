#!/usr/bin/env bash
# Checks the release's Windows Installer package as IT uses it, under Wine in a
# prefix of its own (a PC it never saw): its tables (short and long names, the
# programs' file versions and language and no file hash for them, code page
# 1252, the Upgrade rows, the launch conditions, what Apps & Features shows);
# refuses an INSTALLFOLDER outside Program Files; tries the guide's deliberate
# replacement (REINSTALL=ALL REINSTALLMODE=vamus) on the fresh prefix, where it
# returns 0 and installs nothing; installs it silently and checks the files
# below Program Files, the right-click entry in HKLM (the very values
# "Exporte-zusammenfassen.exe /einrichten" writes), which the launcher's
# /entfernen leaves to the package, and the entry in Apps & Features (its
# Uninstall key the one the guide gates that replacement on); runs the
# entry's command on a folder whose name holds a blank, "&" and an umlaut;
# installs it a second time; installs a rebuilt package of the same version but
# other bytes, which replaces nothing unless asked for with REINSTALL=ALL
# REINSTALLMODE=vamus; upgrades it with a package of a higher version; refuses
# the older one again; uninstalls by product code, leaving no file and no key of
# its own, and the clerk's files and other programs' keys as they were.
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
files=(Exporte-zusammenfassen.exe IT-Hinweise.txt Kurzanleitung.txt THIRD-PARTY-NOTICES.txt vanto_converter_css_egecko.exe)
unzip -q "$dist/$name.zip" -d "$work/zip"
product_code=$("$root/scripts/build-msi.sh" --product-code "$version")
upgrade_code=$("$root/scripts/build-msi.sh" --upgrade-code)
table() { msiinfo export "$1" "$2" | tr -d '\r'; }

# The tables Windows Installer's validation looks at: a short and a long name for
# every file and the folder, the programs' file versions (the version resource's
# FILEVERSION, the version and 0) and language (1031) and no file hash for them
# (ICE60), the database's code page, and an upgrade range that ends below this
# very version (ICE61).
package=$dist/$name.msi
echo "The package's File table:"
table "$package" File | sed 's/^/    /'
for row in "Program"$'\t'"Program"$'\t'"VANTO_~1.EXE|vanto_converter_css_egecko.exe"$'\t'"[0-9]*"$'\t'"$version.0"$'\t1031\t' \
  "Launcher"$'\t'"Launcher"$'\t'"EXPORT~1.EXE|Exporte-zusammenfassen.exe"$'\t'"[0-9]*"$'\t'"$version.0"$'\t1031\t' \
  "ClerkGuide"$'\t'"ClerkGuide"$'\t'"KURZAN~1.TXT|Kurzanleitung.txt"$'\t'"[0-9]*"$'\t'$'\t' \
  "ItGuide"$'\t'"ItGuide"$'\t'"IT-HIN~1.TXT|IT-Hinweise.txt"$'\t'"[0-9]*"$'\t'$'\t' \
  "Notices"$'\t'"Notices"$'\t'"THIRD-~1.TXT|THIRD-PARTY-NOTICES.txt"$'\t'"[0-9]*"$'\t'$'\t'; do
  table "$package" File | grep -q "^$row" || fail "no File row $row"
done
[[ $(table "$package" File | tail -n +4 | wc -l) == 5 ]] || fail "the File table holds other files"
[[ $(table "$package" MsiFileHash | tail -n +4 | cut -f1 | sort | tr '\n' ' ') == "ClerkGuide ItGuide Notices " ]] ||
  fail "file hashes other than those of the unversioned files: $(table "$package" MsiFileHash | tail -n +4 | cut -f1)"
table "$package" Directory | grep -qxF $'INSTALLFOLDER\tProgramFiles64Folder\tVANTOC~1|vanto Converter CSS eGecko' ||
  fail "the folder has no short name"
[[ $(table "$package" _ForceCodepage | sed -n 3p) == $'1252\t_ForceCodepage' ]] || fail "the code page is not 1252"
table "$package" Upgrade | grep -qxF "$upgrade_code"$'\t\t'"$version"$'\t\t1\t\tWIX_UPGRADE_DETECTED' ||
  fail "the upgrade range does not end below version $version"
table "$package" Upgrade | grep -qxF "$upgrade_code"$'\t'"$version"$'\t\t\t2\t\tWIX_DOWNGRADE_DETECTED' ||
  fail "no downgrade row"
table "$package" Property | grep -qxF $'MSIRESTARTMANAGERCONTROL\tDisable' || fail "the Restart Manager is not off"
table "$package" Property | grep -qxF $'ProductCode\t'"$product_code" || fail "the product code is not $product_code"
table "$package" Property | grep -qxF $'ARPNOREPAIR\t1' || fail "Apps & Features offers a repair"
table "$package" CustomAction | grep -qxF $'SetInstallLocation\t51\tARPINSTALLLOCATION\t[INSTALLFOLDER]\t' &&
  table "$package" InstallExecuteSequence | grep -qxF $'SetInstallLocation\t\t1001' ||
  fail "the install location is not set after CostFinalize"
echo "Short names for every file and the folder, file version $version.0 and language 1031 of both programs,"
echo "file hashes for the guides and notices only, code page 1252, the Upgrade rows (older versions only:"
echo "attributes 1) and the launch conditions:"
table "$package" Upgrade | tail -n +4 | sed 's/^/    /'
table "$package" LaunchCondition | tail -n +4 | sed 's/^/    /'
verbs() { for key in "${verb_keys[@]}"; do reg_query "$key"; done; }
entries() { reg_query "$uninstall" | grep -c '^    DisplayName    REG_SZ    vanto Converter CSS eGecko$' || true; }

# What the launcher's set-up writes for all users from below Program Files: the package must write the same.
mkdir -p "$installed"
cp "$work/zip/"* "$installed/"
[[ $(status_of wine "$installed/Exporte-zusammenfassen.exe" /einrichten /alle /quiet) == 0 ]] ||
  { cat "$work/last.log"; fail "the launcher did not set up the entry"; }
verbs >"$work/script-verbs.txt"
[[ $(status_of wine "$installed/Exporte-zusammenfassen.exe" /entfernen /quiet) == 0 ]] ||
  { cat "$work/last.log"; fail "the launcher did not remove the entry"; }
rm -rf "$installed"
for key in "${verb_keys[@]}"; do ! key_exists "$key" || fail "the launcher's removal left $key"; done
# Another program's entry, which uninstalling must leave alone.
wine reg add "$classes\\Directory\\shell\\anderes_programm" /ve /d "Ein anderes Programm" /f /reg:64 >/dev/null

# Every user's entry would run what lies in INSTALLFOLDER: the package takes no
# folder outside Program Files, also not one that only begins there.
for folder in 'C:\users\Public\vanto\' 'C:\Program Files\..\users\Public\vanto\'; do
  [[ $(msiexec /i "$dist/$name.msi" /qn /norestart INSTALLFOLDER="$folder") == $((1603 % 256)) ]] ||
    fail "INSTALLFOLDER=$folder was not refused with 1603"
  [[ ! -e $WINEPREFIX/drive_c/users/Public/vanto && $(entries) == 0 ]] || fail "INSTALLFOLDER=$folder installed something"
done
echo "INSTALLFOLDER=C:\users\Public\vanto\ (also by way of C:\Program Files\..\) refused: 1603, nothing installed"

# The guide's deliberate replacement (REINSTALL=ALL REINSTALLMODE=vamus) on a PC
# that has no package of this version: Windows Installer reinstalls only what is
# installed, so it returns 0 and installs nothing. That is why the guide gates
# it on this version's Uninstall key, which only an installed package writes.
gate="$uninstall\\$product_code"
! key_exists "$gate" || fail "a fresh prefix has $gate"
fresh_status=$(msiexec /i "$dist/$name.msi" REINSTALL=ALL REINSTALLMODE=vamus /qn /norestart)
[[ $fresh_status == 0 ]] || { cat "$work/last.log"; fail "REINSTALL=ALL on a PC without the product returned $fresh_status"; }
[[ ! -e $installed && $(entries) == 0 ]] && ! key_exists "$gate" || fail "REINSTALL=ALL installed something on a PC without the product"
for key in "${verb_keys[@]}"; do ! key_exists "$key" || fail "REINSTALL=ALL on a PC without the product wrote $key"; done
echo "REINSTALL=ALL REINSTALLMODE=vamus on a PC without the product: $fresh_status, and nothing installed"
echo "(no file, no entry, no $gate: the key the guide gates that line on)"

[[ $(msiexec /i "$dist/$name.msi" /qn /norestart) == 0 ]] ||
  { cat "$work/last.log"; fail "msiexec /i /qn /norestart did not return 0"; }
[[ $(cd "$installed" && ls | tr '\n' ' ') == "${files[*]} " ]] || fail "installed are: $(ls "$installed" | tr '\n' ' ')"
for file in "${files[@]}"; do cmp -s "$installed/$file" "$work/zip/$file" || fail "$file differs from the zip's"; done
echo "Installed below C:\\Program Files\\vanto Converter CSS eGecko: ${files[*]}, as in the zip"
verbs >"$work/verbs.txt"
diff "$work/script-verbs.txt" "$work/verbs.txt" >&2 || fail "the package's right-click entry differs from the launcher's"
grep -qxF '    (Default)    REG_SZ    "C:\Program Files\vanto Converter CSS eGecko\Exporte-zusammenfassen.exe" "%V"' \
  "$work/verbs.txt" || fail "the entry's command does not start the installed launcher"
echo "The right-click entry, for all users, with the values \"Exporte-zusammenfassen.exe /einrichten\" writes:"
sed 's/^/    /' "$work/verbs.txt"

[[ $(entries) == 1 ]] || fail "Apps & Features lists $(entries) entries"
key_exists "$gate" || fail "the installed package wrote no $gate, the gate of the deliberate replacement"
[[ $(reg_value "$uninstall\\$product_code" DisplayName) == "vanto Converter CSS eGecko" &&
  $(reg_value "$uninstall\\$product_code" DisplayVersion) == "$version" &&
  $(reg_value "$uninstall\\$product_code" Publisher) == vanto ]] || fail "the Apps & Features entry is not $product_code"
icon=$(reg_query "$classes\\Installer\\Products" | sed -n 's/^    ProductIcon    REG_SZ    //p')
[[ $icon == "C:\\windows\\Installer\\$product_code\\"* && -s $WINEPREFIX/drive_c/windows/Installer/$product_code/$(basename "${icon//\\//}") ]] ||
  fail "no product icon: '$icon'"
[[ $(reg_value "$uninstall\\$product_code" InstallLocation) == 'C:\Program Files\vanto Converter CSS eGecko\' &&
  $(reg_value "$uninstall\\$product_code" NoRepair) == 0x1 ]] || fail "Apps & Features has no install location or offers a repair"
grep -qF "msiexec /x $product_code /qn /norestart" "$work/zip/IT-Hinweise.txt" ||
  fail "IT-Hinweise.txt does not name $product_code"
grep -qF "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code" "$work/zip/IT-Hinweise.txt" ||
  fail "IT-Hinweise.txt does not gate the deliberate replacement on $gate"
echo "Apps & Features (the product code as IT-Hinweise.txt names it):"
reg_query "$uninstall\\$product_code" | grep -E '^    (DisplayName|DisplayVersion|Publisher|UninstallString|InstallLocation|NoRepair|Contact) ' |
  sed 's/^/    /'
echo "    ProductIcon    $icon"

# The launcher's removal, elevated as every Wine process is, leaves the package's entry to the package.
removal_status=$(status_of wine "$installed/Exporte-zusammenfassen.exe" /entfernen /quiet)
[[ $removal_status == 0 ]] && grep -qF "gehört zum Windows-Installer-Paket und bleibt" "$work/last.log" ||
  { cat "$work/last.log"; fail "the launcher's /entfernen did not leave the package's entry alone: $removal_status"; }
verbs | diff "$work/verbs.txt" - >&2 || fail "the launcher's /entfernen changed the package's entry"
echo "\"Exporte-zusammenfassen.exe /entfernen\" beside the package: 0, the package's entry stays"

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

[[ $(msiexec /i "$dist/$name.msi" /qn /norestart) == 0 ]] || fail "installing the same package again did not return 0"
[[ $(entries) == 1 ]] || fail "after a second install Apps & Features lists $(entries) entries"
for file in "${files[@]}"; do cmp -s "$installed/$file" "$work/zip/$file" || fail "a second install changed $file"; done
echo "Installed a second time: 0, one entry, the same files"

# A package of the same version rebuilt with other bytes (as the office's signed
# one beside the unsigned one) is the same product: it replaces nothing by
# itself (Windows refuses it with 1638; Wine's installer returns 0 and changes
# nothing), only when IT asks for the update in place; and the first package
# again does not bring the old files back.
mkdir "$work/rebuilt"
cp "$work/zip/"* "$work/rebuilt/"
printf 'Neu gepackt.\r\n' >>"$work/rebuilt/THIRD-PARTY-NOTICES.txt"
"$root/scripts/build-msi.sh" "$work/rebuilt" "$version" "$(date +%s)" "$work/rebuilt.msi"
msiinfo export "$work/rebuilt.msi" Property | tr -d '\r' | grep -qxF $'ProductCode\t'"$product_code" ||
  fail "the rebuilt package of $version has another product code"
same_files() {  # folder
  for file in "${files[@]}"; do cmp -s "$installed/$file" "$1/$file" || return 1; done
}
rebuilt_status=$(msiexec /i "$work/rebuilt.msi" /qn /norestart)
[[ $rebuilt_status == 0 || $rebuilt_status == $((1638 % 256)) ]] || fail "the rebuilt package returned $rebuilt_status"
same_files "$work/zip" && [[ $(entries) == 1 ]] || fail "the rebuilt package replaced the first by itself"
in_place_status=$(msiexec /i "$work/rebuilt.msi" /qn /norestart REINSTALL=ALL REINSTALLMODE=vamus)
[[ $in_place_status == 0 ]] || { cat "$work/last.log"; fail "the update in place returned $in_place_status"; }
same_files "$work/rebuilt" && [[ $(entries) == 1 ]] || fail "the update in place did not install the rebuilt files"
again_status=$(msiexec /i "$dist/$name.msi" /qn /norestart)
[[ $again_status == 0 || $again_status == $((1638 % 256)) ]] || fail "the first package again returned $again_status"
same_files "$work/rebuilt" && [[ $(entries) == 1 ]] || fail "the first package again brought its files back"
[[ $(reg_value "$uninstall\\$product_code" DisplayVersion) == "$version" ]] || fail "$product_code is not listed"
echo "The same version rebuilt with other bytes: $rebuilt_status and nothing replaced; with REINSTALL=ALL"
echo "REINSTALLMODE=vamus: $in_place_status, the new files, one entry; the first package again: $again_status, no flip back"

# A package of the next version (its guides say so) replaces this one in place.
mkdir "$work/next"
cp "$work/zip/"* "$work/next/"
sed -i "s/(Version $version)/(Version $next)/" "$work/next/Kurzanleitung.txt" "$work/next/IT-Hinweise.txt"
next_code=$("$root/scripts/build-msi.sh" --product-code "$next")
"$root/scripts/build-msi.sh" "$work/next" "$next" "$(date +%s)" "$work/next.msi"
next_status=$(msiexec /i "$work/next.msi" /qn /norestart)
[[ $next_status == 0 ]] || fail "the upgrade returned $next_status, not 0"
[[ $(entries) == 1 ]] || fail "after the upgrade Apps & Features lists $(entries) entries"
[[ $(reg_value "$uninstall\\$next_code" DisplayVersion) == "$next" ]] || fail "version $next is not listed"
! key_exists "$uninstall\\$product_code" || fail "version $version is still listed"
grep -q "(Version $next)" "$installed/Kurzanleitung.txt" || fail "the upgrade left the old Kurzanleitung.txt"
[[ $(cd "$installed" && ls | tr '\n' ' ') == "${files[*]} " ]] || fail "after the upgrade: $(ls "$installed" | tr '\n' ' ')"
echo "Upgraded to $next in place: $next_status, one entry (version $next), the new files"

msiinfo export "$dist/$name.msi" LaunchCondition | tr -d '\r' | grep -qF \
  $'NOT WIX_DOWNGRADE_DETECTED\tAuf diesem PC ist bereits eine neuere Version von [ProductName] installiert.' ||
  fail "no German message for a downgrade"
[[ $(msiexec /i "$dist/$name.msi" /qn /norestart /l*v "$work/downgrade.log") == $((1603 % 256)) ]] ||
  fail "installing $version over $next did not fail with 1603"
grep -qF "WIX_DOWNGRADE_DETECTED = $next_code" "$work/downgrade.log" || fail "the downgrade was not detected"
[[ $(reg_value "$uninstall\\$next_code" DisplayVersion) == "$next" ]] || fail "the refused downgrade changed the entry"
grep -q "(Version $next)" "$installed/Kurzanleitung.txt" || fail "the refused downgrade changed the files"
echo "Installing $version over $next is refused: 1603, by the launch condition with the German message"

clerk_files=$(ls -A "$folder" | wc -l)
[[ $(msiexec /x "$next_code" /qn /norestart) == 0 ]] || fail "msiexec /x /qn /norestart did not return 0"
[[ ! -e $installed ]] || fail "left behind: $(ls -A "$installed" | tr '\n' ' ')"
for key in "${verb_keys[@]}" "$uninstall\\$next_code"; do ! key_exists "$key" || fail "left behind: $key"; done
[[ -z $(reg_query "$classes\\Installer\\Products" | grep 'vanto') ]] || fail "the installer still knows the product"
[[ $(entries) == 0 ]] || fail "Apps & Features still lists it"
key_exists "$classes\\Directory\\shell\\anderes_programm" || fail "another program's entry was removed"
[[ $(ls -A "$folder" | wc -l) == "$clerk_files" && -f $folder/log.txt ]] || fail "the clerk's files were touched"
echo "Uninstalled by product code: 0; no file, no key of its own left; the clerk's $clerk_files files and"
echo "another program's entry are still there"
