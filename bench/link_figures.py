#!/usr/bin/env python3
"""Figures of the caller link, measured over a loopback socket.

The door runs as a BBS starts it (/H<fd> on one end of a socket pair, or of
a loopback TCP connection); this script is the caller on the other end.

  1. CPU while waiting: the door waits at the menu for 30 s (--idle); its
     CPU time (/proc/<pid>/schedstat) and wake-ups (voluntary context
     switches in /proc/<pid>/status) over that time.
  2. Response time: from a key to the last byte of its response, for P (the
     payout panel), Enter (the menu back) and R (the whole screen redrawn);
     p50, p99 and the worst of --rounds rounds.
  3. Writes per screen: the door's write()/sendto()/sendmsg()/writev() calls
     on the link for one R, counted with strace; the same for R with a
     64 KiB ANSI picture as TLVN.ANS, with its wall time and CPU time
     (measured without strace).

Usage: bench/link_figures.py [--build DIR] [--idle SECONDS] [--rounds N] [--tcp]
                             [--charset CP437|UTF8]
Use a build without sanitizers for the figures (e.g. cmake -DTV_SANITIZE=OFF).
"""

import argparse
import os
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "pylib"))
from tvbench import ROOT, GameNode, ansi_picture  # noqa: E402

QUIET_S = 0.06  # no byte for this long: the response is complete


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def Node(build, big_picture=None):
    """A scratch game directory with the shipped files and a drop file."""
    return GameNode(build, big_picture, prefix="tv_link_bench_")


