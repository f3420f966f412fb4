#!/usr/bin/env python3
"""The door side by side with a peer door and with the machine's limits.

Every figure is measured for the door, for a door built on OpenDoors (the
peer, handed the whole display file at once) and for a trivial C program
that stands for the machine's limit, in the same run, in turns, and given as
the door's ratio to each:

  display files   R with a 64 KiB and a 1 MiB ANSI picture as TLVN.ANS:
                  wall time to the response's last byte, the door's CPU, its
                  writes and clock reads per redraw
  start-up        exec to the first byte on the caller's end, and the system
                  calls made before it
  R               the game screen redrawn: p50 and CPU per key
  idle            30 s at the menu: CPU and system calls
  UTF-8           the 64 KiB redraw for a UTF-8 caller: CPU / CP437's
  bridge          exec to the first byte through tlvn-bridge / the door alone

The instruments come from the perf folder of the shared files (TV_PERF_DIR,
else ../shared/perf beside the repository): its C programs are built with cc
into BUILD/perf/. The peer is built there too when TV_OPENDOORS names an
OpenDoors checkout; without it the door's own figures are printed with a
line saying the peer was not built.

With --load N the figures are taken under a stated load: N CPU-bound
processes run from before the first figure to after the last, and the load
average is printed at the start and at the end.

Usage: bench/peer_figures.py [--build DIR] [--quick] [--idle SECONDS] [--load N]
Use a build without sanitizers (build/, as make bench does).
"""

import argparse
import glob
import os
import re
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

TAIL = b"\x1b[19;63H"
LIMIT_PROGRAMS = ("echo", "firstbyte", "hello1", "latclient", "pollwait")


# ---------------------------------------------------------------- building

def perf_dir():
    given = os.environ.get("TV_PERF_DIR")
    candidates = [given] if given else [
        os.path.join(ROOT, "..", "shared", "perf"),
        os.path.join(ROOT, "..", "..", "shared", "perf")]
    for c in candidates:
        if c and os.path.isfile(os.path.join(c, "c", "echo.c")):
            return os.path.abspath(c)
    return None


def newer(target, *sources):
    if not os.path.exists(target):
        return False
    t = os.path.getmtime(target)
    return all(os.path.getmtime(s) <= t for s in sources)


def build_tools(build, perf):
    out = os.path.join(build, "perf")
    os.makedirs(out, exist_ok=True)
    tools = {}
    for name in LIMIT_PROGRAMS:
        src = os.path.join(perf, "c", name + ".c")
        exe = os.path.join(out, name)
        if not newer(exe, src):
            subprocess.run(["cc", "-O2", src, "-o", exe], check=True)
        tools[name] = exe
    shim_src = os.path.join(ROOT, "bench", "clock_reads.c")
    shim = os.path.join(out, "clock_reads.so")
    if not newer(shim, shim_src):
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", shim_src, "-o", shim, "-ldl"], check=True)
    tools["clock_reads"] = shim
    return tools


