#!/bin/sh
# One telnet caller on the first free node of the game directory: for
# systemd's tollvane@.service (one instance a connection, the socket on
# standard input and output), or socat's EXEC with nofork. The game
# directory is laid out with tlvn-setup for as many nodes as callers may
# play at once:
#   tlvn-setup --nodes 4 --owner bbs /srv/tollvane
#   install -m 755 tollvane-node.sh /srv/tollvane/tollvane-node.sh
# A node is busy while its lock file telnet/nodeN/NODE.LCK is held; the
# lock goes with the last process of the session, so a node is never given
# to two callers. Nothing keeps a guest's minutes (DOOR32.SYS, --back none).
GAME="${TOLLVANE_GAME:-/srv/tollvane}"
NODES="${TOLLVANE_NODES:-4}"
BUSY=200
cd "$GAME" || exit 1
n=1
while [ "$n" -le "$NODES" ]; do
    bbs="$GAME/telnet/node$n"
    mkdir -p "$bbs" || exit 1
    # The BBS's drop file for this caller (comm type 0, 30 minutes, ANSI,
    # node n), written while the node's lock is held.
    flock -n -E "$BUSY" "$bbs/NODE.LCK" sh -c '
        printf "0\r\n0\r\n0\r\nTollvane telnet\r\n0\r\nGuest Caller\r\nGuest\r\n10\r\n30\r\n1\r\n%s\r\n" "$1" \
            > "$2/DOOR32.SYS" || exit 1
        RV_TELNET=ON exec /usr/bin/tlvn-bridge "$2/DOOR32.SYS" -- \
            /usr/bin/tollvane "NODE$1.CFG" "/N$1" /STDIO' sh "$n" "$bbs" \
        2>>"$GAME/door-errors.log"
    code=$?
    [ "$code" -eq "$BUSY" ] || exit "$code"
    n=$((n + 1))
done
printf 'All %s nodes are busy. Please call again later.\r\n' "$NODES"
exit 1
