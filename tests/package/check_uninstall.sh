#!/usr/bin/env bash
# make uninstall (scripts/uninstall.sh) on a fixture install: every file of
# the manifest goes, the last one too (cmake ends the manifest without a
# line end), the project's own directories left empty go, and nothing else.
#   tests/package/check_uninstall.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
P="$T/stage/usr/local"
mkdir -p "$P/bin" "$P/share/tollvane" "$P/share/doc/tollvane" "$P/share/man/man1" "$T/build"
files=("$P/bin/tollvane" "$P/share/tollvane/TLVN.CFG" "$P/share/doc/tollvane/README.md"
       "$P/share/man/man1/tlvn-stats.1")
for f in "${files[@]}"; do echo x >"$f"; done
echo keep >"$P/bin/other-program"
printf '%s\n' "${files[@]}" | head -c -1 >"$T/build/install_manifest.txt"
"$ROOT/scripts/uninstall.sh" "$T/build"
fails=0
for f in "${files[@]}"; do
    [ ! -e "$f" ] || { echo "FAIL: $f is still there"; fails=$((fails + 1)); }
done
for d in "$P/share/tollvane" "$P/share/doc/tollvane"; do
    [ ! -d "$d" ] || { echo "FAIL: $d is still there"; fails=$((fails + 1)); }
done
[ -f "$P/bin/other-program" ] || { echo "FAIL: another program went too"; fails=$((fails + 1)); }
[ -d "$P/share/man/man1" ] || { echo "FAIL: a directory not of the project's own went"; fails=$((fails + 1)); }
[ "$fails" -eq 0 ] && echo "uninstall checks passed"
exit "$fails"
