#!/usr/bin/env bash
# The sysop's road on a clean Debian 12: a minimal root made by debootstrap
# (minbase), the package installed there with apt-get, tlvn-setup run as
# root for the BBS's user bbs, the check as bbs, one hand played as bbs on
# the door's standard input and output, the debug log in the game
# directory, and the package removed and purged.
#   tests/package/check_debian12.sh WORK PACKAGE_DIR
# PACKAGE_DIR holds the tollvane_*.deb to try. The minimal root is made once
# in WORK/base and copied for each run.
# Ends with 77 (the test is skipped, the reason on the last line) when it
# cannot run here: not root, no debootstrap, or no Debian mirror within
# reach (TV_DEBIAN_MIRROR names one; else the machine's apt sources do).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$1"
PKGDIR="$2"
SUITE=bookworm
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

[ "$(id -u)" -eq 0 ] || skip "a Debian 12 root needs root (debootstrap, chroot, a mount of /proc)"
command -v debootstrap >/dev/null 2>&1 ||
    skip "debootstrap is not installed (scripts/install-deps.sh test installs it)"
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed (it plays the caller)"
DEB="$(find "$PKGDIR" -maxdepth 1 -name 'tollvane_*.deb' | sort | tail -1)"
[ -n "$DEB" ] || { echo "FAIL: no tollvane_*.deb in $PKGDIR"; exit 1; }

# The mirror: the one named, or the first URI of this machine's apt sources
# for Debian 12 (deb822 .sources or one-line sources.list).
mirror_from_sources() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v suite="$SUITE" '
            function flush() {
                if (uris != "" && (" " suites " ") ~ (" " suite " ") && types ~ /(^| )deb( |$)/) {
                    split(uris, u, " "); print u[1]; exit
                }
                uris = ""; suites = ""; types = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
            /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
            END { flush() }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v suite="$SUITE" '
            $1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                          if ($(i + 1) == suite) { print $i; exit } }' "$f"
    done
}
MIRROR="${TV_DEBIAN_MIRROR:-$(mirror_from_sources | head -1)}"
MIRROR="${MIRROR%/}"
[ -n "$MIRROR" ] || skip "no Debian 12 mirror in the apt sources (set TV_DEBIAN_MIRROR)"
wget -q --tries=1 --timeout=20 -O /dev/null "$MIRROR/dists/$SUITE/Release" ||
    skip "the Debian mirror $MIRROR cannot be reached from here"

mkdir -p "$WORK"
BASE="$WORK/base"
if [ ! -f "$BASE/.complete" ]; then
    rm -rf "$BASE" "$BASE.new"
    echo "debootstrap --variant=minbase $SUITE from $MIRROR (once, into $BASE)"
    if ! timeout 900 debootstrap --variant=minbase "$SUITE" "$BASE.new" "$MIRROR" \
        >"$WORK/debootstrap.log" 2>&1; then
        tail -5 "$WORK/debootstrap.log"
        rm -rf "$BASE.new"
        skip "debootstrap from $MIRROR did not finish (network?); see $WORK/debootstrap.log"
    fi
    mv "$BASE.new" "$BASE"
    touch "$BASE/.complete"
fi

