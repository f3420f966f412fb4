#!/usr/bin/env python3
"""Kills at random moments through tlvn-bridge: minutes minted or lost, and
the time a SIGTERM takes to be answered.

A BBS SIGKILLs a bridge that is slow to end, and may SIGKILL the door. Each
kill run starts a fresh game directory and a Synchronet-style 52-line
DOOR.SYS (--back door.sys, minute bank 200 so that no loss reaches the
floor at 0), plays the caller through the start-up, two hands and a quit
(the end screens answered), and sends SIGKILL to the bridge (or to the door)
at a random moment between the start and the end of that session. Then it
waits until every process of the session is gone (the caller's line closes)
and compares what reached DOOR.SYS line 42 with what the door settled in its
own EXITINFO.BBS (its time limit after the door less the 60 minutes it came
in with; nothing when the door never settled):
  minted  line 42 higher than settled (a loss not charged),
  lost    line 42 lower than settled (a win not kept).

Each SIGTERM run sends SIGTERM to the bridge at a random moment of the same
session and measures the time to the bridge's exit, split into the start-up
(before the selection menu) and play.

Usage: bench/bridge_kills.py [--build DIR] [--kills N] [--door-kills N]
                             [--terms N] [--seed S]
Use a build without sanitizers for the figures.
"""

import argparse
import os
import random
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bridge_hangup import door_sys  # noqa: E402  the same 52-line DOOR.SYS, 60 minutes

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BANK = 200
MINUTES = 60


