#!/usr/bin/env python3
"""Draws Tollvane's shipped display files into share/.

The pictures are code page 437 text with ANSI colour sequences (.ANS) and
plain ASCII fall-backs (.ASC). Every picture stays within rows 1 to 22 of an
80-column screen and never writes column 80, so the line end that the door
sends after each line never makes the screen wrap or scroll, and rows 23 to
25 stay free (the sysop's status line lives on rows 24 and 25).

Display-file control codes are bytes below 20h (Ctrl-F and Ctrl-K start
macros, Ctrl-Z ends the file), so the card-suit glyphs of code page 437
(03h-06h) cannot be drawn literally; the pictures use none of those bytes
except ESC and the macros placed on purpose.

Run from anywhere: python3 scripts/make_art.py [output-directory]
"""

import os
import sys

ESC = "\x1b"
CTRL_F = "\x06"
MAX_COL = 79  # column 80 is never written
MAX_ROW = 22
MAX_LINE = 240  # the door reads at most 255 bytes of a line

# Code page 437 glyphs, written as the Unicode characters they show.
CP437 = {
    "─": 0xC4, "│": 0xB3, "┌": 0xDA, "┐": 0xBF, "└": 0xC0, "┘": 0xD9,
    "┬": 0xC2, "┴": 0xC1, "├": 0xC3, "┤": 0xB4, "┼": 0xC5,
    "═": 0xCD, "║": 0xBA, "╔": 0xC9, "╗": 0xBB, "╚": 0xC8, "╝": 0xBC,
    "╦": 0xCB, "╩": 0xCA, "╠": 0xCC, "╣": 0xB9, "╬": 0xCE,
    "╟": 0xC7, "╢": 0xB6, "╤": 0xD1, "╧": 0xCF, "╡": 0xB5, "╞": 0xC6,
    "█": 0xDB, "▀": 0xDF, "▄": 0xDC, "▌": 0xDD, "▐": 0xDE,
    "░": 0xB0, "▒": 0xB1, "▓": 0xB2, "·": 0xFA, "■": 0xFE, "∙": 0xF9,
}

# PC colour number to ANSI colour digit.
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARKGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)


def encode(text):
    """Unicode text of the drawing to CP437 bytes (as a latin-1 str)."""
    out = []
    for ch in text:
        if ch in CP437:
            out.append(chr(CP437[ch]))
        elif ord(ch) < 128:
            out.append(ch)
        else:
            raise ValueError("no CP437 glyph for %r" % ch)
    return "".join(out)


