@echo off
rem Registers WexlCalc.dll as the COM server of the class WexlCalc.WexlUtlCalc.1.
rem   register.cmd         machine-wide, for every user (from a command prompt run as administrator)
rem   register.cmd /user   for the current user alone, under HKEY_CURRENT_USER\Software\Classes
rem On 64-bit Windows both DLLs are registered, each by the regsvr32 of its own bitness, so that
rem 32-bit programs find x86\WexlCalc.dll and 64-bit programs x64\WexlCalc.dll; on 32-bit
rem Windows x86\WexlCalc.dll alone. The DLLs stay where they are: registration records their
rem path, so unpack the package where it is to stay first.
rem Exit status: 0 done; 1 a step failed, and the steps after it were not tried (unregister.cmd
rem removes what was registered); 2 wrong usage.
setlocal EnableExtensions DisableDelayedExpansion
rem A variable named ERRORLEVEL would hide the exit statuses the steps below read.
set "ERRORLEVEL="
set "me=%~nx0"
set "here=%~dp0"
set "scope=machine-wide"
set "userflags="
rem The arguments as given, in brackets: an empty one ("") is an argument too.
if not [%2]==[] goto usage
if [%1]==[] goto start
if /i "%~1"=="/user" goto user
if "%~1"=="/?" goto help
if /i "%~1"=="/help" goto help
goto usage

:user
set "scope=for the current user"
set "userflags=/n /i:user"

:start
rem The regsvr32 of each bitness. A 32-bit command prompt on 64-bit Windows sees the 64-bit
rem system folder as Sysnative (its System32 is the 32-bit one).
set "regsvr32_x64="
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "regsvr32_x64=%SystemRoot%\Sysnative\regsvr32.exe"
if not defined regsvr32_x64 if exist "%SystemRoot%\SysWOW64\regsvr32.exe" set "regsvr32_x64=%SystemRoot%\System32\regsvr32.exe"
set "regsvr32_x86=%SystemRoot%\System32\regsvr32.exe"
if defined regsvr32_x64 set "regsvr32_x86=%SystemRoot%\SysWOW64\regsvr32.exe"

call :need x86
if errorlevel 1 exit /b 1
if not defined regsvr32_x64 goto need_done
call :need x64
if errorlevel 1 exit /b 1
:need_done

call :register x86 "%regsvr32_x86%" 32-bit
if errorlevel 1 exit /b 1
if not defined regsvr32_x64 goto done
call :register x64 "%regsvr32_x64%" 64-bit
if errorlevel 1 exit /b 1
:done
echo %me%: WexlCalc is registered %scope%.
exit /b 0

rem :need FOLDER - the DLL of FOLDER is there.
:need
if exist "%here%%~1\WexlCalc.dll" exit /b 0
>&2 echo %me%: "%here%%~1\WexlCalc.dll" is missing; run %me% in the unpacked package, beside its x86 and x64 folders.
exit /b 1

rem :register FOLDER REGSVR32 BITS
:register
set "dll=%here%%~1\WexlCalc.dll"
"%~2" /s %userflags% "%dll%"
set "status=%errorlevel%"
if "%status%"=="0" goto register_done
>&2 echo %me%: registering "%dll%" %scope% failed: the %~3 regsvr32 ended with status %status%.
if "%status%"=="3" >&2 echo %me%: regsvr32 could not load the DLL: is the file damaged?
if "%status%"=="5" if "%scope%"=="machine-wide" >&2 echo %me%: machine-wide registration needs a command prompt run as administrator; "%me% /user" registers for the current user alone.
exit /b 1
:register_done
echo %me%: registered "%dll%" %scope% (%~3).
exit /b 0

:help
echo Registers WexlCalc.dll with COM: both DLLs on 64-bit Windows, each by the regsvr32 of its
echo own bitness; the 32-bit DLL on 32-bit Windows. unregister.cmd removes them again.
echo.
echo   %me%         machine-wide (run the command prompt as administrator)
echo   %me% /user   for the current user alone
exit /b 0

:usage
>&2 echo usage: %me% [/user]   (%me% /? says more)
exit /b 2
