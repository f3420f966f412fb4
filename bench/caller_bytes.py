#!/usr/bin/env python3
"""The caller's bytes, screen by screen: the check that a faster door still
sends exactly what it sent before.

The door plays a fixed session on a socket pair with its clock standing
still (libfaketime), so the cards and every screen come out the same each
time: the start-up screens, the game screen, R, P, L, a hand (deal, holds,
draw), the way out with its closing screens; then R with each test picture
as TLVN.ANS (a 64 KiB and a 1 MiB ANSI picture, and one full of the BBS's
control codes and macros). Each runs for both character sets (CP437 and
UTF-8) and with the sysop console headless and drawn on a pseudo-terminal,
which take different ways through the output.

For every screen the length and a SHA-256 of the caller's bytes are
printed. With --against OTHER_BUILD the same is done for another build
(the door before a change, say) and every screen compared; any difference
makes the exit status 1. The two console modes must agree within a build.

Usage: bench/caller_bytes.py [--build DIR] [--against DIR] [--quick]
"""

import argparse
import fcntl
import glob
import hashlib
import os
import pty
import select
import signal
import socket
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "pylib"))
from tvbench import ROOT, GameNode, ansi_picture  # noqa: E402

FROZEN = "2026-03-14 12:34:56"  # the clock stands here: the same cards every run
QUIET_S = 0.6
FAKETIME_LIB = next(iter(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") +
                         glob.glob("/usr/lib/faketime/libfaketime.so.1")), None)


def codes_picture():
    """A display file with the BBS's control codes and macros in it."""
    lines = [
        b"\x1b[2J\x1b[1;1HHello \x06A from \x06B, \x06W!",
        b"Level \x06O, calls \x06P, time left \x0bO, speed \x0bR, date \x0bJ",
        b"\x0b[1EYellow on blue\x0b[07 grey \x0b[9Cblink red\x0b[0F",
        b"Prompt: \x0b]258 and \x0b]123 unknown; \x06? and \x0b? N/A",
        b"Flags \x06H\x06I\x06J\x06K; ANSI \x06X; \x06Y\x06Z\x060\x061\x062",
        b"",
        b"An open sequence \x1b[12;34 cut at the end",
        b"Lone ESC \x1b here, ESC ( \x1b(B and a \x02\x03\x04\x05 few codes",
        b"\x0cAfter the clear: \xb0\xb1\xb2\xdb\xdc\xdf " + b"x" * 250,
        b"CR\ralone and BS\x08 and BEL\x07 inside",
        b"\x1b[5;10H\x1b[0;1;33;44mPositioned\x1b[0m" + b"\x1b[K" + b"\x1b[s\x1b[u",
        b"Last line with a macro at the end \x06",
    ]
    return b"\r\n".join(lines) + b"\r\n\x1aafter Ctrl-Z"


def Node(build, picture=None):
    return GameNode(build, picture, prefix="tv_bytes_", name="Bench Caller")