class Canvas:
    """A 22 x 79 grid of cells: (byte, foreground, background), None = untouched."""

    def __init__(self, rows=MAX_ROW):
        self.rows = rows
        self.cells = [[None] * MAX_COL for _ in range(rows)]
        # Runs of raw bytes (macros) placed after a cell: (row, col) -> text
        self.macros = {}

    def put(self, row, col, text, fg=GREY, bg=BLACK):
        data = encode(text)
        for i, ch in enumerate(data):
            c = col + i
            if not (1 <= row <= self.rows and 1 <= c <= MAX_COL):
                raise ValueError("outside the picture: row %d col %d" % (row, c))
            self.cells[row - 1][c - 1] = (ch, fg, bg)

    def center(self, row, text, fg=GREY, bg=BLACK, width=80):
        col = 1 + (width - len(text)) // 2
        self.put(row, col, text, fg, bg)
        return col

    def macro(self, row, col, code, fg=GREY, bg=BLACK):
        """A display-file macro whose text is inserted at (row, col)."""
        self.macros[(row, col)] = (code, fg, bg)

    def hline(self, row, c1, c2, ch, fg):
        self.put(row, c1, ch * (c2 - c1 + 1), fg)

    def vline(self, col, r1, r2, ch, fg):
        for r in range(r1, r2 + 1):
            self.put(r, col, ch, fg)

    def box(self, r1, c1, r2, c2, fg, double=False):
        h, v = ("═", "║") if double else ("─", "│")
        tl, tr, bl, br = ("╔", "╗", "╚", "╝") if double else ("┌", "┐", "└", "┘")
        self.hline(r1, c1 + 1, c2 - 1, h, fg)
        self.hline(r2, c1 + 1, c2 - 1, h, fg)
        self.vline(c1, r1 + 1, r2 - 1, v, fg)
        self.vline(c2, r1 + 1, r2 - 1, v, fg)
        self.put(r1, c1, tl, fg)
        self.put(r1, c2, tr, fg)
        self.put(r2, c1, bl, fg)
        self.put(r2, c2, br, fg)

    # ----- output -----

    @staticmethod
    def sgr(state, fg, bg):
        """The shortest SGR sequence that changes `state` (fg, bg) to (fg, bg)."""
        bold = fg > 7
        if state is None or (state[0] > 7 and not bold):
            # Bold can only be switched off by a reset.
            params = ["0"] + (["1"] if bold else [])
            if fg & 7 != GREY:
                params.append("3%d" % ANSI_DIGIT[fg & 7])
            if bg != BLACK:
                params.append("4%d" % ANSI_DIGIT[bg])
        else:
            params = []
            if bold and state[0] <= 7:
                params.append("1")
            if fg & 7 != state[0] & 7:
                params.append("3%d" % ANSI_DIGIT[fg & 7])
            if bg != state[1]:
                params.append("4%d" % ANSI_DIGIT[bg])
        return "%s[%sm" % (ESC, ";".join(params))

    def render_ansi(self):
        lines = []
        state = None
        for r in range(self.rows):
            row = self.cells[r]
            last = max([i for i, c in enumerate(row) if c is not None] +
                       [c - 1 for (rr, c) in self.macros if rr == r + 1] + [-1])
            out = []
            for i in range(last + 1):
                cell = row[i]
                macro = self.macros.get((r + 1, i + 1))
                if macro is not None:
                    code, fg, bg = macro
                    if state != (fg, bg):
                        out.append(self.sgr(state, fg, bg))
                        state = (fg, bg)
                    out.append(code)
                ch, fg, bg = cell if cell is not None else (" ", GREY, BLACK)
                if ch == " " and bg == BLACK and state is not None and state[1] == BLACK:
                    out.append(" ")  # a blank needs only a black background
                    continue
                if state != (fg, bg):
                    out.append(self.sgr(state, fg, bg))
                    state = (fg, bg)
                out.append(ch)
            lines.append("".join(out))
        lines[-1] += ESC + "[0m"
        # The picture places itself: drawn right even when no clear that
        # homes the cursor comes before it.
        lines[0] = ESC + "[1;1H" + lines[0]
        return lines

    def render_plain(self):
        lines = []
        for r in range(self.rows):
            row = self.cells[r]
            text = "".join(c[0] if c is not None else " " for c in row)
            for (rr, cc), (code, _, _) in sorted(self.macros.items(), reverse=True):
                if rr == r + 1:
                    text = text[:cc - 1] + code + text[cc - 1:]
            lines.append(text.rstrip(" "))
        return lines


def check(lines, name, plain):
    for n, line in enumerate(lines, 1):
        for ch in line:
            o = ord(ch)
            if o < 0x20 and ch not in (ESC, CTRL_F):
                raise ValueError("%s line %d: control byte %02Xh" % (name, n, o))
            if plain and (ch == ESC or o > 0x7E):
                raise ValueError("%s line %d: not plain ASCII" % (name, n))
        if len(line) > MAX_LINE:
            raise ValueError("%s line %d: %d bytes" % (name, n, len(line)))
    if len(lines) > MAX_ROW:
        raise ValueError("%s: %d lines" % (name, len(lines)))


def write(directory, name, lines, plain=False):
    check(lines, name, plain)
    data = "".join(line + "\r\n" for line in lines)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data.encode("latin-1"))


# ----- block letters -----

