#!/usr/bin/env python3
"""The harshest hang-up through tlvn-bridge: SIGTERM to exit.

Maximus sends SIGTERM to the door program and SIGKILL 250 ms later. With the
bridge in front of the door, everything must be done inside that: the door
settles the caller's minutes, the bridge writes them back into the BBS's
file and ends. This script measures, over many runs, the time from the
SIGTERM sent to the bridge to the bridge's exit, with the caller mid-hand.

Each run: a fresh game directory and a Synchronet-style 52-line DOOR.SYS
(--back door.sys); the bridge runs the door with the caller on a socket pair
(/H<fd>); this script plays the caller through the start-up (answering the
RIP query at once, so no run waits out the query), takes a turn, and sends
SIGTERM 0.3 s later, while the cards are being dealt; then it waits for the
bridge's exit through a pidfd, reading the caller's line meanwhile. A run
counts only when the bet was settled and written back (line 42 of DOOR.SYS
went from 30 to 20).

Reports p50, p99 and the worst time; the target is p99 <= 50 ms.

Usage: bench/bridge_hangup.py [--build DIR] [--runs N]
Use a build without sanitizers for the figures.
"""

import argparse
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET_P99_MS = 50.0
args_mid_hand_s = 0.3  # from T to the SIGTERM


def door_sys(bank):
    lines = ["COM0:", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y", "BENCH CALLER",
             "BENCHVILLE", "555-0100", "555-0101", "SECRET", "50", "12", "12/23/26",
             "3600", "60", "GR", "24", "N", "", "1", "12/31/99", "7", "Z", "0", "0", "0",
             "0", "01/01/80", "/sbbs/node1/", "/sbbs/text/", "SAM SYSOP", "BENCH", "",
             "Y", "Y", "N", "7", str(bank)]
    lines += ["0"] * (52 - len(lines))
    return "\n".join(lines) + "\n"


class Caller:
    def __init__(self, sock):
        self.sock = sock
        self.raw = b""

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while text not in self.raw:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"timed out waiting for {text!r}")
            r, _, _ = select.select([self.sock], [], [], left)
            if r:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError(f"connection closed waiting for {text!r}")
                self.raw += chunk

    def send(self, data):
        self.sock.sendall(data)

    def drain(self):
        try:
            while True:
                r, _, _ = select.select([self.sock], [], [], 0)
                if not r:
                    return
                if not self.sock.recv(65536):
                    return
        except OSError:
            return


def one_run(build, workdir):
    game = os.path.join(workdir, "game")
    for d in ("node", "bank", "bbs"):
        os.makedirs(os.path.join(game, d), exist_ok=True)
    with open(os.path.join(game, "TLVN.CFG"), "w", newline="") as f:
        f.write("\r\n".join(["node", "bank", "", "2", "32000", "500", "5", "15", "20",
                             "25", "30", "35", "50", "70", "90"]) + "\r\n")
    drop = os.path.join(game, "bbs", "DOOR.SYS")
    with open(drop, "w") as f:
        f.write(door_sys(30))

    ours, theirs = socket.socketpair()
    env = {k: v for k, v in os.environ.items()
           if k not in ("RV_DEBUG", "OUTBUFF", "RASEM", "RV_COMDEV", "RV_TELNET")}
    proc = subprocess.Popen(
        [os.path.join(build, "tlvn-bridge"), "--quiet", "--back", "door.sys", drop, "--",
         os.path.join(build, "tollvane"), "TLVN.CFG", f"/H{theirs.fileno()}"],
        cwd=game, env=env, pass_fds=(theirs.fileno(),), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    theirs.close()
    pidfd = os.pidfd_open(proc.pid)
    c = Caller(ours)
    try:
        c.wait_for(b"\x1b[!")
        c.send(b"RIPSCRIP015400")
        c.wait_for(b"CLUB character between the arrows?")
        c.send(b"Y")
        c.wait_for(b"(Y,n): \x1b[0;1;37;40mY")  # the answer echoed
        c.send(b" ")
        c.wait_for(b"Press [any key] to continue")
        c.send(b" ")
        c.wait_for(b"Your Selection:")
        c.send(b"T")
        # Mid-hand: the bet is taken at once, and the cards are being dealt
        # (the deal takes a few seconds, one card at a time).
        time.sleep(args_mid_hand_s)
        c.drain()

        start = time.monotonic_ns()
        os.kill(proc.pid, signal.SIGTERM)
        # Keep reading, as a caller's line would, until the bridge is gone.
        while True:
            r, _, _ = select.select([pidfd, ours], [], [], 5.0)
            if pidfd in r:
                break
            if not r:
                raise RuntimeError("the bridge did not end within 5 s")
            try:
                if not ours.recv(65536):
                    ours_done = select.select([pidfd], [], [], 5.0)
                    if not ours_done[0]:
                        raise RuntimeError("the bridge did not end within 5 s")
                    break
            except OSError:
                pass
        elapsed_ms = (time.monotonic_ns() - start) / 1e6
        code = proc.wait()
    finally:
        os.close(pidfd)
        ours.close()
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    with open(drop) as f:
        bank = f.read().split("\n")[41]
    ok = code == 1 and bank == "20"
    return elapsed_ms, ok, code, bank


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = max(0, min(len(sorted_values) - 1, int(-(-p * len(sorted_values) // 100)) - 1))
    return sorted_values[k]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=int(os.environ.get("TV_BENCH_BRIDGE_RUNS", 300)))
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    bridge = os.path.join(args.build, "tlvn-bridge")
    if not os.access(bridge, os.X_OK):
        print(f"{bridge} is missing: build it first", file=sys.stderr)
        return 1
    times, failures = [], 0
    with tempfile.TemporaryDirectory(prefix="tv_bench_bridge_") as tmp:
        for i in range(args.runs):
            run_dir = os.path.join(tmp, str(i))
            os.makedirs(run_dir)
            try:
                ms, ok, code, bank = one_run(args.build, run_dir)
            except RuntimeError as e:
                print(f"run {i}: {e}", file=sys.stderr)
                failures += 1
                continue
            if not ok:
                print(f"run {i}: exit code {code}, DOOR.SYS line 42 {bank!r} (want 1, '20')",
                      file=sys.stderr)
                failures += 1
                continue
            times.append(ms)
            subprocess.run(["rm", "-rf", run_dir], check=False)
    times.sort()
    p50, p99 = percentile(times, 50), percentile(times, 99)
    print(f"SIGTERM to the bridge's exit, caller mid-hand, settled and written back "
          f"({len(times)} runs of {args.runs}):")
    if times:
        print(f"  p50 {p50:.1f} ms   p99 {p99:.1f} ms   worst {times[-1]:.1f} ms   "
              f"best {times[0]:.1f} ms")
        verdict = "met" if p99 <= TARGET_P99_MS else "NOT met"
        print(f"  target p99 <= {TARGET_P99_MS:.0f} ms: {verdict}")
    return 1 if failures or not times else 0


if __name__ == "__main__":
    sys.exit(main())
