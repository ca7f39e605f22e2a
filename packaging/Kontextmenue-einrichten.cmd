@echo off
rem Adds "Exporte hier zusammenfassen" to Explorer's right-click menu of a folder
rem and of a folder's empty background. It starts vanto_converter_css_egecko.exe,
rem which lies next to this file, in a window of its own with that folder as the
rem working folder. Run as administrator, it sets up the entry for every user of
rem this PC (HKLM), otherwise for the current user (HKCU). Running it again after
rem the program moved points the entry to the new place.
setlocal DisableDelayedExpansion
set "exe=%~dp0vanto_converter_css_egecko.exe"
set "verb=vanto_converter_css_egecko"
net session >nul 2>&1
if errorlevel 1 (
  set "root=HKCU\Software\Classes"
  set "scope=fuer Sie (nur dieses Benutzerkonto)"
) else (
  set "root=HKLM\Software\Classes"
  set "scope=fuer alle Benutzer dieses PCs"
)
rem From here on the paths are used with delayed expansion, so that characters
rem such as & and ^ in them are taken as they are.
setlocal EnableDelayedExpansion
if not exist "!exe!" (
  echo Das Programm wurde nicht gefunden: !exe!
  echo Diese Datei muss im selben Ordner liegen wie vanto_converter_css_egecko.exe.
  pause
  exit /b 1
)
call :add "Directory\shell"
if errorlevel 1 goto failed
call :add "Directory\Background\shell"
if errorlevel 1 goto failed
echo Der Eintrag "Exporte hier zusammenfassen" ist eingerichtet, !scope!.
echo Er startet: !exe!
pause
exit /b 0

:add
reg add "!root!\%~1\!verb!" /ve /d "Exporte hier zusammenfassen" /f >nul
if errorlevel 1 exit /b 1
reg add "!root!\%~1\!verb!" /v Icon /d "!exe!" /f >nul
if errorlevel 1 exit /b 1
reg add "!root!\%~1\!verb!\command" /ve /d "cmd.exe /c start \"\" /D \"%%V\" \"!exe!\"" /f >nul
if errorlevel 1 exit /b 1
exit /b 0

:failed
echo Der Eintrag konnte nicht eingerichtet werden (!root!).
echo Fuer alle Benutzer: diese Datei mit der rechten Maustaste "Als Administrator ausfuehren".
pause
exit /b 1
