#!/usr/bin/env python3
"""Peak memory of the door with a long turn ledger.

A caller on a socket pair (as in link_figures.py) goes to the menu and quits,
in a game directory whose TLVN.TRN holds today's lines of 100,000 and of
1,000,000 other callers. The door reads the ledger at start-up and rewrites
it at the settlement; its peak resident memory (VmHWM, sampled every
millisecond until it exits) is given for each size, and for a ledger of one
line for comparison. The ledger must come out with one line more, the
caller's. The time of the two passes is measured by bench_ledger_stream.

Usage: bench/ledger_figures.py [--build DIR] [--lines N ...]
"""

import argparse
import datetime
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import link_figures  # noqa: E402

TARGET_KIB = 8 * 1024


def real48(value):
    """A whole number below 2^39 in the 6-byte real of TLVN.DTE."""
    e = value.bit_length() - 1
    mantissa = (value - (1 << e)) << (39 - e)
    raw = mantissa.to_bytes(5, "little")
    return bytes([e + 129]) + raw[:4] + bytes([raw[4] & 0x7F])


def today_record():
    # The day number is the Julian Day Number of the local date.
    return real48(datetime.date.today().toordinal() + 1721425)


def write_ledger(path, lines):
    with open(path, "wb") as f:
        chunk = []
        for i in range(lines):
            chunk.append(b"CALLER NUMBER %d:%d\r\n" % (i, i % 100))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def vm_hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def run(build, lines):
    node = link_figures.Node(build)
    try:
        with open(os.path.join(node.dir, "TLVN.DTE"), "wb") as f:
            f.write(today_record())
        ledger = os.path.join(node.dir, "TLVN.TRN")
        write_ledger(ledger, lines)
        caller = link_figures.Caller(build, node)
        peak = [0]

        def sample():
            while caller.proc.poll() is None:
                kib = vm_hwm_kib(caller.pid)
                if kib:
                    peak[0] = max(peak[0], kib)
                time.sleep(0.001)

        sampler = threading.Thread(target=sample)
        sampler.start()
        caller.to_menu()
        caller.quit()
        sampler.join()
        with open(ledger, "rb") as f:
            after = sum(1 for _ in f)
        return peak[0], after, caller.proc.returncode
    finally:
        node.remove()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(link_figures.ROOT, "build"))
    ap.add_argument("--lines", type=int, nargs="*", default=[1, 100000, 1000000])
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    print("Peak resident memory (VmHWM) of a call with a long TLVN.TRN, socket pair")
    ok = True
    for lines in args.lines:
        peak, after, code = run(build, lines)
        good = after == lines + 1 and code == 0
        print(f"  {lines:9d} lines: VmHWM {peak} KiB ({peak / 1024:.2f} MiB), "
              f"ledger after {after} lines, "
              f"exit code {code}" + ("" if good else "   WRONG"))
        ok = ok and good and 0 < peak < TARGET_KIB
    print("  target: under 8 MiB at every size:", "met" if ok else "NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