class Caller:
    """The caller's end of the line, read by a thread so that the door never
    waits on a full socket, and played by the script."""

    def __init__(self, sock):
        self.sock = sock
        self.raw = b""
        self.closed = False
        self.cv = threading.Condition()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            with self.cv:
                if not chunk:
                    self.closed = True
                    self.cv.notify_all()
                    return
                self.raw += chunk
                self.cv.notify_all()

    def wait_for(self, text, timeout=20.0, after=0):
        """Waits until `text` is among what came from byte `after` on."""
        deadline = time.monotonic() + timeout
        with self.cv:
            while text not in self.raw[after:]:
                if self.closed:
                    return False
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.cv.wait(left)
            return True

    def wait_closed(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        with self.cv:
            while not self.closed:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.cv.wait(left)
            return True

    def send(self, data):
        try:
            self.sock.sendall(data)
        except OSError:
            pass


def play(c, menu_reached, answer_rip=True):
    """The caller's whole session; returns when it ends or the line closes.
    A caller whose terminal does not answer the RIP query leaves the door to
    wait out its four clock seconds."""
    steps = [(b"\x1b[!", b"RIPSCRIP015400" if answer_rip else b""),
             (b"CLUB character between the arrows?", b"Y"),
             (b"(Y,n): \x1b[0;1;37;40mY", b" "),
             (b"Press [any key] to continue", b" ")]
    for want, answer in steps:
        if not c.wait_for(want):
            return
        c.send(answer)
    if not c.wait_for(b"Your Selection:"):
        return
    menu_reached.append(time.monotonic())
    for _ in range(2):
        c.send(b"T")
        if not c.wait_for(b"SPACE to hold card, ENTER to draw"):
            return
        mark = len(c.raw)
        c.send(b"\r")
        # The result: "Nothing---You lose!" or "... Paying out n".
        deadline = time.monotonic() + 20
        while (time.monotonic() < deadline and b"You lose!" not in c.raw[mark:]
               and b"Paying out" not in c.raw[mark:]):
            if c.closed:
                return
            time.sleep(0.01)
        time.sleep(0.2)
    mark = len(c.raw)
    c.send(b"Q")
    # Each end screen's key.
    while c.wait_for(b"Press [any key] to continue", timeout=10, after=mark):
        mark = len(c.raw)
        c.send(b" ")


def descendants(pid):
    out = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            kids = [int(x) for x in f.read().split()]
    except OSError:
        return out
    for k in kids:
        out.append(k)
        out += descendants(k)
    return out


def door_pid(bridge):
    """The door's process: the one named tollvane (the door the bridge
    carries runs from the bridge's own file, under the door's name)."""
    for p in descendants(bridge):
        try:
            with open(f"/proc/{p}/comm") as f:
                if f.read().strip() == "tollvane":
                    return p
        except OSError:
            pass
    return None


def setup(workdir):
    game = os.path.join(workdir, "game")
    for d in ("node", "bank", "bbs"):
        os.makedirs(os.path.join(game, d), exist_ok=True)
    with open(os.path.join(game, "TLVN.CFG"), "w", newline="") as f:
        f.write("\r\n".join(["node", "bank", "", "2", "32000", "32000", "5", "15", "20",
                             "25", "30", "35", "50", "70", "90"]) + "\r\n")
    drop = os.path.join(game, "bbs", "DOOR.SYS")
    with open(drop, "w") as f:
        f.write(door_sys(BANK))
    return game, drop


def start(build, game, drop):
    ours, theirs = socket.socketpair()
    env = {k: v for k, v in os.environ.items()
           if k not in ("RV_DEBUG", "OUTBUFF", "RASEM", "RV_COMDEV", "RV_TELNET")}
    proc = subprocess.Popen(
        [os.path.join(build, "tlvn-bridge"), "--quiet", "--back", "door.sys", drop, "--",
         os.path.join(build, "tollvane"), "TLVN.CFG", f"/H{theirs.fileno()}"],
        cwd=game, env=env, pass_fds=(theirs.fileno(),), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    theirs.close()
    return proc, ours


def settled_delta(game):
    with open(os.path.join(game, "node", "EXITINFO.BBS"), "rb") as f:
        rec = f.read()
    return int.from_bytes(rec[1293:1295], "little") - MINUTES


def kill_run(build, workdir, when_s, target):
    game, drop = setup(workdir)
    proc, ours = start(build, game, drop)
    c = Caller(ours)
    menu = []
    player = threading.Thread(target=play, args=(c, menu), daemon=True)
    player.start()
    t0 = time.monotonic()
    killed = False
    while time.monotonic() - t0 < when_s and proc.poll() is None:
        time.sleep(0.002)
    if proc.poll() is None:
        pid = proc.pid if target == "bridge" else door_pid(proc.pid)
        if pid:
            os.kill(pid, signal.SIGKILL)
            killed = True
    proc.wait()
    # Every process of the session has let go of the caller's line.
    c.wait_closed(30)
    ours.close()
    player.join(1)
    time.sleep(0.05)
    delta = settled_delta(game)
    with open(drop) as f:
        line42 = int(f.read().split("\n")[41])
    return killed, delta, line42 - BANK


def term_run(build, workdir, when_s, answer_rip):
    game, drop = setup(workdir)
    proc, ours = start(build, game, drop)
    c = Caller(ours)
    menu = []
    player = threading.Thread(target=play, args=(c, menu, answer_rip), daemon=True)
    player.start()
    pidfd = os.pidfd_open(proc.pid)
    t0 = time.monotonic()
    while time.monotonic() - t0 < when_s and proc.poll() is None:
        time.sleep(0.002)
    if proc.poll() is not None:
        os.close(pidfd)
        return None
    phase = "play" if menu else "start-up" if answer_rip else "start-up, RIP unanswered"
    sent = time.monotonic_ns()
    os.kill(proc.pid, signal.SIGTERM)
    select.select([pidfd], [], [], 30)
    ms = (time.monotonic_ns() - sent) / 1e6
    os.close(pidfd)
    proc.wait()
    c.wait_closed(10)
    ours.close()
    return phase, ms


def session_length(build, workdir):
    game, drop = setup(workdir)
    proc, ours = start(build, game, drop)
    c = Caller(ours)
    t0 = time.monotonic()
    play(c, [])
    proc.wait()
    c.wait_closed(10)
    ours.close()
    return time.monotonic() - t0


def pct(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    k = max(0, min(len(values) - 1, int(-(-p * len(values) // 100)) - 1))
    return values[k]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--kills", type=int, default=151)
    ap.add_argument("--door-kills", type=int, default=50)
    ap.add_argument("--terms", type=int, default=150)
    ap.add_argument("--seed", type=int, default=22)
    ap.add_argument("--jobs", type=int, default=8, help="sessions run side by side")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    if not os.access(os.path.join(build, "tlvn-bridge"), os.X_OK):
        print(f"{build}/tlvn-bridge is missing: build it first", file=sys.stderr)
        return 1
    rng = random.Random(args.seed)
    status = 0
    with tempfile.TemporaryDirectory(prefix="tv_bench_kills_") as tmp:
        length = session_length(build, os.path.join(tmp, "length"))
        print(f"one whole session (start-up, two hands, quit): {length:.2f} s", flush=True)
        pool = ThreadPoolExecutor(max_workers=args.jobs)
        for target, runs in (("bridge", args.kills), ("door", args.door_kills)):
            moments = [rng.uniform(0, length) for _ in range(runs)]

            def one(i, target=target, moments=moments):
                d = os.path.join(tmp, f"{target}{i}")
                os.makedirs(d)
                r = kill_run(build, d, moments[i], target)
                subprocess.run(["rm", "-rf", d], check=False)
                return r

            minted = lost = minted_runs = lost_runs = killed_runs = 0
            for killed, settled, written in pool.map(one, range(runs)):
                killed_runs += killed
                if written > settled:
                    minted += written - settled
                    minted_runs += 1
                elif written < settled:
                    lost += settled - written
                    lost_runs += 1
            print(f"SIGKILL of the {target}: {runs} runs ({killed_runs} killed before the end): "
                  f"{minted_runs} minted {minted} minutes, {lost_runs} lost {lost} minutes",
                  flush=True)
            if minted or lost:
                status = 1
        # A third with a terminal that leaves the RIP query unanswered, the
        # SIGTERM within its first five seconds; the rest anywhere.
        silent = [i % 3 == 0 for i in range(args.terms)]
        moments = [rng.uniform(0, 5.0) if silent[i] else rng.uniform(0, length * 0.8)
                   for i in range(args.terms)]

        def term(i):
            d = os.path.join(tmp, f"term{i}")
            os.makedirs(d)
            r = term_run(build, d, moments[i], not silent[i])
            subprocess.run(["rm", "-rf", d], check=False)
            return r

        times = {"start-up": [], "start-up, RIP unanswered": [], "play": []}
        for r in pool.map(term, range(args.terms)):
            if r:
                times[r[0]].append(r[1])
        for phase, t in times.items():
            if t:
                print(f"SIGTERM to the bridge's exit, {phase}: {len(t)} runs, p50 {pct(t, 50):.1f} ms"
                      f", p99 {pct(t, 99):.1f} ms, worst {max(t):.1f} ms")
    return status


if __name__ == "__main__":
    sys.exit(main())
