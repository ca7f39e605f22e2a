@echo off
rem Adds "Exporte hier zusammenfassen" to Explorer's right-click menu of a folder
rem and of a folder's empty background. The entry starts Exporte-zusammenfassen.exe,
rem which lies next to this file, with the folder; it starts
rem vanto_converter_css_egecko.exe in a window of its own in that folder.
rem
rem   Kontextmenue-einrichten.cmd [/alle] [/quiet]
rem
rem Run elevated (as administrator), or with /alle, it sets up the entry for every
rem user of this PC (HKLM), and only if the programs lie below %ProgramFiles%,
rem where no user can replace them; otherwise for the current user (HKCU).
rem /quiet: no pause at the end, for software distribution.
rem Exit codes: 0 set up; 1 the programs are not next to this file; 2 for all
rem users, but the programs are not below %ProgramFiles%; 3 the registry could
rem not be written (for all users: no administrator rights).
setlocal DisableDelayedExpansion
set "dir=%~dp0"
set "launcher=%~dp0Exporte-zusammenfassen.exe"
set "exe=%~dp0vanto_converter_css_egecko.exe"
set "verb=vanto_converter_css_egecko"
set "programfiles_dir=%ProgramFiles%\"
set "all="
set "quiet="
for %%A in (%*) do (
  if /i "%%~A"=="/alle" set "all=1"
  if /i "%%~A"=="/quiet" set "quiet=1"
)
rem Elevated is what the token says: the High mandatory level (S-1-16-12288).
"%SystemRoot%\System32\whoami.exe" /groups 2>nul | "%SystemRoot%\System32\find.exe" "S-1-16-12288" >nul 2>&1
if not errorlevel 1 set "all=1"
if defined all (
  set "root=HKLM\Software\Classes"
  set "scope=fuer alle Benutzer dieses PCs"
) else (
  set "root=HKCU\Software\Classes"
  set "scope=fuer Sie (nur dieses Benutzerkonto)"
)
rem From here on the paths are used with delayed expansion, so that characters
rem such as & and ^ in them are taken as they are.
setlocal EnableDelayedExpansion
if not exist "!launcher!" goto missing
if not exist "!exe!" goto missing
if not defined all goto write
rem Below %ProgramFiles% if cutting everything up to and including it, and
rem putting it back in front, gives the same path.
call set "below=%%dir:*%ProgramFiles%\=%%"
if /i not "!programfiles_dir!!below!"=="!dir!" goto outside
:write
call :add "Directory\shell"
if errorlevel 1 goto failed
call :add "Directory\Background\shell"
if errorlevel 1 goto failed
echo Der Eintrag "Exporte hier zusammenfassen" ist eingerichtet, !scope!.
echo Er startet: !launcher!
call :done 0
exit /b 0

:add
reg add "!root!\%~1\!verb!" /ve /d "Exporte hier zusammenfassen" /f /reg:64 >nul
if errorlevel 1 exit /b 1
reg add "!root!\%~1\!verb!" /v Icon /d "!exe!" /f /reg:64 >nul
if errorlevel 1 exit /b 1
reg add "!root!\%~1\!verb!" /v MultiSelectModel /d Single /f /reg:64 >nul
if errorlevel 1 exit /b 1
reg add "!root!\%~1\!verb!\command" /ve /d "\"!launcher!\" \"%%V\"" /f /reg:64 >nul
if errorlevel 1 exit /b 1
exit /b 0

:missing
echo Das Programm wurde nicht gefunden: !launcher! und !exe!
echo Diese Datei muss im selben Ordner liegen wie Exporte-zusammenfassen.exe und
echo vanto_converter_css_egecko.exe.
call :done 1
exit /b 1

:outside
echo Fuer alle Benutzer wird der Eintrag nur eingerichtet, wenn das Programm unter
echo !programfiles_dir! liegt, wo kein Benutzer es ersetzen kann. Es liegt in:
echo !dir!
echo Bitte den Ordner dorthin kopieren und diese Datei dort erneut ausfuehren.
call :done 2
exit /b 2

:failed
echo Der Eintrag konnte nicht eingerichtet werden (!root!).
if defined all echo Fuer alle Benutzer: diese Datei mit der rechten Maustaste "Als Administrator ausfuehren".
call :done 3
exit /b 3

:done
if not defined quiet pause
exit /b %1
