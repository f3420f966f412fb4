#!/usr/bin/env bash
# Makes a demo game directory under build/demo/ with tlvn-setup and starts
# the door there in local mode, at this terminal:
#   build/demo/           the game directory: NODE1.CFG, the display files and
#                         the game's data files (kept from one demo to the next)
#   build/demo/node1/     the drop files, written afresh for every demo
#   build/demo/bank/      the time bank
# Options after the script's name go to the door (e.g. /DEBUG).
# DEMO_NAME, DEMO_MINUTES and DEMO_GRAPHICS change the demo caller.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TV_BUILD_DIR:-$ROOT/build}"
DEMO="$BUILD/demo"
for tool in tollvane tlvn-mkdrop tlvn-setup; do
    if [ ! -x "$BUILD/$tool" ]; then
        echo "$BUILD/$tool is missing: run make demo (or make build) first" >&2
        exit 1
    fi
done

# The shipped display files and the sample configuration, afresh; the
# ledger and the history stay.
"$BUILD/tlvn-setup" --quiet --force "$DEMO"
"$BUILD/tlvn-mkdrop" --dir "$DEMO/node1" \
    --name "${DEMO_NAME:-Demo Caller}" --location "Demo City" \
    --bbs "Tollvane Demo BBS" --sysop "Demo Sysop" --port COM0 \
    --graphics "${DEMO_GRAPHICS:-1}" --minutes "${DEMO_MINUTES:-60}" >/dev/null

if [ ! -t 0 ] || [ ! -t 1 ]; then
    echo "The demo runs at a terminal: start it from an interactive shell." >&2
    exit 1
fi
if size="$(stty size 2>/dev/null)"; then
    read -r rows cols <<<"$size"
    if [ "${rows:-25}" -lt 25 ] || [ "${cols:-80}" -lt 80 ]; then
        echo "note: the door draws 80 x 25; this terminal is ${cols} x ${rows}." >&2
    fi
fi
echo "Demo node: $DEMO (local session; F1-F10 and Alt-D for the status line, Q to quit)"
sleep 1
cd "$DEMO"
set +e
"$BUILD/tollvane" NODE1.CFG "$@"
code=$?
set -e
echo "Tollvane ended with exit code $code."
exit "$code"
