#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets whose inputs are plain bytes:
tests/fuzz/corpus/<target>/<seed>. Run from anywhere; it replaces those seeds.
(The host files' seeds come from tools/cv2_make; see tests/fuzz/README.md.)

A whole call's input is a script of steps (fuzz_support.h, CallerScript): 00h a pause,
01h-7Fh that many bytes sent as they are, 80h-BFh one move toward a win, C0h-FFh moves
until the grid is over."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# --- whole calls ---

def send(*chunks):
    out = b""
    for c in chunks:
        c = c.encode("latin-1") if isinstance(c, str) else c
        while len(c) > 0x7F:
            out += bytes([0x7F]) + c[:0x7F]
            c = c[0x7F:]
        out += bytes([len(c)]) + c
    return out


PAUSE = b"\x00"
MOVE = b"\x80"
WIN = b"\xc0"
QUIT = send("Q", "Y", "x")  # the last list closed too

# The boards as the RIPscrip screen places them: left, top, square width and height.
BOARDS = {"N": (194, 111, 25, 15, 8, 8), "I": (94, 51, 25, 15, 16, 16),
          "E": (70, 75, 14, 12, 32, 16)}


def click(level, col, row, mark=False):
    left, top, w, h, _, _ = BOARDS[level]
    x, y = left + col * w + w // 2, top + row * h + h // 2
    return ("\x0a" if mark else "\x0b") + "%04d:%04d" % (x, y)


def rip_seeds():
    write("rip_call", "win_novice", send("N") + WIN + send("x") + QUIT)
    write("rip_call", "win_intermediate", send("I") + WIN + send("x") + QUIT)
    write("rip_call", "win_expert_list", send("E") + WIN + send("x", "S", "x") + QUIT)
    write("rip_call", "two_wins", send("N") + WIN + send("x", "N", "N") + WIN + send("x") + QUIT)
    clicks = [click("N", c, r) for r in range(8) for c in range(8)]
    write("rip_call", "click_every_square", send("N", *clicks) + send("S", "x") + QUIT)
    marks = [click("N", c, 0, mark=True) for c in range(8)] * 2
    write("rip_call", "mark_and_unmark", send("N", *marks) + MOVE * 5 + QUIT)
    write("rip_call", "dialogs", send("N", "A", "\r", "H", "x", "S", "x", "\x17", "N", "C",
                                      "Q", "N", "n", "e") + MOVE * 3 + send("\x1b", "Y", "x"))
    write("rip_call", "broken_clicks",
          send("N", "\x0b12", "3x", "\x0b0001:", "\x0a9999:9999", "\x0b-001:0000",
               "\x0b0194;0111", "\x0b01940111", "\x0b0000:0000" + "\x0b0300:0200") + QUIT)
    write("rip_call", "pauses", send("N") + PAUSE * 8 + MOVE + PAUSE + MOVE + QUIT)
    write("rip_call", "cancel", send("C", "x"))
    write("rip_call", "hang_up_in_game", send("I") + MOVE * 4)


def ansi_seeds():
    up, down, right, left = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"
    write("ansi_call", "win_novice", send("N") + WIN + send("x") + QUIT)
    write("ansi_call", "win_intermediate", send("I") + WIN + send("x") + QUIT)
    row = ("\r" + right) * 8 + down
    write("ansi_call", "uncover_every_square", send("N", row * 8, "S", "x") + QUIT)
    write("ansi_call", "cursor_keys",
          send("N", up, down, left, right, "\x1b[H", "\x1b[K", "\x05", "\x18", "\x13", "\x04",
               " ", " ", "\r") + QUIT)
    write("ansi_call", "lead_in_and_del",
          send("E", "\x00\x48", "\x00\x50", "\x00\x4b", "\x00\x4d", "\x00\x47", "\x00\x4f",
               "\x00\x49", "\x00\x51", "\x00\x99", "\x7f", "\x7f\x53", "\x03", "\x10") + QUIT)
    write("ansi_call", "function_keys",
          send("N", "\x1bOP", "\x1bOQ", "\x1b[w", "\x1b[R", "\x1b[L", "\x1b[Z", "\x1bxx")
          + QUIT)
    write("ansi_call", "broken_escapes",
          send("N", "\x1b") + PAUSE + send("[") + PAUSE + send("A", "\x1b[") + PAUSE
          + send("\x1b\x1b\x1b", "\x1bAB\x1b[A") + QUIT)
    write("ansi_call", "dialogs", send("N", "A", "\r", "H", "x", "S", "x", "\x17", "N", "C",
                                       "Q", "N", "n", "i") + MOVE * 3 + send("\x1b", "Y", "x"))
    write("ansi_call", "high_bytes", send("N", bytes(range(128, 256)), "\r") + QUIT)
    write("ansi_call", "hang_up_mid_sequence", send("N", "\x1b["))


if __name__ == "__main__":
    rip_seeds()
    ansi_seeds()
