@echo off
rem Removes what Kontextmenue-einrichten.cmd wrote: the entry "Exporte hier
rem zusammenfassen" on a folder and on a folder's background, for the current
rem user and, run as administrator, for every user of this PC. Nothing else.
rem
rem   Kontextmenue-entfernen.cmd [/quiet]
rem
rem /quiet: no pause at the end. Exit codes: 0 removed, or there was none;
rem 1 the entry for all users is still there (no administrator rights).
setlocal
set "verb=vanto_converter_css_egecko"
set "removed="
set "quiet="
if /i "%~1"=="/quiet" set "quiet=1"
for %%R in (HKCU HKLM) do (
  for %%K in ("Directory\shell" "Directory\Background\shell") do (
    reg query "%%R\Software\Classes\%%~K\%verb%" /reg:64 >nul 2>&1
    if not errorlevel 1 (
      reg delete "%%R\Software\Classes\%%~K\%verb%" /f /reg:64 >nul 2>&1
      set "removed=1"
    )
  )
)
set "left="
for %%K in ("Directory\shell" "Directory\Background\shell") do (
  reg query "HKLM\Software\Classes\%%~K\%verb%" /reg:64 >nul 2>&1
  if not errorlevel 1 set "left=1"
)
if defined left (
  echo Der Eintrag fuer alle Benutzer bleibt: Zum Entfernen diese Datei mit der rechten
  echo Maustaste "Als Administrator ausfuehren".
  if not defined quiet pause
  exit /b 1
)
if defined removed (echo Der Eintrag "Exporte hier zusammenfassen" ist entfernt.) else (echo Es war kein Eintrag eingerichtet.)
if not defined quiet pause
exit /b 0
