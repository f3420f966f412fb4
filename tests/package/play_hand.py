#!/usr/bin/env python3
"""Plays one hand as a caller on the door's standard input and output.

    play_hand.py COMMAND...

COMMAND runs the door with /STDIO (for example inside a chroot, as the BBS's
user). The caller answers the start-up questions, plays one hand (T, then
Enter to draw), quits with Q and leaves the summary with a key. Exits with
the door's exit code, or 90 when a screen did not come within its time;
the caller's screen text (escape sequences taken out) is printed last.
"""
import os
import re
import select
import subprocess
import sys
import time

ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b.")


class Caller:
    def __init__(self, command):
        self.door = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.seen = b""  # everything shown, escape sequences removed
        self.mark = 0  # where the next wait starts looking

    def pump(self, seconds):
        end = time.monotonic() + seconds
        fd = self.door.stdout.fileno()
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return True
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                return True
            data = os.read(fd, 65536)
            if not data:
                return False
            self.seen += ESCAPES.sub(b"", data)

    def wait_for(self, *texts, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for text in texts:
                at = self.seen.find(text.encode("cp437"), self.mark)
                if at >= 0:
                    self.mark = at + len(text)
                    return text
            if not self.pump(0.2):
                break
        return None

    def wait_quiet(self, quiet, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            before = len(self.seen)
            if not self.pump(quiet):
                return False
            if len(self.seen) == before:
                return True
        return False

    def send(self, keys):
        self.door.stdin.write(keys.encode("cp437"))
        self.door.stdin.flush()

    def fail(self, what):
        print("play_hand: no %s on the caller's screen" % what)
        self.door.kill()
        self.door.wait()
        self.show()
        sys.exit(90)

    def show(self):
        text = self.seen.decode("cp437", "replace").replace("\r", "")
        print(text[-3000:])


def main():
    caller = Caller(sys.argv[1:])
    first = caller.wait_for("ANSI emulation", "CLUB character", seconds=60)
    if first is None:
        caller.fail("ANSI or club question")
    if first == "ANSI emulation":
        caller.send("Y")
        if not caller.wait_for("CLUB character"):
            caller.fail("club question")
    caller.send("Y")
    # The opening screen waits for a key, then the banner for another.
    caller.pump(2)
    caller.send(" ")
    if not caller.wait_for("Press [any key] to continue"):
        caller.fail("banner")
    caller.send(" ")
    if not caller.wait_for("Your Selection:"):
        caller.fail("selection menu")
    caller.send("T")
    if not caller.wait_for("SPACE to hold card, ENTER to draw"):
        caller.fail("deal")
    caller.send("\r")
    # The result, a win counted up coin by coin: until the screen is still.
    if not caller.wait_quiet(2, seconds=60):
        caller.fail("end of the hand")
    caller.send("Q")
    if not caller.wait_for("Adjusted time limit:"):
        caller.fail("summary")
    caller.pump(1)
    caller.send(" ")
    caller.pump(5)
    try:
        code = caller.door.wait(timeout=30)
    except subprocess.TimeoutExpired:
        caller.fail("end of the session")
    caller.show()
    sys.exit(code)


if __name__ == "__main__":
    main()
