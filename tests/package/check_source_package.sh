#!/usr/bin/env bash
# The source package: the tree's files (as git lists them, or the tree less
# its build directories) built with dpkg-buildpackage into a .dsc, a source
# tarball and the binary package, which lintian (pedantic) finds no error
# in and which carries what scripts/make-deb.sh's package carries.
#   tests/package/check_source_package.sh WORK
# Ends with 77 (skipped, the reason on the last line) without
# dpkg-buildpackage or debhelper.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$1"
skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v dpkg-buildpackage >/dev/null 2>&1 || skip "dpkg-buildpackage is not installed (dpkg-dev)"
command -v dh >/dev/null 2>&1 || skip "debhelper is not installed (scripts/install-deps.sh package)"
VERSION="$(sed -n 's/^project(Tollvane VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
rm -rf "$WORK"
SRC="$WORK/tollvane-$VERSION"
mkdir -p "$SRC"
if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$ROOT" && git ls-files -co --exclude-standard -z | tar --null -cf - -T -) | tar -xf - -C "$SRC"
else
    tar -C "$ROOT" --exclude='./build*' -cf - . | tar -xf - -C "$SRC"
fi
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}
if ! (cd "$SRC" && dpkg-buildpackage -us -uc -j"${TV_JOBS:-4}") >"$WORK/build.log" 2>&1; then
    tail -30 "$WORK/build.log"
    echo "FAIL: dpkg-buildpackage"
    exit 1
fi
for f in "tollvane_$VERSION.dsc" "tollvane_$VERSION.tar.xz"; do
    [ -f "$WORK/$f" ] || fail "no $f"
done
DEB="$(ls "$WORK"/tollvane_"$VERSION"_*.deb)"
echo "built: $(cd "$WORK" && ls ./*.dsc ./*.tar.xz ./*.deb | tr '\n' ' ')"
PATHS="$(dpkg-deb -c "$DEB" | awk '{print $6}')"
for p in ./usr/bin/tollvane ./usr/bin/tlvn-setup ./usr/share/tollvane/TLVN.CFG \
    ./usr/share/doc/tollvane/README.md.gz ./usr/share/doc/tollvane/copyright \
    ./usr/share/doc/tollvane/changelog.gz ./usr/share/doc/tollvane/examples/tollvane.socket \
    ./etc/logrotate.d/tollvane ./usr/share/man/man6/tollvane.6.gz; do
    grep -qxF "$p" <<<"$PATHS" || fail "the package lacks $p"
done
if command -v lintian >/dev/null 2>&1; then
    LINT="$(lintian --pedantic --tag-display-limit 0 "$WORK"/tollvane_"$VERSION"_*.changes 2>&1 || true)"
    [ -n "$LINT" ] && echo "$LINT"
    grep -q '^E:' <<<"$LINT" && fail "lintian reports errors"
fi
[ "$fails" -eq 0 ] && echo "source package checks passed"
exit "$fails"
