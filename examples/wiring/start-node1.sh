#!/bin/sh
# Starts node 1 of the BBS under dosemu2, with the drive mapping that tolvane
# needs when NODE1.BAT runs it through dosemu2's UNIX command.
#
# dosemu2 hands its own environment to the host programs that UNIX starts, so
# DOS_DRIVE_C is exported here. It must be the directory that dosemu2 uses as
# drive C: its default is ~/.dosemu/drive_c; with the BBS in /srv/bbs/drive_c,
# make that a symbolic link:  ln -s /srv/bbs/drive_c ~/.dosemu/drive_c
set -eu
set -a
. /etc/dropsuite/drives.env
set +a
exec dosemu -E 'C:\BBS\NODE1\NODE1.BAT'
