#!/usr/bin/env bash
# Figures of the running door, measured on the non-sanitized build:
#   wait     CPU time and wake-ups while the door waits at the menu for 30 s,
#            headless and on a pseudo-terminal with the status line on
#   refresh  bytes the door writes to the sysop's terminal per status-line
#            refresh when only the clock (and the minutes left) changed
#   memory   the door's peak resident memory (VmHWM) during a local game
# Usage: bench/door_figures.sh [wait|refresh|memory|all] [build dir]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
WHAT="${1:-all}"
BUILD="$(cd "${2:-$ROOT/build}" && pwd)"
WAIT_SECONDS="${TV_BENCH_WAIT_SECONDS:-30}"

exec python3 - "$ROOT" "$BUILD" "$WHAT" "$WAIT_SECONDS" <<'PYEOF'
import fcntl, glob, os, pty, re, select, shutil, signal, struct, subprocess
import sys, tempfile, termios, time

ROOT, BUILD, WHAT, WAIT_SECONDS = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
DOOR = os.path.join(BUILD, "tollvane")
MKDROP = os.path.join(BUILD, "tlvn-mkdrop")
FAKETIME_LIB = next((p for p in glob.glob("/usr/lib/*/faketime/libfaketime.so.1") +
                     glob.glob("/usr/lib/faketime/libfaketime.so.1")), None)
F3 = "\x1bOR"
KEEP_ENV_OUT = {"RV_DEBUG", "OUTBUFF", "RASEM", "RV_COMDEV", "RV_TELNET", "LD_PRELOAD",
                "FAKETIME", "FAKETIME_NO_CACHE", "LINES", "COLUMNS"}

for tool in (DOOR, MKDROP):
    if not os.access(tool, os.X_OK):
        sys.exit(f"{tool} is missing: build first (make build)")


def make_node(minutes):
    d = tempfile.mkdtemp(prefix="tv_bench_")
    os.makedirs(os.path.join(d, "node"))
    os.makedirs(os.path.join(d, "bank"))
    with open(os.path.join(ROOT, "share", "TLVN.CFG"), "rb") as f:
        sample = f.read().split(b"\r\n")
    lines = [os.path.join(d, "node").encode(), os.path.join(d, "bank").encode()] + sample[2:]
    with open(os.path.join(d, "TLVN.CFG"), "wb") as f:
        f.write(b"\r\n".join(lines))
    for p in glob.glob(os.path.join(ROOT, "share", "*.ANS")) + \
            glob.glob(os.path.join(ROOT, "share", "*.ASC")):
        shutil.copy(p, d)
    subprocess.run([MKDROP, "--dir", os.path.join(d, "node"), "--name", "Bench Caller",
                    "--port", "COM0", "--minutes", str(minutes)],
                   check=True, stdout=subprocess.DEVNULL)
    return d


ESC_RE = re.compile(rb"\x1b\[[0-9;?<>=!]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|"
                    rb"\x1b\][^\x07]*\x07|\x1b[=>78DEHMNOZc]")


def visible(data):
    """The printed characters of a terminal stream, without blanks."""
    text = ESC_RE.sub(b"", bytes(data)).decode("utf-8", "replace")
    return "".join(ch for ch in text if ch > " ")