class Door:
    def __init__(self, build, node, charset, console):
        self.sock, theirs = socket.socketpair()
        fd = theirs.fileno()
        env = {k: v for k, v in os.environ.items()
               if k not in ("RV_DEBUG", "OUTBUFF", "RASEM", "RV_COMDEV", "RV_TELNET",
                            "RV_CHARSET", "LD_PRELOAD", "FAKETIME")}
        env.update(RV_CHARSET=charset, LD_PRELOAD=FAKETIME_LIB, FAKETIME=FROZEN,
                   FAKETIME_NO_CACHE="1", TERM="xterm-256color", LANG="C.UTF-8")
        argv = [os.path.join(build, "tollvane"), "TLVN.CFG", f"/H{fd}"]
        self.console = None
        if console:
            os.set_inheritable(fd, True)
            pid, cfd = pty.fork()
            if pid == 0:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.chdir(node.dir)
                os.execve(argv[0], argv, env)
            self.pid, self.console = pid, cfd
        else:
            p = subprocess.Popen(argv, cwd=node.dir, pass_fds=[fd], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
            self.pid = p.pid
            self.proc = p
        theirs.close()
        self.raw = b""

    def pump(self, seconds):
        """Reads the caller's line (and drains the console) for `seconds`."""
        end = time.monotonic() + seconds
        got = b""
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return got
            fds = [self.sock] + ([self.console] if self.console is not None else [])
            r, _, _ = select.select(fds, [], [], left)
            if self.console is not None and self.console in r:
                try:
                    if not os.read(self.console, 65536):
                        self.console = None
                except OSError:
                    self.console = None
            if self.sock in r:
                chunk = self.sock.recv(1 << 20)
                if not chunk:
                    return got
                got += chunk

    def until(self, needle, limit=30.0):
        got = b""
        end = time.monotonic() + limit
        while needle not in got:
            if time.monotonic() > end:
                raise RuntimeError(f"timed out waiting for {needle!r}")
            chunk = self.pump(0.05)
            got += chunk
        return got + self.quiet()

    def quiet(self):
        got = b""
        while True:
            chunk = self.pump(QUIET_S)
            if not chunk:
                return got
            got += chunk

    def key(self, k):
        """The response to a key; None once the door has gone."""
        try:
            self.sock.sendall(k)
        except OSError:
            return None
        return self.quiet()

    def stop(self):
        self.sock.close()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                break
            if self.console is not None:
                r, _, _ = select.select([self.console], [], [], 0.05)
                try:
                    if r and not os.read(self.console, 65536):
                        os.close(self.console)
                        self.console = None
                except OSError:
                    os.close(self.console)
                    self.console = None
            else:
                time.sleep(0.05)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        if self.console is not None:
            os.close(self.console)


def to_menu(door, screens):
    # The clock stands still, so the RIPscrip query's wait would never end:
    # nine characters that are no RIPscrip answer end it.
    screens.append(("start-up to the RIPscrip query", door.until(b"\x1b[!")))
    door.sock.sendall(b"NOTRIPSCR")
    screens.append(("the club question", door.until(b"(Y,n): ")))
    door.sock.sendall(b"Y")
    screens.append(("Y: the opening screen", door.until(b"Press any key")))
    door.sock.sendall(b" ")
    screens.append(("the banner", door.until(b"Press [any key] to continue")))
    door.sock.sendall(b" ")
    screens.append(("the game screen", door.until(b"Your Selection: ")))


def full_session(build, charset, console):
    node = Node(build)
    screens = []
    try:
        door = Door(build, node, charset, console)
        try:
            to_menu(door, screens)
            for label, k in (("R", b"R"), ("P", b"P"), ("Enter after P", b"\r"), ("L", b"L"),
                             ("a key after L", b" "), ("T: the deal", b"T"), ("hold 4", b"4"),
                             ("hold 5", b"5"), ("Enter: the draw", b"\r"),
                             ("a key after the hand", b" "), ("T again", b"T"),
                             ("Enter: draw all", b"\r"), ("a key", b" "), ("Q", b"Q")):
                screens.append((label, door.key(k)))
            # The closing screens, a key each, until the door has gone.
            for n in range(8):
                got = door.key(b" ")
                if got is None:
                    break
                screens.append((f"closing screen {n + 1}", got))
        finally:
            door.stop()
    finally:
        node.remove()
    return screens


def picture_session(build, charset, console, name, picture):
    node = Node(build, picture)
    screens = []
    try:
        door = Door(build, node, charset, console)
        try:
            to_menu(door, screens)
            screens = [(f"{name}: game screen", screens[-1][1])]
            screens.append((f"{name}: R", door.key(b"R")))
        finally:
            door.stop()
    finally:
        node.remove()
    return screens


def all_screens(build, quick):
    pictures = [("codes picture", codes_picture()), ("64 KiB picture", ansi_picture(64 * 1024))]
    if not quick:
        pictures.append(("1 MiB picture", ansi_picture(1024 * 1024)))
    out = {}
    for charset in ("CP437", "UTF8"):
        for console in (False, True):
            mode = "console on a pseudo-terminal" if console else "headless"
            screens = full_session(build, charset, console)
            for name, pic in pictures:
                screens += picture_session(build, charset, console, name, pic)
            out[(charset, mode)] = [(label, len(b), hashlib.sha256(b).hexdigest()[:16])
                                    for label, b in screens]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--against", help="another build to compare with")
    ap.add_argument("--quick", action="store_true", help="leave out the 1 MiB picture")
    args = ap.parse_args()
    if not FAKETIME_LIB:
        print("libfaketime is not installed: the caller's bytes are not checked")
        return 0
    builds = [os.path.abspath(args.build)] + ([os.path.abspath(args.against)] if args.against else [])
    results = [all_screens(b, args.quick) for b in builds]
    ok = True
    for key, screens in results[0].items():
        charset, mode = key
        print(f"{charset}, {mode}:")
        other = results[1][key] if len(results) > 1 else None
        for k, (label, n, h) in enumerate(screens):
            note = ""
            if other is not None:
                same = k < len(other) and other[k][1:] == (n, h)
                note = "  same" if same else f"  DIFFERS from {other[k][1]} {other[k][2]}" \
                    if k < len(other) else "  missing in the other build"
                ok = ok and same
            print(f"  {label:34s} {n:8d} bytes  {h}{note}")
    # Both console modes send the caller the same bytes.
    for charset in ("CP437", "UTF8"):
        a = results[0][(charset, "headless")]
        b = results[0][(charset, "console on a pseudo-terminal")]
        if [x[1:] for x in a] != [x[1:] for x in b]:
            print(f"{charset}: the caller's bytes differ between the console modes")
            ok = False
    print("the caller's bytes:", "unchanged" if ok else "CHANGED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
