#!/usr/bin/env bash
# The figures of `make bench`, measured on build/ (the non-sanitized build):
# the benchmark programs of bench/ (built as build/bench/bench_*), the door's
# own figures (CPU while waiting, bytes per status refresh, peak memory) and
# the further figure scripts in bench/ (*.sh, *.py).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TV_BUILD_DIR:-$ROOT/build}"
if [ ! -x "$BUILD/tollvane" ]; then
    echo "$BUILD/tollvane is missing: run make bench (or make build) first" >&2
    exit 1
fi
if grep -q '^TV_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
    echo "warning: $BUILD is a sanitized build; the figures will be off" >&2
fi
status=0
shopt -s nullglob
for b in "$BUILD"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" || status=1
    echo
done
echo "== door figures"
"$ROOT/bench/door_figures.sh" all "$BUILD" || status=1
# Figure scripts of the other parts: shell scripts take the build directory
# as their argument, Python scripts as --build.
for s in "$ROOT"/bench/*.sh; do
    [ "$(basename "$s")" = door_figures.sh ] && continue
    echo "== $(basename "$s")"
    bash "$s" "$BUILD" || status=1
    echo
done
for s in "$ROOT"/bench/*.py; do
    echo "== $(basename "$s")"
    python3 "$s" --build "$BUILD" || status=1
    echo
done
exit $status