class Door:
    def __init__(self, node, on_pty, faketime=None):
        env = {k: v for k, v in os.environ.items() if k not in KEEP_ENV_OUT}
        env.update(TERM="xterm-256color", LANG="C.UTF-8")
        if faketime:
            if not FAKETIME_LIB:
                sys.exit("libfaketime is not installed")
            env.update(LD_PRELOAD=FAKETIME_LIB, FAKETIME=faketime, FAKETIME_NO_CACHE="1",
                       ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
        self.out = bytearray()
        self.chunks = []  # (monotonic time, bytes) of what the door wrote
        self.code = None
        if on_pty:
            pid, fd = pty.fork()
            if pid == 0:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.chdir(node)
                os.execve(DOOR, [DOOR], env)
            self.pid, self.fd, self.keys = pid, fd, fd
        else:
            p = subprocess.Popen([DOOR], cwd=node, env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
            self.proc, self.pid, self.fd, self.keys = p, p.pid, None, p.stdin.fileno()

    def send(self, keys):
        os.write(self.keys, keys.encode("latin-1"))

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            if self.fd is None:
                time.sleep(min(left, 0.05))
                self.reap()
                continue
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    self.fd = None
                    continue
                self.out += data
                self.chunks.append((time.monotonic(), len(data)))

    def wait_text(self, word, timeout=20):
        deadline = time.monotonic() + timeout
        while word not in visible(self.out):
            if time.monotonic() > deadline or self.fd is None:
                raise SystemExit(f"the door never showed {word!r}")
            self.pump(0.05)

    def reap(self):
        if self.code is None:
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.code = os.waitstatus_to_exitcode(st)
        return self.code

    def wait_exit(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.reap() is None:
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                return None
            self.pump(0.05)
        return self.code

    def tasks(self):
        return glob.glob(f"/proc/{self.pid}/task/*")

    def cpu_seconds(self):
        total = 0.0
        for t in self.tasks():
            try:
                with open(t + "/schedstat") as f:
                    total += int(f.read().split()[0]) / 1e9
            except (OSError, IndexError, ValueError):
                with open(t + "/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return total

    def switches(self):
        total = 0
        for t in self.tasks():
            with open(t + "/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        return total

    def hwm_kib(self):
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None


def to_menu(door):
    """Answers the start-up: the club question, the opening screen, the banner."""
    if door.fd is None:  # headless: nothing to watch, the keys wait in the buffer
        door.send("Y")
        door.pump(1.0)
        door.send(" ")
        door.pump(1.0)
        door.send(" ")
        door.pump(2.0)
        return
    door.wait_text("DoyouseeaCLUBcharacter")
    door.send("Y")
    door.pump(1.0)
    door.send(" ")
    door.wait_text("Tollvane-Version1.03FW")
    door.send(" ")
    door.wait_text("SELECTIONMENU")
    door.pump(2.0)


def quit_game(door):
    """Q, then a key for each closing prompt, until the door ends."""
    door.send("Q")
    for _ in range(6):
        door.pump(1.0)
        if door.reap() is not None:
            break
        door.send(" ")
    return door.wait_exit()


def figure_wait():
    print(f"CPU while waiting at the menu ({WAIT_SECONDS:.0f} s)")
    ok = True
    for on_pty in (False, True):
        node = make_node(60)
        try:
            door = Door(node, on_pty)
            to_menu(door)
            c0, s0, b0, t0 = door.cpu_seconds(), door.switches(), len(door.out), time.monotonic()
            door.pump(WAIT_SECONDS)
            c1, s1, b1, t1 = door.cpu_seconds(), door.switches(), len(door.out), time.monotonic()
            code = quit_game(door)
        finally:
            shutil.rmtree(node, ignore_errors=True)
        cpu, wakes, secs = c1 - c0, s1 - s0, t1 - t0
        mode = "pseudo-terminal, status line on" if on_pty else "headless"
        print(f"  {mode:34s} CPU {cpu:.4f} s   wake-ups {wakes} ({wakes / secs:.2f}/s)"
              + (f"   bytes to the terminal {b1 - b0}" if on_pty else "")
              + f"   exit code {code}")
        ok = ok and cpu <= 0.01 and wakes / secs <= 1.5 and code == 0
    print("  target: at most 0.01 s of CPU and about one wake-up a second:",
          "met" if ok else "NOT met")
    return ok


def bursts(chunks, gap=0.15):
    out = []
    for t, n in chunks:
        if out and t - out[-1][1] <= gap:
            out[-1][1] = t
            out[-1][2] += n
        else:
            out.append([t, t, n])
    return [b[2] for b in out]


def figure_refresh():
    # The door's clock runs ten times as fast: a five-second refresh every
    # half second, a new minute every six seconds.
    real = 30.0
    print(f"Bytes per status refresh (page 3 with the clock; door clock x10 for {real:.0f} s)")
    node = make_node(600)
    try:
        door = Door(node, True, faketime="+0 x10")
        to_menu(door)
        door.send(F3)
        door.wait_text("Programstartedon:")
        door.pump(1.0)
        door.chunks.clear()
        door.pump(real)
        sizes = bursts(door.chunks)
        code = quit_game(door)
    finally:
        shutil.rmtree(node, ignore_errors=True)
    refreshes = real * 10 / 5
    minutes = real * 10 / 60
    total = sum(sizes)
    print(f"  five-second refreshes in the window: about {refreshes:.0f}; new minutes: about "
          f"{minutes:.0f}")
    print(f"  writes to the terminal: {len(sizes)} bursts, bytes each: "
          f"{sorted(sizes) if sizes else 'none'}")
    if sizes:
        print(f"  bytes per refresh with a changed clock: median {sorted(sizes)[len(sizes) // 2]}"
              f", max {max(sizes)}; all refreshes together {total} bytes "
              f"({total / refreshes:.1f} per refresh)")
    print(f"  exit code {code}")
    ok = code == 0 and (not sizes or max(sizes) < 200)
    print("  target: a few dozen bytes, not the whole screen:", "met" if ok else "NOT met")
    return ok


def figure_memory():
    print("Peak resident memory during a local game (VmHWM)")
    ok = True
    for on_pty in (False, True):
        node = make_node(600)
        peak = 0
        try:
            door = Door(node, on_pty, faketime="+0 x60")
            to_menu(door)

            def step(keys, secs):
                nonlocal peak
                door.send(keys)
                end = time.monotonic() + secs
                while time.monotonic() < end:
                    door.pump(0.05)
                    peak = max(peak, door.hwm_kib() or 0)

            for i in range(10):
                step("T", 0.6)
                step("56" if i % 2 else "4 ", 0.2)
                step("\r", 0.8)
            step("P", 0.4)
            step("\r", 0.3)
            step("L", 0.4)
            step(" ", 0.3)
            step("R", 0.6)
            door.send("Q")
            for _ in range(6):
                end = time.monotonic() + 1.0
                while time.monotonic() < end and door.reap() is None:
                    door.pump(0.05)
                    peak = max(peak, door.hwm_kib() or 0)
                if door.reap() is not None:
                    break
                door.send(" ")
            code = door.wait_exit()
        finally:
            shutil.rmtree(node, ignore_errors=True)
        mode = "pseudo-terminal" if on_pty else "headless"
        seen = visible(door.out)
        hands = seen.count("Nothing---Youlose!") + seen.count("Payingout")
        print(f"  {mode:16s} VmHWM {peak} KiB ({peak / 1024:.2f} MiB)   exit code {code}"
              + (f"   hands seen on the screen {hands}" if on_pty else ""))
        ok = ok and 0 < peak < 8 * 1024 and code == 0
    print("  target: under 8 MiB:", "met" if ok else "NOT met")
    return ok


figures = {"wait": figure_wait, "refresh": figure_refresh, "memory": figure_memory}
chosen = list(figures) if WHAT == "all" else [WHAT]
results = []
for name in chosen:
    if name not in figures:
        sys.exit(f"unknown figure {name}: use wait, refresh, memory or all")
    results.append(figures[name]())
    print()
sys.exit(0 if all(results) else 1)
PYEOF
