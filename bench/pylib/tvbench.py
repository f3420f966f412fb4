"""What the figure scripts of bench/ share: a scratch game directory and the
ANSI test picture. (In a folder of its own, so that scripts/bench.sh, which
runs every bench/*.py, does not run it.)"""

import os
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def ansi_picture(size=64 * 1024):
    """An ANSI picture of `size` bytes: coloured lines with cursor moves."""
    out = bytearray()
    row = 0
    while len(out) < size:
        row += 1
        fg = 30 + row % 8
        line = (f"\x1b[{1 + row % 23};1H\x1b[1;{fg};40m" +
                "".join(chr(0xB0 + (row + i) % 3) for i in range(20)) +
                f"\x1b[0;{fg}m Line {row:5d} of the picture " +
                "\xdb" * 20).encode("latin-1") + b"\r\n"
        out += line
    return bytes(out[:size - 2]) + b"\r\n"


class GameNode:
    """A scratch game directory: the shipped display files, TLVN.CFG, the
    drop files of a caller with 120 minutes in node/, and optionally a
    picture of its own as TLVN.ANS."""

    def __init__(self, build, picture=None, prefix="tv_bench_", name=None):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        for entry in os.listdir(os.path.join(ROOT, "share")):
            if entry.upper().endswith((".ANS", ".ASC")):
                shutil.copy(os.path.join(ROOT, "share", entry), self.dir)
        self.drop = os.path.join(self.dir, "node")
        os.makedirs(self.drop)
        os.makedirs(os.path.join(self.dir, "bank"))
        lines = [self.drop, os.path.join(self.dir, "bank"), "",
                 "2", "100", "500", "5", "15", "20", "25", "30", "35", "50", "70", "90"]
        with open(os.path.join(self.dir, "TLVN.CFG"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())
        cmd = [os.path.join(build, "tlvn-mkdrop"), "--dir", self.drop, "--port", "COM0",
               "--minutes", "120"]
        if name:
            cmd += ["--name", name]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        if picture is not None:
            with open(os.path.join(self.dir, "TLVN.ANS"), "wb") as f:
                f.write(picture)

    def drop_copy_in_small_letters(self, sub="peer"):
        """The drop files again under names in small letters (as a door on
        another kit looks for them); returns the directory."""
        d = os.path.join(self.dir, sub)
        os.makedirs(d, exist_ok=True)
        for entry in ("DORINFO1.DEF", "EXITINFO.BBS"):
            shutil.copy(os.path.join(self.drop, entry), os.path.join(d, entry.lower()))
        return d

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
