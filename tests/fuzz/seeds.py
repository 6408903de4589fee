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


def keyboard_hook_seeds():
    def chunks(*parts):
        out = b""
        for delay, c in parts:
            c = c.encode("latin-1") if isinstance(c, str) else c
            out += bytes([delay, len(c)]) + c
        return out
    k = "keyboard_hook"
    write(k, "sequences", chunks((0, "\x1b[A\x1b[B\x1bOC\x1b?D\x1b[p\x1b[M\x1b[L")))
    write(k, "broken_sequence", chunks((0, "\x1b[Z"), (0, "x")))
    write(k, "lone_esc", chunks((0, "\x1b"), (6, "[A")))
    write(k, "slow_sequence", chunks((0, "\x1b"), (2, "["), (5, "A"), (0, "\x1b["), (9, "A")))
    write(k, "lead_ins", chunks((0, "\x00\x49\x00\x44\x00"), (5, "\x48"), (0, "\x7f"), (0, "\x7f\x53")))
    write(k, "converted", chunks((0, "\x03\x10ab\x1b\x03A")))
    write(k, "high_bytes", chunks((0, bytes(range(0x80, 0x100)))))
    write(k, "plain", chunks((0, "Hello"), (3, " there"), (15, "\r")))


def telnet_seeds():
    IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
    ECHO, SGA, TTYPE, NAWS, BINARY, LINEMODE, ENVIRON = 1, 3, 24, 31, 0, 34, 39
    t = "telnet"
    client = bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO, BINARY, IAC, WILL,
                    BINARY, IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25,
                    IAC, SE, IAC, SB, TTYPE, 0]) + b"ANSI" + bytes([IAC, SE])
    write(t, "client_opening", b"\x00" + client + b"RIPSCRIP015400")
    write(t, "enter_forms", b"\x03" + b"N\r\nQ\r\x00Y\rx\r\r\n\n")
    write(t, "doubled_iac", b"\x01" + bytes([IAC, IAC, 65, IAC, IAC, IAC, IAC]))
    write(t, "refusals", b"\x05" + bytes([IAC, DONT, ECHO, IAC, WONT, SGA, IAC, DONT, BINARY,
                                           IAC, WILL, LINEMODE, IAC, DO, 200, IAC, 241,
                                           IAC, 243, IAC, 244]) + b"abc")
    write(t, "environ", b"\x06" + bytes([IAC, WILL, ENVIRON, IAC, SB, ENVIRON, 0, 0])
          + b"USER" + bytes([1]) + b"caller" + bytes([IAC, SE]) + b"\x1b[A")
    write(t, "unfinished_sb", b"\x02" + bytes([IAC, SB, TTYPE, 0]) + b"VT100" + bytes([IAC]))
    write(t, "plain", b"\x00" + bytes(range(0, 255)))


if __name__ == "__main__":
    rip_seeds()
    ansi_seeds()
    keyboard_hook_seeds()
    telnet_seeds()