FONT = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", ".###."],
    "L": ["#....", "#....", "#....", "#....", "#####"],
    "V": ["#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "A": [".###.", "#...#", "#####", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#"],
    "E": ["#####", "#....", "####.", "#....", "#####"],
    "Y": ["#...#", ".#.#.", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", ".###."],
    "W": ["#...#", "#...#", "#.#.#", "##.##", "#...#"],
    "S": [".####", "#....", ".###.", "....#", "####."],
    "!": ["#", "#", "#", ".", "#"],
    " ": ["..", "..", "..", "..", ".."],
}


def block_text(word):
    """Five pixel rows drawn with half blocks: three text rows."""
    px = ["", "", "", "", "", ""]
    for i, letter in enumerate(word):
        glyph = FONT[letter]
        for r in range(5):
            px[r] += glyph[r] + ("." if i + 1 < len(word) else "")
    px[5] = "." * len(px[0])
    rows = []
    for t in range(3):
        top, bottom = px[2 * t], px[2 * t + 1]
        rows.append("".join(
            "█" if a == "#" and b == "#" else "▀" if a == "#" else "▄" if b == "#" else " "
            for a, b in zip(top, bottom)))
    return rows


def put_block(canvas, row, col, word, colours):
    for i, text in enumerate(block_text(word)):
        for j, ch in enumerate(text):
            if ch != " ":
                canvas.put(row + i, col + j, ch, colours[i])


def block_width(word):
    return len(block_text(word)[0])


# ----- the playing field -----

def playing_field():
    """TLVN.ANS. The program draws its moving parts into this picture:
    time value row 6 cols 61-74; turns taken/allowed row 12 cols 10-19 and
    24-33; coins/coin value row 15 cols 10-19 and 24-33; the four session
    figures rows 17-20 cols 33-38; hold markers row 5; cards rows 6-8 cols
    23-55; card area rows 6-9 cols 21-56; message line row 9 cols 21-57;
    right-hand panel rows 11-20 cols 40-75. Every one of those cells is left
    blank here, and the frames run around them."""
    c = Canvas()
    frame, inner, label, timef = LBLUE, BLUE, LCYAN, LGREEN

    # Title, rows 1-3.
    put_block(c, 1, 3, "TOLLVANE", [YELLOW, YELLOW, BROWN])
    c.put(1, 53, "J A C K S  O R  B E T T E R", WHITE)
    c.put(2, 53, "─" * 27, BLUE)
    c.put(3, 53, "video poker for online time", GREY)

    # A fan of cards, left of the card frame (rows 5-8).
    ranks = ["A", "K", "Q", "J", "10"]
    for k, rank in enumerate(ranks):
        col = 2 + 3 * k
        for r in range(5, 9):
            c.put(r, col, "     ", BLACK, GREY)
            if k > 0:
                c.put(r, col, "▌", DARKGREY, GREY)
        c.put(5, col + 1, rank, RED, GREY)
    c.put(8, 2 + 3 * 4 + 2, "10", RED, GREY)  # the last card's lower corner
    c.put(9, 4, "Royal Flush", YELLOW)

    # The card frame around hold markers, cards and message line: rows 4-10,
    # columns 20-58 (inside: rows 5-9, columns 21-57).
    c.box(4, 20, 10, 58, frame, double=True)
    c.put(4, 33, "╡ YOUR HAND ╞", frame)
    c.put(4, 35, "YOUR HAND", label)

    # The time value frame: rows 5-7, columns 60-75 (inside: row 6, 61-74).
    c.box(5, 60, 7, 75, timef)
    c.put(5, 61, "─ Time Value ─", timef)
    c.put(5, 63, "Time Value", WHITE)
    c.put(8, 62, "5 coins a hand", DARKGREY)

    # The left panel (columns 2-39) and the right-hand panel (39-76), rows 10-21.
    c.box(10, 2, 21, 76, frame, double=True)
    c.vline(39, 11, 20, "║", frame)
    c.put(10, 39, "╦", frame)
    c.put(21, 39, "╩", frame)
    # Where the card frame stands on the panels' top edge.
    c.put(10, 20, "╩", frame)
    c.put(10, 58, "╩", frame)
    c.hline(10, 21, 57, "═", frame)

    # Compartments of the left panel: turns (rows 11-12), coins (14-15),
    # session figures (17-20), divided at rows 13 and 16 and at column 22.
    for r in (13, 16):
        c.hline(r, 3, 38, "─", inner)
        c.put(r, 2, "╟", frame)
        c.put(r, 39, "╢", frame)
    c.vline(22, 11, 15, "│", inner)
    c.put(10, 22, "╤", frame)
    c.put(13, 22, "┼", inner)
    c.put(16, 22, "┴", inner)

    c.put(11, 9, "Turns Taken", YELLOW)
    c.put(11, 23, "Turns Allowed", YELLOW)
    c.put(14, 12, "Coins", YELLOW)
    c.put(14, 24, "Coin Value", YELLOW)

    figures = ["Minutes at start", "Time held in coins", "Net winnings", "Minutes spent"]
    for i, label in enumerate(figures):
        row = 17 + i
        c.put(row, 4, label, GREY)
        c.put(row, 4 + len(label) + 1, "·" * (31 - (4 + len(label))), DARKGREY)

    # Footer, row 22.
    x = 4
    for text, colour in [("Holding:", WHITE), ("  4", YELLOW), ("/", GREY), ("6", YELLOW),
                         (" move   ", GREY), ("5", YELLOW), (" or ", GREY),
                         ("Space", YELLOW), (" hold   ", GREY), ("Enter", YELLOW),
                         (" draws the new cards", GREY)]:
        c.put(22, x, text, colour)
        x += len(text)
    return c


# ----- the opening screen -----

OPENING_TEXT = [
    "Tollvane is jacks-or-better draw poker, played for online time.",
    "Your minutes are changed into coins when you sit down, and every",
    "hand costs five coins. Hold the cards you like, draw the rest, and",
    "the house pays by its schedule for anything from a pair of jacks",
    "up to a royal flush. When you leave, your coins are changed back",
    "into minutes - more than you came with, if luck is on your side.",
]


def opening(plain):
    c = Canvas()
    if plain:
        c.center(2, "T O L L V A N E", WHITE)
        c.center(3, "===============", WHITE)
    else:
        w = block_width("TOLLVANE")
        put_block(c, 2, 1 + (80 - w) // 2, "TOLLVANE", [YELLOW, YELLOW, BROWN])
    sub = "Jacks or Better Video Poker" if plain else "J A C K S   O R   B E T T E R"
    c.center(6, sub, LCYAN)
    rule = "-" * 62 if plain else "─" * 62
    c.center(7, rule, BLUE)

    c.put(9, 9, "Welcome to the tables,", WHITE)
    c.macro(9, 32, CTRL_F + "A", YELLOW)
    c.put(9, 32, "!", WHITE)

    for i, text in enumerate(OPENING_TEXT):
        c.put(11 + i, 9, text, GREY)

    x = 9
    for text, colour in [("At the table:  ", WHITE), ("T", YELLOW), (" take a turn   ", GREY),
                         ("P", YELLOW), (" payouts   ", GREY), ("L", YELLOW),
                         (" last players   ", GREY), ("Q", YELLOW), (" quit", GREY)]:
        c.put(18, x, text, colour)
        x += len(text)
    x = 9
    for text, colour in [("Holding:      ", WHITE), ("4", YELLOW), ("/", GREY), ("6", YELLOW),
                         (" move   ", GREY), ("5", YELLOW), (" or ", GREY), ("Space", YELLOW),
                         (" hold   ", GREY), ("Enter", YELLOW), (" draw", GREY)]:
        c.put(19, x, text, colour)
        x += len(text)

    c.center(21, rule, BLUE)
    c.center(22, "Press any key to continue", LMAGENTA)
    return c


# ----- the result pictures -----

def result(word, colour, shade, line, plain):
    c = Canvas(rows=6)
    if plain:
        c.center(2, "*** " + " ".join(word) + " ***", WHITE)
    else:
        w = block_width(word)
        put_block(c, 2, 1 + (80 - w) // 2, word, [colour, colour, shade])
    before, after = line
    start = 1 + (80 - len(before) - len(after) - 8) // 2
    c.put(6, start, before, WHITE)
    c.macro(6, start + len(before), CTRL_F + "W", YELLOW)
    c.put(6, start + len(before), after, WHITE)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "share")
    os.makedirs(out, exist_ok=True)

    write(out, "TLVN.ANS", playing_field().render_ansi())
    write(out, "TLVNOPEN.ANS", opening(False).render_ansi())
    write(out, "TLVNOPEN.ASC", opening(True).render_plain(), plain=True)

    won = ("Well played, ", "! The house pays up.")
    lost = ("Better luck next time, ", ". The house keeps your seat warm.")
    write(out, "YOUWON.ANS", result("YOU WON!", LGREEN, GREEN, won, False).render_ansi())
    write(out, "YOUWON.ASC", result("YOU WON!", LGREEN, GREEN, won, True).render_plain(),
          plain=True)
    write(out, "YOULOST.ANS", result("YOU LOST", LRED, RED, lost, False).render_ansi())
    write(out, "YOULOST.ASC", result("YOU LOST", LRED, RED, lost, True).render_plain(),
          plain=True)


if __name__ == "__main__":
    main()
