#!/usr/bin/env bash
# Two builds of the package are byte for byte the same: the package made by
# package_deb (in PACKAGE_DIR) and one more, built from scratch in another
# build directory. On a difference, the files that differ are named.
#   tests/package/check_reproducible.sh WORK PACKAGE_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$1"
PKGDIR="$2"
FIRST="$(find "$PKGDIR" -maxdepth 1 -name 'tollvane_*.deb' | sort | tail -1)"
[ -n "$FIRST" ] || { echo "FAIL: no tollvane_*.deb in $PKGDIR"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK"
SECOND="$(TV_JOBS="${TV_JOBS:-4}" "$ROOT/scripts/make-deb.sh" "$WORK/another-build" "$WORK/out" |
    tail -1)"
echo "first:  $FIRST ($(sha256sum <"$FIRST" | cut -c1-16))"
echo "second: $SECOND ($(sha256sum <"$SECOND" | cut -c1-16))"
if cmp -s "$FIRST" "$SECOND"; then
    echo "the two builds are byte-identical"
    exit 0
fi
echo "FAIL: the two builds differ"
mkdir -p "$WORK/a" "$WORK/b"
dpkg-deb -R "$FIRST" "$WORK/a"
dpkg-deb -R "$SECOND" "$WORK/b"
diff -r "$WORK/a" "$WORK/b" | head -20 || true
diff <(dpkg-deb -c "$FIRST") <(dpkg-deb -c "$SECOND") | head -20 || true
exit 1
