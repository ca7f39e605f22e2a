@echo off
rem Removes what Kontextmenue-einrichten.cmd wrote: the entry "Exporte hier
rem zusammenfassen" on a folder and on a folder's background, for the current
rem user and, run as administrator, for every user of this PC. Nothing else.
setlocal
set "verb=vanto_converter_css_egecko"
set "removed="
for %%R in (HKCU HKLM) do (
  for %%K in ("Directory\shell" "Directory\Background\shell") do (
    reg query "%%R\Software\Classes\%%~K\%verb%" >nul 2>&1
    if not errorlevel 1 (
      reg delete "%%R\Software\Classes\%%~K\%verb%" /f >nul 2>&1
      set "removed=1"
    )
  )
)
reg query "HKLM\Software\Classes\Directory\shell\%verb%" >nul 2>&1
if not errorlevel 1 (
  echo Der Eintrag fuer alle Benutzer bleibt: Zum Entfernen diese Datei mit der rechten
  echo Maustaste "Als Administrator ausfuehren".
  pause
  exit /b 1
)
if defined removed (echo Der Eintrag "Exporte hier zusammenfassen" ist entfernt.) else (echo Es war kein Eintrag eingerichtet.)
pause
exit /b 0
