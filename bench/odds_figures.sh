#!/usr/bin/env bash
# Figures of tlvn-odds on the shipped share/TLVN.CFG, measured on the
# non-sanitized build: wall seconds, CPU seconds (user + system) and peak
# resident memory of the whole program (start-up, configuration, tables,
# analysis, output), on one thread and on all cores; the best of a few runs.
# The figures come from wait4()'s resource usage, so no extra tool is needed.
# Usage: bench/odds_figures.sh [build dir]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
RUNS="${TV_BENCH_ODDS_RUNS:-5}"

exec python3 - "$ROOT" "$BUILD" "$RUNS" <<'PYEOF'
import os, subprocess, sys, time

ROOT, BUILD, RUNS = sys.argv[1], sys.argv[2], int(sys.argv[3])
ODDS = os.path.join(BUILD, "tlvn-odds")
CFG = os.path.join(ROOT, "share", "TLVN.CFG")
if not os.access(ODDS, os.X_OK):
    sys.exit(f"{ODDS} is missing: build first (make build)")

def run(args):
    start = time.monotonic()
    p = subprocess.Popen([ODDS] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = p.stdout.read()
    p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"tlvn-odds {' '.join(args)} failed with status {status}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, out

def line_of(out, label):
    for l in out.decode().splitlines():
        if l.startswith(label):
            return l
    return ""

cores = os.cpu_count() or 1
print(f"tlvn-odds {CFG}: best of {RUNS} runs")
for label, args in (("1 thread", ["--threads", "1", CFG]), (f"{cores} threads", [CFG]),
                    ("--hand", ["--hand", "AH KH QH JH 9C", CFG])):
    runs = [run(args) for _ in range(RUNS)]
    wall = min(r[0] for r in runs)
    cpu = min(r[1] for r in runs)
    peak = max(r[2] for r in runs)
    print(f"  {label:11s} wall {wall:6.3f} s   CPU {cpu:6.3f} s   peak memory {peak:6.1f} MiB")
print("  " + line_of(run([CFG])[3], "Return with the best hold:"))
PYEOF