def build_peer(build, perf, checkout):
    """The OpenDoors library from the checkout, and the peer door on it."""
    out = os.path.join(build, "perf")
    od_build = os.path.join(out, "od-build")
    lib = os.path.join(od_build, "lib", "libODoors.a")
    if not os.path.exists(lib):
        subprocess.run(["cmake", "-S", checkout, "-B", od_build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", od_build, "-j", str(os.cpu_count() or 2)],
                       check=True, stdout=subprocess.DEVNULL)
    if not os.path.exists(lib):
        found = glob.glob(os.path.join(od_build, "**", "libODoors.a"), recursive=True)
        if not found:
            raise RuntimeError("the OpenDoors build made no libODoors.a")
        lib = found[0]
    src = os.path.join(perf, "oddoor.c")
    exe = os.path.join(out, "oddoor_emu")
    if not newer(exe, src, lib):
        subprocess.run(["cc", "-O2", "-g", "-DWHOLE_FILE_EMU", src, "-I",
                        os.path.join(checkout, "include"), lib, "-o", exe], check=True)
    return exe


# ---------------------------------------------------------------- processes

def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def Node(build, picture=None):
    node = GameNode(build, picture, prefix="tv_peer_bench_", name="Bench Caller")
    node.peer_drop = node.drop_copy_in_small_letters()
    return node


def clean_env(extra=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("RV_DEBUG", "OUTBUFF", "RASEM", "RV_COMDEV", "RV_TELNET", "RV_CHARSET",
                        "LD_PRELOAD", "TV_CLOCK_COUNT_FILE")}
    env.update(extra or {})
    return env


class Program:
    """One program on the far end of a socket pair, this script the caller."""

    def __init__(self, argv_with_fd, cwd, env=None):
        self.sock, theirs = socket.socketpair()
        fd = theirs.fileno()
        argv = [a.replace("{fd}", str(fd)) for a in argv_with_fd]
        self.proc = subprocess.Popen(argv, cwd=cwd, pass_fds=[fd], env=env or clean_env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        theirs.close()
        self.raw = b""

    @property
    def pid(self):
        return self.proc.pid

    def wait_for(self, needle, limit=30.0):
        end = time.monotonic() + limit
        while needle not in self.raw:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"timed out waiting for {needle!r}")
            self.sock.settimeout(left)
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise RuntimeError(f"connection closed waiting for {needle!r}")
            self.raw += chunk

    def wait_tails(self, count, limit=30.0):
        """Reads until `count` tails came and the output ends with one."""
        end = time.monotonic() + limit
        while self.raw.count(TAIL) < count or not self.raw.endswith(TAIL):
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("timed out waiting for the response's end")
            self.sock.settimeout(left)
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise RuntimeError("connection closed waiting for the response's end")
            self.raw += chunk

    def read_quiet(self, quiet=0.3):
        got = b""
        while True:
            self.sock.settimeout(quiet)
            try:
                chunk = self.sock.recv(1 << 20)
            except socket.timeout:
                break
            if not chunk:
                break
            got += chunk
        self.sock.settimeout(None)
        return got

    def response(self, key):
        """The whole response to one key (read until quiet)."""
        self.sock.sendall(key)
        return self.read_quiet()

    def stop(self):
        try:
            self.sock.close()
            self.proc.wait(timeout=5)
        except Exception:
            pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def start_door(build, node, charset="", preload=None, count_file=None):
    extra = {"RV_CHARSET": charset} if charset else {}
    if preload:
        extra.update(LD_PRELOAD=preload, TV_CLOCK_COUNT_FILE=count_file)
    p = Program([os.path.join(build, "tollvane"), "TLVN.CFG", "/H{fd}"], node.dir,
                clean_env(extra))
    p.wait_for(b"(Y,n): ")
    p.sock.sendall(b"Y")
    p.wait_for(b"Press any key")
    p.sock.sendall(b" ")
    p.wait_for(b"Press [any key] to continue")
    p.sock.sendall(b" ")
    p.wait_for(b"Your Selection: ")
    p.read_quiet(0.5)
    return p


def start_peer(peer, node, preload=None, count_file=None):
    extra = {}
    if preload:
        extra.update(LD_PRELOAD=preload, TV_CLOCK_COUNT_FILE=count_file)
    p = Program([peer, "-D", node.peer_drop, "-SOCKET", "{fd}"], node.dir, clean_env(extra))
    p.wait_tails(2)
    p.read_quiet(0.5)
    return p


def start_echo(tools, node, nbytes):
    return Program([tools["echo"], "{fd}", str(nbytes)], node.dir)


def start_pollwait(tools, node):
    p = Program([tools["pollwait"], "{fd}"], node.dir)
    p.wait_for(TAIL)
    return p


def latency_rounds(tools, prog, key, tails, rounds, gap_us):
    """latclient on the program: (walls in ns, CPU per key in ns)."""
    fd = prog.sock.fileno()
    c0 = cpu_ns(prog.pid)
    r = subprocess.run([tools["latclient"], str(fd), key, str(tails), str(rounds), str(gap_us)],
                       pass_fds=[fd], capture_output=True, text=True, check=True)
    c1 = cpu_ns(prog.pid)
    walls = [int(line.split()[0]) for line in r.stdout.split("\n") if line.strip()]
    return walls, (c1 - c0) / rounds


def count_writes(prog, key):
    """The program's write calls on the link while it answers `key`."""
    log = tempfile.mktemp(prefix="tv_peer_strace_")
    st = subprocess.Popen(["strace", "-qq", "-f", "-p", str(prog.pid), "-e",
                           "trace=write,sendto,sendmsg,writev", "-o", log],
                          stderr=subprocess.DEVNULL)
    time.sleep(0.7)
    data = prog.response(key)
    time.sleep(0.2)
    st.send_signal(signal.SIGINT)
    st.wait()
    calls = 0
    with open(log) as f:
        for line in f:
            if re.search(r"\b(write|sendto|sendmsg|writev)\([0-9]+, ", line) and \
                    not re.search(r"\b(write|sendto|sendmsg|writev)\([12], ", line):
                calls += 1
    os.unlink(log)
    return calls, data


class ClockCounter:
    """The count the preloaded clock_reads.so keeps in a file."""

    def __init__(self):
        fd, self.path = tempfile.mkstemp(prefix="tv_clock_count_")
        os.write(fd, b"\0" * 8)
        os.close(fd)

    def value(self):
        with open(self.path, "rb") as f:
            return int.from_bytes(f.read(8), "little")

    def remove(self):
        os.unlink(self.path)


def med(values):
    return statistics.median(values) if values else float("nan")


def ratio(a, b):
    if a is None or b is None or b == 0 or a != a or b != b:
        return "—"
    return f"{a / b:.2f}×"


# ---------------------------------------------------------------- figures

class Figures:
    def __init__(self, args, tools, peer):
        self.args, self.tools, self.peer, self.build = args, tools, peer, args.build
        self.rows = []

    def row(self, figure, door, peer, limit, ratios):
        self.rows.append((figure, door, peer, limit, ratios))

    def side_by_side(self, picture, rounds, blocks, gap_us):
        """R for the door, the peer and the limit (one write of as many bytes
        as the door sends), in turns: medians of the wall times and of the CPU
        per key, the door's writes for one R and the size of its response."""
        node = Node(self.build, picture)
        progs = {}
        try:
            progs["door"] = start_door(self.build, node)
            if self.peer:
                progs["peer"] = start_peer(self.peer, node)
            sample = progs["door"].response(b"R")
            progs["limit"] = start_echo(self.tools, node, len(sample))
            tails = {"door": sample.count(TAIL), "limit": 1}
            if "peer" in progs:
                tails["peer"] = progs["peer"].response(b"R").count(TAIL)
            walls = {k: [] for k in progs}
            cpus = {k: [] for k in progs}
            for _ in range(blocks):
                for k, p in progs.items():
                    w, c = latency_rounds(self.tools, p, "R", tails[k], rounds, gap_us)
                    walls[k] += w
                    cpus[k].append(c)
            writes, _ = count_writes(progs["door"], b"R")
        finally:
            for p in progs.values():
                p.stop()
            node.remove()
        return ({k: med(v) for k, v in walls.items()}, {k: med(v) for k, v in cpus.items()},
                writes, len(sample))

    def redraw(self, size, rounds, blocks, gap_us):
        """R with a picture of `size` bytes as TLVN.ANS."""
        pic = ansi_picture(size)
        walls, cpus, writes, nbytes = self.side_by_side(pic, rounds, blocks, gap_us)
        clocks = self.clock_reads(pic, b"R")
        wall = {k: v / 1e6 for k, v in walls.items()}
        cpu = {k: v / 1e6 for k, v in cpus.items()}
        return wall, cpu, writes, nbytes, clocks

    def clock_reads(self, pic, key):
        """Clock reads of the door (and the peer) for one key."""
        out = {}
        node = Node(self.build, pic)
        try:
            for who in ("door", "peer"):
                if who == "peer" and not self.peer:
                    continue
                cc = ClockCounter()
                try:
                    if who == "door":
                        p = start_door(self.build, node, preload=self.tools["clock_reads"],
                                       count_file=cc.path)
                    else:
                        p = start_peer(self.peer, node, preload=self.tools["clock_reads"],
                                       count_file=cc.path)
                    before = cc.value()
                    p.response(key)
                    out[who] = cc.value() - before
                    p.stop()
                finally:
                    cc.remove()
        finally:
            node.remove()
        return out

    def display_files(self):
        q = self.args.quick
        wall, cpu, writes, nbytes, clocks = self.redraw(64 * 1024, 10 if q else 40, 3 if q else 5,
                                                        3000)
        self.utf8_base = cpu["door"]
        p = "peer" in wall
        self.row("64 KiB display file, R: wall / CPU",
                 f"{wall['door']:.2f} / {cpu['door']:.2f} ms, {writes} writes, "
                 f"{clocks.get('door', 0)} clock reads",
                 f"{wall['peer']:.2f} / {cpu['peer']:.2f} ms, {clocks.get('peer', 0)} clock reads"
                 if p else "not built",
                 f"{wall['limit']:.2f} / {cpu['limit']:.2f} ms",
                 f"÷ peer {ratio(wall['door'], wall.get('peer'))} / "
                 f"{ratio(cpu['door'], cpu.get('peer'))}; ÷ limit "
                 f"{ratio(wall['door'], wall['limit'])} / {ratio(cpu['door'], cpu['limit'])}"
                 f"; clock reads per write {clocks.get('door', 0) / max(writes, 1):.2f}")
        self.display_goals("64 KiB", p, wall, cpu, clocks, writes)

        wall, cpu, writes, nbytes, clocks = self.redraw(1024 * 1024, 3 if q else 8, 2 if q else 3,
                                                        20000)
        self.row("1 MiB display file, R: wall / CPU",
                 f"{wall['door']:.1f} / {cpu['door']:.1f} ms "
                 f"({wall['door'] * 1e6 / nbytes:.1f} ns/byte), {writes} writes, "
                 f"{clocks.get('door', 0)} clock reads",
                 f"{wall['peer']:.1f} / {cpu['peer']:.1f} ms "
                 f"({wall['peer'] * 1e6 / nbytes:.1f} ns/byte)" if p else "not built",
                 f"{wall['limit']:.2f} / {cpu['limit']:.2f} ms",
                 f"÷ peer {ratio(wall['door'], wall.get('peer'))} / "
                 f"{ratio(cpu['door'], cpu.get('peer'))}; ÷ limit "
                 f"{ratio(wall['door'], wall['limit'])}")
        self.display_goals("1 MiB", p, wall, cpu, clocks, writes)

    def display_goals(self, size, peer_built, wall, cpu, clocks, writes):
        """The two goals of a display-file redraw: against the peer, and the
        clock reads per write to the link."""
        self.goal(f"{size}: wall and CPU ≤ 0.7× the peer's",
                  peer_built and wall["door"] <= 0.7 * wall["peer"]
                  and cpu["door"] <= 0.7 * cpu["peer"])
        self.goal(f"{size}: at most one clock read per write to the link",
                  clocks.get("door", 0) <= writes)

    def first_byte_once(self, node, argv):
        r = subprocess.run([self.tools["firstbyte"], node.dir] + argv, capture_output=True,
                           text=True, env=clean_env(), timeout=30)
        ns, size = r.stdout.split()[:2]
        return int(ns)

    def syscalls_before_first_byte(self, node, argv):
        """System calls of the started program from its exec to its first write on the link."""
        log = tempfile.mktemp(prefix="tv_peer_strace_")
        subprocess.run(["strace", "-f", "-qq", "-o", log, self.tools["firstbyte"], node.dir] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=clean_env(),
                       timeout=60)
        with open(log) as f:
            lines = f.read().split("\n")
        os.unlink(log)
        count, started, link_fd, child = 0, False, None, None
        for line in lines:
            m = re.match(r"(\d+)\s+(.*)", line)
            if not m:
                continue
            pid, call = m.group(1), m.group(2)
            if not started:
                if call.startswith("execve(") and "firstbyte" not in call.split(",")[0]:
                    started, child = True, pid
                    fdm = re.search(r'"/H(\d+)"|"-SOCKET", "(\d+)"|hello1", "(\d+)"', call)
                    if fdm:
                        link_fd = next(g for g in fdm.groups() if g)
                continue
            if pid != child or call.startswith(("+++", "---", "<...")):
                continue
            count += 1
            if link_fd and re.match(r"(write|sendto|sendmsg|writev)\(%s," % link_fd, call):
                break
        return count

    def startup(self):
        runs = 10 if self.args.quick else 40
        node = Node(self.build)
        door = [os.path.join(self.build, "tollvane"), "TLVN.CFG", "/H{fd}"]
        bridge_dir = os.path.join(node.dir, "bbs")
        os.makedirs(bridge_dir)
        drop = os.path.join(bridge_dir, "DOOR32.SYS")
        with open(drop, "w") as f:
            f.write("2\n5\n38400\nBench BBS\n1\nBench Caller\nBENCH\n50\n120\n1\n1\n")
        bridge = [os.path.join(self.build, "tlvn-bridge"), "--quiet", drop, "--"] + door
        argvs = {"door": door, "bridge": bridge, "limit": [self.tools["hello1"], "{fd}"]}
        if self.peer:
            argvs["peer"] = [self.peer, "-D", node.peer_drop, "-SOCKET", "{fd}"]
        times = {k: [] for k in argvs}
        try:
            for _ in range(runs):
                for k, argv in argvs.items():
                    times[k].append(self.first_byte_once(node, argv) / 1e6)
            calls = {k: self.syscalls_before_first_byte(node, argv) for k, argv in argvs.items()
                     if k != "bridge"}
        finally:
            node.remove()
        t = {k: med(v) for k, v in times.items()}
        p = "peer" in t
        self.row("exec → first byte on the caller's end",
                 f"{t['door']:.2f} ms, {calls['door']} system calls",
                 f"{t['peer']:.2f} ms, {calls['peer']} system calls" if p else "not built",
                 f"{t['limit']:.2f} ms, {calls['limit']} system calls",
                 f"÷ peer {ratio(t['door'], t.get('peer'))}; ÷ limit {ratio(t['door'], t['limit'])}")
        self.row("through tlvn-bridge: exec → first byte",
                 f"{t['bridge']:.2f} ms (+{t['bridge'] - t['door']:.2f} ms)", "—", "—",
                 f"÷ the door alone {ratio(t['bridge'], t['door'])}")
        self.goal("exec → first byte ≤ 0.9× the peer's", p and t["door"] <= 0.9 * t["peer"])
        self.goal("through the bridge ≤ 1.2× the door alone", t["bridge"] <= 1.2 * t["door"])

    def key_r(self):
        q = self.args.quick
        walls, cpus, _, nbytes = self.side_by_side(None, 20 if q else 60, 3 if q else 5, 5000)
        w = {k: v / 1e3 for k, v in walls.items()}
        c = {k: v / 1e3 for k, v in cpus.items()}
        p = "peer" in w
        self.row("redraw key R: p50 / CPU per key",
                 f"{w['door']:.0f} / {c['door']:.0f} µs ({nbytes} bytes)",
                 f"{w['peer']:.0f} / {c['peer']:.0f} µs" if p else "not built",
                 f"{w['limit']:.0f} / {c['limit']:.0f} µs",
                 f"÷ peer {ratio(w['door'], w.get('peer'))} / {ratio(c['door'], c.get('peer'))}; "
                 f"÷ limit {ratio(w['door'], w['limit'])} / {ratio(c['door'], c['limit'])}")
        self.goal("R: CPU per key ≤ 2× the limit", c["door"] <= 2 * c["limit"])
        self.goal("R: p50 ≤ 1.5× the limit", w["door"] <= 1.5 * w["limit"])

    def idle(self):
        secs = self.args.idle
        # A door per node: a second door in a node refuses its caller.
        nodes = [Node(self.build), Node(self.build)]
        progs, traced = {}, {}
        try:
            # One set for the CPU, untraced; one for the system calls.
            for into, node in ((progs, nodes[0]), (traced, nodes[1])):
                into["door"] = start_door(self.build, node)
                if self.peer:
                    into["peer"] = start_peer(self.peer, node)
                into["limit"] = start_pollwait(self.tools, node)
            logs, tracers = {}, {}
            for k, p in traced.items():
                logs[k] = tempfile.mktemp(prefix="tv_peer_idle_")
                tracers[k] = subprocess.Popen(["strace", "-qq", "-f", "-c", "-o", logs[k], "-p",
                                               str(p.pid)], stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            c0 = {k: cpu_ns(p.pid) for k, p in progs.items()}
            time.sleep(secs)
            cpu = {k: (cpu_ns(p.pid) - c0[k]) / 1e6 for k, p in progs.items()}
            calls = {}
            for k, t in tracers.items():
                t.send_signal(signal.SIGINT)
                t.wait()
                calls[k] = 0
                with open(logs[k]) as f:
                    for line in f:
                        m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)$", line)
                        if m and m.group(2) != "total":
                            calls[k] += int(m.group(1))
                os.unlink(logs[k])
        finally:
            for p in list(progs.values()) + list(traced.values()):
                p.stop()
            for node in nodes:
                node.remove()
        p = "peer" in cpu
        wakes = secs / 5.0
        self.row(f"{secs:.0f} s at the menu: CPU, system calls",
                 f"{cpu['door']:.2f} ms, {calls['door']} ({calls['door'] / wakes:.1f} a wake)",
                 f"{cpu['peer']:.2f} ms, {calls['peer']}" if p else "not built",
                 f"{cpu['limit']:.2f} ms, {calls['limit']}",
                 f"÷ limit {ratio(cpu['door'], cpu['limit'])}, "
                 f"{ratio(calls['door'], calls['limit'])}")
        self.goal("idle: one system call per wake", calls["door"] <= calls["limit"])
        self.goal("idle: CPU ≤ 1.2× the limit", cpu["door"] <= 1.2 * cpu["limit"])

    def utf8(self):
        q = self.args.quick
        pic = ansi_picture(64 * 1024)
        nodes = {k: Node(self.build, pic) for k in ("CP437", "UTF8")}  # a door per node
        progs = {}
        try:
            for k, node in nodes.items():
                progs[k] = start_door(self.build, node, k)
            tails = {k: p.response(b"R").count(TAIL) for k, p in progs.items()}
            cpus = {k: [] for k in progs}
            walls = {k: [] for k in progs}
            for _ in range(3 if q else 5):
                for k, p in progs.items():
                    w, c = latency_rounds(self.tools, p, "R", tails[k], 10 if q else 40, 3000)
                    walls[k] += w
                    cpus[k].append(c)
        finally:
            for p in progs.values():
                p.stop()
            for node in nodes.values():
                node.remove()
        c = {k: med(v) / 1e6 for k, v in cpus.items()}
        w = {k: med(v) / 1e6 for k, v in walls.items()}
        self.row("UTF-8 caller, 64 KiB R: CPU ÷ CP437's",
                 f"UTF-8 {c['UTF8']:.2f} ms, CP437 {c['CP437']:.2f} ms CPU (wall {w['UTF8']:.2f} / "
                 f"{w['CP437']:.2f} ms)", "—", "—", f"{ratio(c['UTF8'], c['CP437'])}")
        self.goal("UTF-8: ≤ 1.2× CP437's CPU on the 64 KiB file", c["UTF8"] <= 1.2 * c["CP437"])

    def goal(self, text, met):
        self.rows.append(("goal", text, "met" if met else "NOT met"))

    def print(self):
        print()
        for r in self.rows:
            if r[0] == "goal":
                print(f"  goal: {r[1]}: {r[2]}")
                continue
            figure, door, peer, limit, ratios = r
            print(f"{figure}")
            print(f"  Tollvane  {door}")
            print(f"  peer      {peer}")
            print(f"  limit     {limit}")
            print(f"  ratios    {ratios}")


class Load:
    """N CPU-bound processes, for figures under a stated load."""

    def __init__(self, n):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
                      for _ in range(n)]

    def stop(self):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()