R="$WORK/root"
cleanup() {
    if mountpoint -q "$R/proc" 2>/dev/null; then umount -l "$R/proc" || true; fi
    if ! mountpoint -q "$R/proc" 2>/dev/null; then rm -rf "$R"; fi
}
trap cleanup EXIT
trap 'cleanup; exit 1' INT TERM HUP
cleanup
cp -a "$BASE" "$R"
mount -t proc proc "$R/proc"
cp /etc/resolv.conf "$R/etc/resolv.conf" 2>/dev/null || true
cp "$DEB" "$R/tmp/"
in_root() { chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
as_bbs() { in_root runuser -u bbs -- "$@"; }
step() { printf '\n$ %s\n' "$*"; }

step "apt-get install ./$(basename "$DEB")"
if ! in_root apt-get update -qq >"$WORK/apt.log" 2>&1; then
    tail -5 "$WORK/apt.log"
    skip "apt-get update in the Debian 12 root failed (network?)"
fi
if ! in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "/tmp/$(basename "$DEB")" >>"$WORK/apt.log" 2>&1; then
    tail -20 "$WORK/apt.log"
    echo "FAIL: the package does not install on a clean Debian 12"
    exit 1
fi
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' tollvane

step "useradd -m bbs"
in_root useradd -m -s /bin/sh bbs

step "tlvn-setup --nodes 2 --owner bbs /srv/tollvane"
in_root tlvn-setup --nodes 2 --owner bbs /srv/tollvane || fail "tlvn-setup"
owner="$(in_root stat -c %U:%G /srv/tollvane /srv/tollvane/node1 /srv/tollvane/bank \
    /srv/tollvane/NODE1.CFG | sort -u)"
[ "$owner" = bbs:bbs ] || fail "the game directory belongs to $owner, not bbs:bbs"

step "tlvn-setup --check /srv/tollvane --owner bbs"
if ! in_root tlvn-setup --check /srv/tollvane --owner bbs >"$WORK/check.txt"; then
    fail "the check of the laid-out directory"
fi
cat "$WORK/check.txt"
grep -q '^OK: ' "$WORK/check.txt" || fail "the check does not say OK"

step "tlvn-mkdrop --dir /srv/tollvane/node1 --name \"Jane Doe\" --port COM0 --minutes 60   (as bbs)"
as_bbs tlvn-mkdrop --dir /srv/tollvane/node1 --name "Jane Doe" --port COM0 --minutes 60 ||
    fail "tlvn-mkdrop as bbs"

step "cd /srv/tollvane && tollvane NODE1.CFG /N1 /STDIO   (as bbs; one hand, then Q)"
set +e
timeout 180 python3 "$HERE/play_hand.py" chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    runuser -u bbs -- sh -c 'cd /srv/tollvane && exec tollvane NODE1.CFG /N1 /STDIO' \
    >"$WORK/play.txt" 2>"$WORK/play.err"
code=$?
set -e
tail -4 "$WORK/play.txt"
echo "exit code $code"
[ "$code" -eq 0 ] || { fail "the hand as bbs ended with $code"; cat "$WORK/play.err"; }
ledger="$(tr -d '\r' <"$R/srv/tollvane/TLVN.TRN" 2>/dev/null || true)"
echo "TLVN.TRN: $ledger"
[ "$ledger" = "JANE DOE:1" ] || fail "the ledger holds \"$ledger\""
[ "$(in_root stat -c %U /srv/tollvane/TLVN.TRN 2>/dev/null)" = bbs ] || fail "TLVN.TRN is not bbs's"
[ ! -e "$R/srv/tollvane/TLVN_ERR.LOG" ] || { fail "an error was logged"; cat "$R/srv/tollvane/TLVN_ERR.LOG"; }

step "tollvane NODE2.CFG /DEBUG /N2   (as bbs; no drop files on node 2: exit code 4)"
set +e
timeout 60 chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin runuser -u bbs -- \
    sh -c 'cd /srv/tollvane && exec tollvane NODE2.CFG /DEBUG /N2' </dev/null >/dev/null 2>&1
code=$?
set -e
echo "exit code $code; $(ls "$R/srv/tollvane" | grep RVD || echo no debug log)"
[ "$code" -eq 4 ] || fail "the door with /DEBUG ended with $code, not 4"
grep -q "Could not find" "$R/srv/tollvane/DEBUG002.RVD" 2>/dev/null ||
    fail "no debug log in the game directory"

step "two telnet callers at once through the example tollvane-node.sh, and a third refused"
in_root install -m 755 -o bbs /usr/share/doc/tollvane/examples/tollvane-node.sh /srv/tollvane/
node_caller() {
    timeout 180 python3 "$HERE/play_hand.py" chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        TOLLVANE_NODES=2 runuser -u bbs -- /srv/tollvane/tollvane-node.sh >"$WORK/node$1.txt" 2>&1
}
node_caller 1 &
first=$!
sleep 4
node_caller 2 &
second=$!
sleep 4
set +e
busy="$(timeout 30 chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TOLLVANE_NODES=2 \
    runuser -u bbs -- /srv/tollvane/tollvane-node.sh </dev/null 2>&1)"
busyCode=$?
wait "$first"
firstCode=$?
wait "$second"
secondCode=$?
set -e
echo "caller 1: exit code $firstCode; caller 2: exit code $secondCode; caller 3: $busy"
[ "$firstCode" -eq 0 ] && [ "$secondCode" -eq 0 ] || fail "a telnet caller's session did not end with 0"
[ "$busyCode" -eq 1 ] && grep -q "All 2 nodes are busy" <<<"$busy" || fail "the third caller was not told the nodes are busy"
nodes="$(tr -d '\r' <"$R/srv/tollvane/TLVNSESS.TSV" | awk -F'\t' '$4 == "GUEST CALLER" {print $3}' | sort | tr '\n' ' ')"
echo "the guests played on nodes: $nodes"
[ "$nodes" = "1 2 " ] || fail "the two guests were not on nodes 1 and 2 ($nodes)"

step "a game directory made as root is refused by the check"
in_root tlvn-setup --quiet /srv/rootowned
set +e
in_root tlvn-setup --check /srv/rootowned --owner bbs >"$WORK/check-root.txt"
code=$?
set -e
grep "permission denied" "$WORK/check-root.txt" | head -3
[ "$code" -eq 1 ] || fail "the check of a root-owned directory ended with $code, not 1"

step "apt-get remove tollvane; apt-get purge tollvane"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tollvane >>"$WORK/apt.log" 2>&1 ||
    fail "apt-get remove"
[ ! -e "$R/usr/bin/tollvane" ] || fail "/usr/bin/tollvane is still there"
[ -f "$R/srv/tollvane/NODE1.CFG" ] || fail "the sysop's game directory went with the package"
[ -f "$R/etc/logrotate.d/tollvane" ] || fail "the logrotate file went before the purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tollvane >>"$WORK/apt.log" 2>&1 ||
    fail "apt-get purge"
[ ! -e "$R/etc/logrotate.d/tollvane" ] || fail "the logrotate file stays after the purge"
[ ! -e "$R/usr/share/doc/tollvane" ] || fail "/usr/share/doc/tollvane stays"
echo "removed; /srv/tollvane stays with the sysop's files"

if [ "$fails" -ne 0 ]; then
    echo "$fails failed"
    exit 1
fi
echo "Debian 12 checks passed"
