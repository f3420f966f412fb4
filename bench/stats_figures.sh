#!/usr/bin/env bash
# Figures of tlvn-stats on session records of 1,000, 100,000 and 1,000,000
# made-up sessions (200 a day, 8 nodes, 500 callers, final classes at the
# exact frequencies of the shipped pay table): wall seconds and CPU seconds
# of the whole program (reading, the exact analysis on one thread, the
# screen) and its peak resident memory, the best of a few runs. The figures
# come from wait4()'s resource usage. Target: a million sessions in under a
# second on one core, the memory the same for every size.
# Usage: bench/stats_figures.sh [build dir]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
RUNS="${TV_BENCH_STATS_RUNS:-3}"

exec python3 - "$BUILD" "$RUNS" <<'PYEOF'
import datetime, os, random, shutil, subprocess, sys, tempfile, time

BUILD, RUNS = sys.argv[1], int(sys.argv[2])
STATS = os.path.join(BUILD, "tlvn-stats")
if not os.access(STATS, os.X_OK):
    sys.exit(f"{STATS} is missing: build first (make build)")

HEADER = ("start\tend\tnode\tcaller\tminutes_in\tminutes_out\tminutes_played\tnet_minutes\t"
          "deposit_event\tdeposit_max\thands\tcoins_bet\tcoins_paid\tcoin_value\tpays\tnothing\t"
          "jacks_or_better\ttwo_pairs\tthree_of_a_kind\tstraight\tflush\tfull_house\t"
          "four_of_a_kind\tstraight_flush\troyal_flush\texit_code\treason\r\n")
PAYS = [0, 5, 15, 20, 25, 30, 35, 50, 70, 90]
PROB = [0.546580, 0.212669, 0.128489, 0.074242, 0.012697, 0.011342, 0.011506, 0.002365,
        0.000093, 0.000017]
ENDS = [(0, "Quit"), (1, "Carrier dropped"), (2, "Time limit exceeded"), (3, "User inactive")]


def make_record(n, path, end):
    rng = random.Random(20)
    days = max(1, n // 200)
    first = end - datetime.timedelta(days=days - 1)
    with open(path, "w", newline="") as out:
        out.write(HEADER)
        lines = []
        for i in range(n):
            day = first + datetime.timedelta(days=i * days // n)
            start = datetime.datetime.combine(day, datetime.time(i % 24, (i * 7) % 60, i % 60))
            hands = rng.randint(0, 60)
            classes = [0] * 10
            for c in rng.choices(range(10), PROB, k=hands):
                classes[c] += 1
            paid = sum(PAYS[c] * classes[c] for c in range(10))
            net = (paid - 5 * hands) * 2
            played = hands // 4 + 1
            mins_in = rng.randint(20, 120)
            code, reason = ENDS[i % 4]
            lines.append("\t".join(map(str, [
                start.strftime("%Y-%m-%d %H:%M:%S"),
                (start + datetime.timedelta(minutes=played)).strftime("%Y-%m-%d %H:%M:%S"),
                1 + i % 8, "CALLER %d" % (i % 500), mins_in, mins_in - played + net, played, net,
                0, 0, hands, 5 * hands, paid, 2, "5 15 20 25 30 35 50 70 90"] + classes +
                [code, reason])) + "\r\n")
            if len(lines) >= 10000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))


def run(args):
    start = time.monotonic()
    p = subprocess.Popen([STATS] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"tlvn-stats {' '.join(args)} failed with status {status}")
    return time.monotonic() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


work = tempfile.mkdtemp(prefix="tv_stats_bench_")
try:
    print(f"tlvn-stats --all --threads 1 (one core), best of {RUNS} runs")
    for n in (1000, 100000, 1000000):
        game = os.path.join(work, str(n))
        os.mkdir(game)
        make_record(n, os.path.join(game, "TLVNSESS.TSV"), datetime.date(2026, 3, 14))
        size = os.path.getsize(os.path.join(game, "TLVNSESS.TSV")) / 1e6
        runs = [run(["--all", "--threads", "1", game]) for _ in range(RUNS)]
        by = [run(["--all", "--threads", "1", "--by", "caller", game]) for _ in range(RUNS)]
        print(f"  {n:>9,} sessions ({size:6.1f} MB)  by day: wall {min(r[0] for r in runs):6.3f} s"
              f"  CPU {min(r[1] for r in runs):6.3f} s  peak {max(r[2] for r in runs):5.1f} MiB"
              f"   by caller: wall {min(r[0] for r in by):6.3f} s"
              f"  peak {max(r[2] for r in by):5.1f} MiB")
finally:
    shutil.rmtree(work)
PYEOF
