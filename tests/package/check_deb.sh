#!/usr/bin/env bash
# Builds the Debian package in WORK (a build directory of its own, so the
# package never holds a sanitized or test build) and checks it with
# dpkg-deb: its fields, that it depends on the shared libraries the
# programs link and nothing else, its file list, owners and modes, and that
# the programs it unpacks run from the unpacked tree. When lintian is
# there, it must report no error.
#   tests/package/check_deb.sh WORK
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$1"
mkdir -p "$WORK"
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

DEB="$(TV_JOBS="${TV_JOBS:-2}" "$ROOT/scripts/make-deb.sh" "$WORK/build" "$WORK/out" | tail -1)"
echo "package: $DEB"
[ -f "$DEB" ] || { echo "FAIL: no package built"; exit 1; }

VERSION="$(sed -n 's/^project(Tollvane VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
ARCH="$(dpkg --print-architecture)"
[ "$(basename "$DEB")" = "tollvane_${VERSION}_${ARCH}.deb" ] || fail "package name $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = tollvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Depends: the C library, the C++ runtime and ncursesw (with its terminfo
# library), as dpkg-shlibdeps gives them; nothing of the sanitizers or tests.
DEPENDS="$(field Depends)"
echo "Depends: $DEPENDS"
for dep in libc6 libncursesw6; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$DEPENDS" || fail "Depends lacks $dep"
done
IFS=',' read -ra deps <<<"$DEPENDS"
for d in "${deps[@]}"; do
    name="$(sed -E 's/^ *([^ (|]+).*/\1/' <<<"$d")"
    case "$name" in
    libc6 | libstdc++6 | libgcc-s1 | libncursesw6 | libtinfo6) ;;
    *) fail "unexpected dependency: $d" ;;
    esac
done
[ -z "$(field Pre-Depends)$(field Recommends)" ] || fail "Pre-Depends or Recommends set"

# The file list: programs, share files, man pages, documentation; nothing
# outside /usr, everything owned by root.
LIST="$(dpkg-deb -c "$DEB")"
PATHS="$(awk '{print $6}' <<<"$LIST" | sed 's|/$||')"
expect=(./usr/bin/tollvane ./usr/bin/tlvn-mkdrop ./usr/bin/tlvn-setup
        ./usr/bin/tlvn-bridge ./usr/bin/tlvn-odds ./usr/bin/tlvn-stats
        ./usr/share/tollvane/TLVN.CFG
        ./usr/share/man/man6/tollvane.6.gz ./usr/share/man/man1/tlvn-mkdrop.1.gz
        ./usr/share/man/man1/tlvn-setup.1.gz ./usr/share/man/man1/tlvn-bridge.1.gz
        ./usr/share/man/man1/tlvn-odds.1.gz ./usr/share/man/man1/tlvn-stats.1.gz
        ./usr/share/doc/tollvane/copyright ./usr/share/doc/tollvane/changelog.gz
        ./usr/share/doc/tollvane/README.md.gz
        ./usr/share/doc/tollvane/examples/telnet-door.sh
        ./usr/share/doc/tollvane/examples/tollvane-node.sh
        ./usr/share/doc/tollvane/examples/GUEST.CFG
        ./usr/share/doc/tollvane/examples/tollvane.socket
        ./usr/share/doc/tollvane/examples/tollvane@.service
        ./usr/share/doc/tollvane/examples/bbs/synchronet.txt
        ./usr/share/doc/tollvane/examples/bbs/enigma.hjson
        ./etc/logrotate.d/tollvane)
