#!/usr/bin/env bash
# Removes the files that cmake --install put in place, as listed in the
# build directory's install_manifest.txt, then the directories of the
# project's own (share/tollvane, share/doc/tollvane) that are left empty.
#   scripts/uninstall.sh BUILD_DIR [DESTDIR]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-build}"
DEST="${2:-}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
MANIFEST="$BUILD/install_manifest.txt"
if [ ! -f "$MANIFEST" ]; then
    echo "uninstall: $MANIFEST is missing: nothing was installed from this build" >&2
    exit 1
fi
# The manifest holds the DESTDIR the install had; a DESTDIR given now is
# put in front of paths that lack it.
removed=0
dirs=()
while IFS= read -r path || [ -n "$path" ]; do
    [ -n "$path" ] || continue
    case "$path" in "$DEST"/*) ;; *) path="$DEST$path" ;; esac
    if [ -e "$path" ] || [ -L "$path" ]; then
        rm -f -- "$path"
        echo "removed $path"
        removed=$((removed + 1))
    fi
    dir="$(dirname "$path")"
    case "$dir" in */share/tollvane | */share/doc/tollvane) dirs+=("$dir") ;; esac
done <"$MANIFEST"
for dir in $(printf '%s\n' "${dirs[@]+"${dirs[@]}"}" | sort -u); do
    rmdir -- "$dir" 2>/dev/null && echo "removed $dir/"
done
echo "$removed files removed"