def load_line():
    with open("/proc/loadavg") as f:
        la = f.read().split()[:3]
    return f"load average {' '.join(la)} on {os.cpu_count()} cores"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--quick", action="store_true", help="fewer rounds")
    ap.add_argument("--idle", type=float, default=float(os.environ.get("TV_BENCH_IDLE", 30)))
    ap.add_argument("--only", default="", help="comma list: files,startup,r,idle,utf8")
    ap.add_argument("--load", type=int, default=0, metavar="N",
                    help="N CPU-bound processes running for the whole measurement")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    for tool in ("strace", "cc"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed for these figures")
    perf = perf_dir()
    if not perf:
        print("the perf instruments (shared/perf) are not there: set TV_PERF_DIR; "
              "the side-by-side figures are skipped")
        return 0
    tools = build_tools(args.build, perf)
    peer = None
    checkout = os.environ.get("TV_OPENDOORS")
    if checkout:
        peer = build_peer(args.build, perf, os.path.abspath(checkout))
        print(f"peer: {peer} (OpenDoors from {checkout}, whole display file at once)")
    else:
        print("peer: not built (set TV_OPENDOORS to an OpenDoors checkout to build it)")
    load = Load(args.load) if args.load > 0 else None
    try:
        if load:
            print(f"load: {args.load} CPU-bound processes for the whole measurement")
        print(f"door: {os.path.join(args.build, 'tollvane')}; {load_line()} at the start")
        f = Figures(args, tools, peer)
        only = set(args.only.split(",")) if args.only else {"files", "startup", "r", "idle", "utf8"}
        if "files" in only:
            f.display_files()
        if "startup" in only:
            f.startup()
        if "r" in only:
            f.key_r()
        if "idle" in only:
            f.idle()
        if "utf8" in only:
            f.utf8()
        f.print()
        print(f"\n{load_line()} at the end")
    finally:
        if load:
            load.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
