@ECHO OFF
REM NODE1.BAT - node 1 of the BBS under dosemu2, with tolvane after each call.
REM
REM dosemu2 starts host programs from DOS with its UNIX command. The program
REM must be listed in $_unix_exec of ~/.dosemu/.dosemurc, for example
REM     $_unix_exec = "/usr/bin/tolvane"
REM and it gets the environment that dosemu2 itself was started with, not the
REM DOS environment: export DOS_DRIVE_C before starting dosemu2 (see
REM start-node1.sh); a SET inside DOS does not reach tolvane.
REM DOS_DRIVE_C must name the host directory that dosemu2 shows as drive C.

:NEXTCALL
CD \BBS\NODE1
REM Your usual TriBBS command line for node 1 goes here, unchanged. TriBBS
REM writes C:\BBS\NODE1\TRIBBS.SYS and the callers log C:\BBS\MWORK\CALLERS.LOG
REM and comes back to this batch file when the call has ended.
C:\BBS\TRIBBS.EXE

REM After every call. tolvane's exit status is always 0, so ERRORLEVEL tests
REM that follow still see what they expect.
UNIX /usr/bin/tolvane C:\BBS\NODE1\TOLVANE.CFG

GOTO NEXTCALL
