#!/bin/sh
# A bare telnet door with no BBS: one guest caller at a time on the guest
# node of the game directory /srv/tollvane, with the connection on standard
# input and output (socat's EXEC with nofork, inetd, or systemd's
# tollvane@.service). Copy it into the game directory and make it
# executable:
#   install -m 755 telnet-door.sh /srv/tollvane/telnet-door.sh
# GUEST.CFG (beside this file) names /srv/tollvane/guest on line 1; this
# script writes the caller's DOOR32.SYS into /srv/tollvane/guest-bbs, never
# into the door's own drop-file directory.
#   socat TCP-LISTEN:2323,reuseaddr,fork EXEC:/srv/tollvane/telnet-door.sh,nofork
cd /srv/tollvane || exit 1
mkdir -p /srv/tollvane/guest /srv/tollvane/guest-bbs || exit 1
printf '0\r\n0\r\n0\r\nGuest line\r\n0\r\nGuest Caller\r\nGuest\r\n10\r\n30\r\n1\r\n1\r\n' \
    > /srv/tollvane/guest-bbs/DOOR32.SYS || exit 1
RV_TELNET=ON exec /usr/bin/tlvn-bridge /srv/tollvane/guest-bbs/DOOR32.SYS -- \
    /usr/bin/tollvane GUEST.CFG /N1 /STDIO 2>>/srv/tollvane/door-errors.log