class Caller:
    def __init__(self, build, node, tcp=False, charset=""):
        if tcp:
            lsn = socket.socket()
            lsn.bind(("127.0.0.1", 0))
            lsn.listen(1)
            self.sock = socket.create_connection(lsn.getsockname())
            door_end, _ = lsn.accept()
            lsn.close()
        else:
            self.sock, door_end = socket.socketpair()
        fd = door_end.fileno()
        self.fd = fd  # the link's descriptor in the door
        env = {k: v for k, v in os.environ.items()
               if k not in ("RV_DEBUG", "OUTBUFF", "RV_TELNET", "RV_CHARSET", "LD_PRELOAD")}
        if charset:
            env["RV_CHARSET"] = charset  # the caller's character set
        self.proc = subprocess.Popen(
            [os.path.join(build, "tollvane"), "TLVN.CFG", f"/H{fd}"], cwd=node.dir,
            pass_fds=[fd], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        door_end.close()
        self.raw = b""

    @property
    def pid(self):
        return self.proc.pid

    def send(self, data):
        self.sock.sendall(data)
        return time.perf_counter()

    def read_until_quiet(self, quiet=QUIET_S, limit=30.0):
        """Reads until no byte came for `quiet` seconds; returns (bytes, time of last byte)."""
        got = b""
        last = None
        end = time.perf_counter() + limit
        while time.perf_counter() < end:
            r, _, _ = select.select([self.sock], [], [], quiet)
            if not r:
                break
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                break
            last = time.perf_counter()
            got += chunk
        self.raw += got
        return got, last

    def wait_for(self, needle, limit=20.0):
        end = time.perf_counter() + limit
        while needle not in self.raw:
            if time.perf_counter() > end:
                raise RuntimeError(f"timed out waiting for {needle!r}")
            r, _, _ = select.select([self.sock], [], [], 0.1)
            if r:
                chunk = self.sock.recv(1 << 20)
                if not chunk:
                    raise RuntimeError(f"connection closed waiting for {needle!r}")
                self.raw += chunk

    def to_menu(self):
        self.wait_for(b"(Y,n): ")
        self.send(b"Y")
        self.wait_for(b"Press any key")
        self.send(b" ")
        self.wait_for(b"Press [any key] to continue")
        self.send(b" ")
        self.wait_for(b"Your Selection: ")
        self.read_until_quiet(0.5)

    def quit(self):
        try:
            self.send(b"Q")
            self.read_until_quiet(0.5)
            self.send(b" ")
            self.proc.wait(timeout=10)
        except Exception:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.sock.close()


def count_link_writes(caller, key):
    """The door's write calls on the link while it answers `key`."""
    log = tempfile.mktemp(prefix="tv_link_strace_")
    st = subprocess.Popen(["strace", "-qq", "-f", "-p", str(caller.pid), "-e",
                           "trace=write,sendto,sendmsg,writev", "-o", log],
                          stderr=subprocess.DEVNULL)
    time.sleep(0.7)  # attached
    caller.send(key)
    data, _ = caller.read_until_quiet(0.5)
    time.sleep(0.2)
    st.send_signal(signal.SIGINT)
    st.wait()
    calls = 0
    with open(log) as f:
        for line in f:
            if re.search(r"\b(write|sendto|sendmsg|writev)\(%d," % caller.fd, line):
                calls += 1
    os.unlink(log)
    return calls, len(data)


def big_ansi_picture(size=64 * 1024):
    return ansi_picture(size)


def pct(values, p):
    values = sorted(values)
    k = max(0, min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1)))))
    return values[k]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--idle", type=float, default=30.0)
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--tcp", action="store_true", help="loopback TCP instead of a socket pair")
    ap.add_argument("--charset", default="", help="RV_CHARSET for the door (CP437 or UTF8)")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    if not shutil.which("strace"):
        sys.exit("strace is needed for the write counts (apt-get install strace)")

    link = "loopback TCP" if args.tcp else "socket pair"
    print(f"door: {os.path.join(args.build, 'tollvane')}; link: {link}; "
          f"RV_CHARSET: {args.charset or 'unset (CP437)'}")

    node = Node(args.build)
    c = None
    try:
        c = Caller(args.build, node, args.tcp, args.charset)
        c.to_menu()

        # 1. CPU while waiting.
        cpu0, wk0 = cpu_ns(c.pid), wakeups(c.pid)
        time.sleep(args.idle)
        cpu1, wk1 = cpu_ns(c.pid), wakeups(c.pid)
        print(f"waiting {args.idle:.0f} s at the menu: CPU {(cpu1 - cpu0) / 1e9:.4f} s, "
              f"{wk1 - wk0} wake-ups ({(wk1 - wk0) / args.idle:.2f}/s)")

        # 2. Response times.
        # The door's CPU time per response tells its own work from the
        # machine's scheduling delays.
        times = {"P": [], "Enter": [], "R": []}
        cpus = {"P": [], "Enter": [], "R": []}
        for _ in range(args.rounds):
            for name, key in (("P", b"P"), ("Enter", b"\r"), ("R", b"R")):
                cpu0 = cpu_ns(c.pid)
                t0 = c.send(key)
                _, last = c.read_until_quiet()
                if last is None:
                    raise RuntimeError(f"no response to {name}")
                times[name].append((last - t0) * 1000.0)
                cpus[name].append((cpu_ns(c.pid) - cpu0) / 1e6)
        for name, v in times.items():
            print(f"response to {name:5s}: p50 {pct(v, 50):.3f} ms, p99 {pct(v, 99):.3f} ms, "
                  f"max {max(v):.3f} ms ({len(v)} rounds); door CPU p50 "
                  f"{pct(cpus[name], 50):.3f} ms, p99 {pct(cpus[name], 99):.3f} ms")

        # 3. Writes for one R.
        calls, nbytes = count_link_writes(c, b"R")
        print(f"R (whole screen, {nbytes} bytes): {calls} writes")
    finally:
        if c:
            c.quit()
        node.remove()

    # The 64 KiB picture as the playing field.
    pic = big_ansi_picture()
    node = Node(args.build, pic)
    c = None
    try:
        c = Caller(args.build, node, args.tcp, args.charset)
        c.to_menu()
        walls, cpus = [], []
        for _ in range(20):
            cpu0 = cpu_ns(c.pid)
            t0 = c.send(b"R")
            data, last = c.read_until_quiet()
            cpus.append((cpu_ns(c.pid) - cpu0) / 1e6)
            walls.append((last - t0) * 1000.0)
        calls, nbytes = count_link_writes(c, b"R")
        print(f"R with a {len(pic)} byte ANSI picture ({nbytes} bytes sent): {calls} writes, "
              f"wall p50 {statistics.median(walls):.2f} ms (max {max(walls):.2f}), "
              f"CPU p50 {statistics.median(cpus):.2f} ms (max {max(cpus):.2f})")
    finally:
        if c:
            c.quit()
        node.remove()


if __name__ == "__main__":
    main()
