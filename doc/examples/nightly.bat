@echo off
rem quorix from a batch job or the Task Scheduler: the nightly report,
rem posted before the tosser runs. ZUMEK is set once with setx (see README.txt).
if not exist C:\FIDO\LOG mkdir C:\FIDO\LOG
cd /d C:\FIDO\LOG
C:\FIDO\QUORIX\quorix.exe -@C:\FIDO\NIGHTLY.OPT -fC:\FIDO\LOG\DAILY.LST > QUORIX.OUT 2> QUORIX.ERR
set code=%errorlevel%
if %code%==0 goto end
if %code%==4 echo report written, posting failed: see QUORIX.ERR
if not %code%==4 echo quorix failed with %code%
:end
type QUORIX.ERR
exit /b %code%
