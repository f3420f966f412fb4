#!/usr/bin/env bash
# Gives the build directories named back to the owner of the source tree
# when a make target ran as root (sudo make install), so that the owner's
# next make build can write them again. Does nothing for anyone else.
#   scripts/give-back-build.sh DIR...
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || exit 0
owner="$(stat -c %u:%g "$ROOT")"
[ "$owner" != 0:0 ] || exit 0
for dir in "$@"; do
    case "$dir" in /*) ;; *) dir="$ROOT/$dir" ;; esac
    [ -d "$dir" ] && chown -R "$owner" "$dir"
done
exit 0
