#!/usr/bin/env bash
# Every man page in the directory given, formatted by man at 80 columns with
# its warnings on: no warning, a NAME line that names the page, and the
# sections a page of this project has.
set -u
DIR="$1"
if ! command -v man >/dev/null 2>&1; then
    echo "man is missing (apt-get install man-db)" >&2
    exit 1
fi
status=0
pages=0
for page in "$DIR"/*.[1-9]; do
    [ -f "$page" ] || continue
    pages=$((pages + 1))
    name="$(basename "$page")"
    prog="${name%.*}"
    err="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    out="$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)"
    if [ -n "$err" ]; then
        echo "FAIL $name: warnings:"
        echo "$err"
        status=1
    fi
    if ! grep -Eq "^ *$prog +- " <<<"$out"; then
        echo "FAIL $name: no NAME line for $prog"
        status=1
    fi
    for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
        grep -q "^$section\$" <<<"$out" || { echo "FAIL $name: no $section section"; status=1; }
    done
    # Lines wider than the terminal show that a word or table did not fit.
    wide="$(awk 'length > 80' <<<"$out")"
    if [ -n "$wide" ]; then
        echo "FAIL $name: lines wider than 80 columns:"
        echo "$wide"
        status=1
    fi
done
if [ "$pages" -eq 0 ]; then
    echo "FAIL no man pages in $DIR"
    exit 1
fi
door="$(LC_ALL=C MANWIDTH=80 man -l "$DIR/tollvane.6" 2>/dev/null | col -b)"
for section in OPTIONS ENVIRONMENT FILES "EXIT STATUS" "SYSOP GUIDE"; do
    grep -q "^$section\$" <<<"$door" || { echo "FAIL tollvane.6: no $section section"; status=1; }
done
[ "$status" -eq 0 ] && echo "$pages man pages formatted without a warning"
exit "$status"