for f in "$ROOT"/share/*.ANS "$ROOT"/share/*.ASC; do
    expect+=("./usr/share/tollvane/$(basename "$f")")
done
for p in "${expect[@]}"; do
    grep -qxF "$p" <<<"$PATHS" || fail "missing $p"
done
while read -r p; do
    case "$p" in
    . | ./etc | ./etc/logrotate.d | ./etc/logrotate.d/tollvane | \
        ./usr | ./usr/bin | ./usr/bin/* | ./usr/share | ./usr/share/tollvane | \
        ./usr/share/tollvane/* | ./usr/share/man | ./usr/share/man/man[16] | \
        ./usr/share/man/man[16]/*.[16].gz | ./usr/share/doc | ./usr/share/doc/tollvane | \
        ./usr/share/doc/tollvane/copyright | ./usr/share/doc/tollvane/*.gz | \
        ./usr/share/doc/tollvane/examples | ./usr/share/doc/tollvane/examples/*) ;;
    *) fail "unexpected path $p" ;;
    esac
done <<<"$PATHS"
grep -qxF ./usr/share/doc/tollvane/README.md <<<"$PATHS" && fail "README.md is not compressed"
[ "$(dpkg-deb --ctrl-tarfile "$DEB" | tar -xO ./conffiles)" = /etc/logrotate.d/tollvane ] ||
    fail "conffiles does not name /etc/logrotate.d/tollvane"
# The changelog names every program the package carries; the copyright is
# the MIT licence of the Tollvane authors.
CHANGELOG="$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/tollvane/changelog.gz | gzip -dc)"
for prog in $(grep '^\./usr/bin/.' <<<"$PATHS" | sed 's|.*/||'); do
    grep -qw -- "$prog" <<<"$CHANGELOG" || fail "the changelog does not name $prog"
done
COPYRIGHT="$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/tollvane/copyright)"
grep -q '^License: Expat$' <<<"$COPYRIGHT" || fail "copyright: no License: Expat"
grep -q '^Copyright: .*the Tollvane authors$' <<<"$COPYRIGHT" || fail "copyright: no holder"
# Every program has its man page.
for prog in $(grep '^\./usr/bin/.' <<<"$PATHS" | sed 's|.*/||'); do
    grep -Eq "^\./usr/share/man/man[16]/$prog\.[16]\.gz$" <<<"$PATHS" || fail "no man page for $prog"
done
awk '$2 != "root/root" {print "FAIL: not owned by root: " $0}' <<<"$LIST" | grep . && fails=$((fails + 1))
awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" {print "FAIL: mode " $0}
     $1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" {print "FAIL: mode " $0}
     $1 ~ /^d/ && $1 != "drwxr-xr-x" {print "FAIL: mode " $0}' <<<"$LIST" | grep . &&
    fails=$((fails + 1))

# The programs are stripped and run from the unpacked tree: the door's
# version, and tlvn-setup laying out a game directory from the package's
# share files.
UNPACK="$WORK/unpacked"
rm -rf "$UNPACK"
dpkg-deb -x "$DEB" "$UNPACK"
for prog in "$UNPACK"/usr/bin/*; do
    readelf -S "$prog" | grep -q '\.symtab' && fail "$(basename "$prog") is not stripped"
done
[ "$("$UNPACK/usr/bin/tollvane" --version | head -1)" = "tollvane (Tollvane) $VERSION" ] ||
    fail "tollvane --version"
rm -rf "$WORK/game"
if "$UNPACK/usr/bin/tlvn-setup" --quiet --nodes 2 "$WORK/game"; then
    cmp -s "$WORK/game/TLVN.ANS" "$UNPACK/usr/share/tollvane/TLVN.ANS" || fail "TLVN.ANS copied wrong"
    [ -f "$WORK/game/NODE2.CFG" ] || fail "no NODE2.CFG"
else
    fail "tlvn-setup from the unpacked package"
fi

if command -v lintian >/dev/null 2>&1; then
    LINT="$(lintian --pedantic --tag-display-limit 0 "$DEB" 2>&1 || true)"
    [ -n "$LINT" ] && echo "$LINT"
    grep -q '^E:' <<<"$LINT" && fail "lintian reports errors"
else
    echo "lintian is not installed: its check is skipped"
fi

if [ "$fails" -ne 0 ]; then
    echo "$fails failed"
    exit 1
fi
echo "package checks passed"
