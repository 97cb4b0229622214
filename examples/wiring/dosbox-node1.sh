#!/bin/sh
# Node 1 under DOSBox, which cannot start host programs from DOS: DOSBox runs
# one call and quits, tolvane runs on the host, and the loop starts DOSBox
# again. The host directory mounted as C: is the same DOS_DRIVE_C that tolvane
# uses, so both sides read the same TOLVANE.CFG with the same C:\ paths.
#
# CALL.BAT is the node's batch file without its loop: it starts TriBBS for one
# call and ends. DOSBox runs it with CALL, so that the "exit" after it still
# runs when it ends; a batch file started without CALL takes the place of the
# rest of the command line and DOSBox would stay at its prompt. Starting
# DOSBox anew for each call also means that its cached directory listing of C:
# never misses a file that tolvane created meanwhile. When DOSBox stays
# running instead, type RESCAN in it after tolvane has run, or use DOSBox-X
# and mount with:  mount -nocachedir c /srv/bbs/drive_c
#
# Usage: dosbox-node1.sh [CALLS]
# With CALLS, the loop ends after that many calls (to try the wiring out).
# DROPSUITE_DRIVES names another drives.env than /etc/dropsuite/drives.env.
set -eu
set -a
# shellcheck source=drives.env
. "${DROPSUITE_DRIVES:-/etc/dropsuite/drives.env}"
set +a
calls=${1:-0}
done_calls=0
while [ "$calls" -eq 0 ] || [ "$done_calls" -lt "$calls" ]; do
  dosbox -c "mount c \"$DOS_DRIVE_C\"" -c 'CALL C:\BBS\NODE1\CALL.BAT' -c exit
  tolvane 'C:\BBS\NODE1\TOLVANE.CFG'
  done_calls=$((done_calls + 1))
done
