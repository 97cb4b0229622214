#!/bin/sh
# Node 1 under DOSBox, which cannot start host programs from DOS: DOSBox runs
# one call and quits, tolvane runs on the host, and the loop starts DOSBox
# again. The host directory mounted as C: is the same DOS_DRIVE_C that tolvane
# uses, so both sides read the same TOLVANE.CFG with the same C:\ paths.
#
# CALL.BAT is the node's batch file without its loop: it starts TriBBS for one
# call and ends. Starting DOSBox anew for each call also means that its cached
# directory listing of C: never misses a file that tolvane created meanwhile.
# When DOSBox stays running instead, type RESCAN in it after tolvane has run,
# or use DOSBox-X and mount with:  mount -nocachedir c /srv/bbs/drive_c
set -eu
set -a
. /etc/dropsuite/drives.env
set +a
while :; do
  dosbox -c "mount c $DOS_DRIVE_C" -c 'C:\BBS\NODE1\CALL.BAT' -c exit
  tolvane 'C:\BBS\NODE1\TOLVANE.CFG'
done
