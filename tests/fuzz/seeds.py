#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: tests/fuzz/corpus/<target>/<seed>.
Run from anywhere; it replaces those seeds. The host files' seeds need a built
tools/cv2_make: seeds.py --cv2-make build-fuzz/cv2_make (without it they are left as
they are).

A whole call's input is a script of steps (fuzz_support.h, CallerScript): 00h a pause,
01h-7Fh that many bytes sent as they are, 80h-BFh one move toward a win, C0h-FFh moves
until the grid is over."""
import os
import struct
import subprocess
import sys
import tempfile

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
    # A terminal that sends Space as a plain key (Space switches clicks to marking) and
    # writes $XY$ in hexadecimal (a report that breaks on a letter).
    write("rip_call", "space_switched_marks",
          send("N", " ", *[click("N", c, 1) for c in range(4)], " ", click("N", 7, 7), " ",
               "N", "N", click("N", 0, 0)) + WIN + QUIT)
    write("rip_call", "hexadecimal_reports",
          send("N", "\x0b0118:00a7", "\x0b00e8:00a7", "\x0a01a0:00a7", "\x0b00c2:007f") + QUIT)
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
    write("ansi_call", "abort_answers",
          send("N", down, "\r", "Q", "N", up, "\x1b") + PAUSE + send("\x1b") + PAUSE
          + send(down, "Q", "Y", "\x1b"))
    write("ansi_call", "unknown_sequences",
          send("N", "\x1b[Z", "N", "\x1b[F", "n", "\x1b[E", "N", "\xe0", "\x1b[K", "\x1b[H")
          + QUIT)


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
    write(k, "unknown_sequences", chunks((0, "\x1b[Z"), (0, "\x1b[F"), (3, "\x1b[E\xe0")))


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
    flood = b"".join(bytes([IAC, c, o]) for _ in range(2) for c in (DO, DONT, WILL, WONT)
                     for o in range(256))
    write(t, "flood", b"\x04" + flood)
    write(t, "long_sb", b"\x01" + bytes([IAC, SB, TTYPE]) + b"A" * 20000 + bytes([IAC, SE])
          + bytes([IAC, SB, NAWS, 0, 80, IAC, DO, ECHO]) + b"k")


def detect_rip_seeds():
    def answers(a, b=b""):
        return bytes([len(a)]) + a + b
    d = "detect_rip"
    write(d, "version_154", answers(b"RIPSCRIP015400"))
    write(d, "version_0_then_154", answers(b"RIPSCRIP000000", b"RIPSCRIP015400"))
    write(d, "nul_after_reply", answers(b"RIPSCRIP015410\x00"))
    write(d, "lower_case", answers(b"ripscrip015400", b"RIPSCRIP01"))
    write(d, "echo_of_query", answers(b"RIP?\x1b[!\r", b"\r\nRIPSCRIP015400"))
    write(d, "nothing", answers(b""))
    write(d, "digits_short", answers(b"RIPSCRIP0154", b"RIPSCRIP99x999"))
    report = b"\x1b[24;1R"
    write(d, "position_report", answers(report))
    write(d, "version_154_then_report", answers(b"RIPSCRIP015410\x00" + report))
    write(d, "echo_then_report", answers(b"RIP?\x1b[!\r\x1b[6n" + report, b"RIPSCRIP015400" + report))
    write(d, "reply_cut_by_report", answers(b"RIPSCRIP01" + report, report))
    write(d, "other_escape_sequence", answers(b"\x1b[?1;2c", b"\x1b[;R"))


def drop_file_seeds():
    # The files (tests/fuzz/drop_files.cpp, kFiles) and the command lines (kCommandLines;
    # 5 names the first file itself in -p).
    DOOR, PCB, DOOR32, BOTH, DORINFO, DOOR32_AND_DORINFO, DORINFO2, DORINFO_LOWER = range(8)

    def pick(kind, command_line=0):
        return bytes([kind | command_line << 3])

    def door_sys(port="COM1:", speed="2400", locked="19200", name="Jane Caller", minutes="45"):
        lines = [port, speed, "8", "1", locked, "Y", "Y", "Y", "Y", name, "Springfield",
                 "555-0100", "555-0101", "SECRET", "100", "12", "02/27/95", "2700", minutes,
                 "GR", "23", "Y", "", "", "", "0", "0", "0", "0"]
        return ("\r\n".join(lines) + "\r\n").encode("latin-1")

    def pcboard_sys(port_speed=b"19200", connect=b"2400 ", name=b"PCB CALLER", minutes=30, port=b"1"):
        f = bytearray(b" " * 128)
        f[13:18] = port_speed.ljust(5)
        f[18:23] = connect.ljust(5)
        f[84:109] = name.ljust(25)
        f[109:111] = struct.pack("<h", minutes)
        f[125:126] = port
        return bytes(f)

    def door32_sys(comm="2", handle="5", baud="38400", real="Real Name", alias="Alias", left="60"):
        lines = [comm, handle, baud, "Mystic 1.12", "1", real, alias, "100", left, "1", "1"]
        return ("\r\n".join(lines) + "\r\n").encode("latin-1")

    d = "drop_files"
    write(d, "door_sys_remote", pick(DOOR) + door_sys())
    write(d, "door_sys_local", pick(DOOR) + door_sys(port="COM0:", speed="0", locked="0"))
    write(d, "door_sys_local_with_speed", pick(DOOR, 3) + door_sys(port="COM0:"))
    write(d, "door_sys_fossil", pick(DOOR, 1) + door_sys(port="COM2:"))
    write(d, "door_sys_digiboard", pick(DOOR, 2) + door_sys(port="COM3:", speed="57600"))
    write(d, "door_sys_bad_speed", pick(DOOR) + door_sys(speed="115200"))
    write(d, "door_sys_control_name", pick(DOOR, 6) + door_sys(name="Bad\x07\x1b[2J|1K\x00Name That Is Far Too Long"))
    write(d, "door_sys_unix_lines", pick(DOOR, 6) + door_sys().replace(b"\r\n", b"\n"))
    write(d, "door_sys_ctrl_z", pick(DOOR, 6) + door_sys()[:40] + b"\x1a" + door_sys()[40:])
    write(d, "door_sys_short", pick(DOOR) + b"COM1:\r\n2400\r\n")
    write(d, "pcboard_remote", pick(PCB) + pcboard_sys())
    write(d, "pcboard_local", pick(PCB) + pcboard_sys(port_speed=b"LOCAL", connect=b"LOCAL", port=b"0"))
    write(d, "pcboard_minus_one", pick(PCB, 6) + pcboard_sys(minutes=-1))
    write(d, "pcboard_short", pick(PCB) + pcboard_sys()[:100])
    write(d, "both_files", pick(BOTH, 6) + door_sys(port="COM0:"))
    write(d, "door32_telnet", pick(DOOR32) + door32_sys())
    write(d, "door32_local", pick(DOOR32, 5) + door32_sys(comm="0", handle="0", real=""))
    write(d, "door32_bad_number", pick(DOOR32) + door32_sys(left="-5"))
    write(d, "door32_given_name", pick(DOOR32, 4) + door32_sys(comm="0"))
    write(d, "door32_handle_minus_one", pick(DOOR32, 5) + door32_sys(handle="-1", baud="115200"))

    def dorinfo_def(port="COM1", speed="57600", first="jdoe", last="jdoe", graphics="2",
                    minutes="546", driver="-1"):
        lines = ["Glint BBS", "sysop", "sysop", port, speed, "0", first, last, "", graphics,
                 "30", minutes, driver]
        return ("\r\n".join(lines) + "\r\n").encode("latin-1")

    write(d, "dorinfo_one_name_twice", pick(DORINFO) + dorinfo_def())
    write(d, "dorinfo_modem", pick(DORINFO, 1) + dorinfo_def(port="COM2", speed="2400 BAUD,N,8,1",
                                                            first="Jane", last="Caller", driver="0"))
    write(d, "dorinfo_local", pick(DORINFO_LOWER, 6) + dorinfo_def(port="COM0"))
    write(d, "dorinfo_node2_by_name", pick(DORINFO2, 5) + dorinfo_def(first="Bad\x07\x1b[2J|1K", last=""))
    write(d, "dorinfo_bad_graphics", pick(DORINFO) + dorinfo_def(graphics="3"))
    write(d, "dorinfo_beside_door32", pick(DOOR32_AND_DORINFO, 5) + dorinfo_def())


def host_file_seeds(cv2_make):
    def node(host_loaded, *options):
        with tempfile.TemporaryDirectory() as d:
            subprocess.run([cv2_make, "--dir", d, "--data-dir", "C:\\NODE\\",
                            "--user-file", os.path.join(d, "USER.CV2"), *options], check=True)
            with open(os.path.join(d, "CONFIG.CV2"), "rb") as f:
                config = f.read()
            with open(os.path.join(d, "USER.CV2"), "rb") as f:
                user = f.read()
        return bytes([host_loaded]) + config + user
    h = "host_files"
    write(h, "sysop_at_node", node(0, "--local"))
    write(h, "remote_rip_caller", node(1, "--remote", "--rip=1.54", "--name", "Host Caller",
                                       "--logon", "11:30", "--minutes", "45"))
    write(h, "upgraded", node(1, "--remote", "--upgraded", "--day-first", "--24-hour"))
    write(h, "sysop_level", node(1, "--remote", "--level", "255", "--minutes", "0", "--flow"))
    write(h, "old_version", node(0, "--config-version", "199"))
    write(h, "third_record", node(1, "--remote", "--record", "3", "--name", "Third"))
    write(h, "many_nodes_ports", node(1, "--remote", "--nodes", "4", "--port", "1:0:3F8:4:1",
                                      "--port", "2:1:0:0:1", "--inactivity", "0"))
    write(h, "caller_not_on_line", node(1, "--sysop-node", "--name", "Local\x01Name"))


def score_file_seeds():
    def slot(name, seconds, used=0, hour=20, minute=5, year=95, month=2, day=27, length=None):
        name = name.encode("latin-1") if isinstance(name, str) else name
        s = bytearray(128)
        s[0] = used
        s[1] = len(name) if length is None else length
        s[2:2 + min(len(name), 25)] = name[:25]
        s[27:32] = bytes([hour, minute, year, month, day])
        s[32:36] = struct.pack("<i", seconds)
        return bytes(s)

    EMPTY = bytes([255]) + bytes(127)

    def score_file(lists, tag=10, record=128, start=141):
        f = struct.pack("<HHii", tag, record, start, 1) + bytes(129)
        for entries in lists:
            f += b"".join(entries) + EMPTY * (10 - len(entries))
        return f

    def win(level, seconds, options=0):
        return bytes([(level - 1) | options]) + struct.pack("<i", seconds)

    sample = [[slot("Player %d" % (10 * l + p), 40 * l + 7 * p) for p in range(1, n + 1)]
              for l, n in ((1, 3), (2, 9), (3, 10))]
    s = "score_file"
    write(s, "no_file", win(1, 42))
    write(s, "sample_first_place", win(1, 1) + score_file(sample))
    write(s, "sample_last_place", win(2, 150) + score_file(sample))
    write(s, "sample_full_list_no_place", win(3, 9999, 0x20) + score_file(sample))
    write(s, "host_styles", win(3, 100, 0x04 | 0x08 | 0x10) + score_file(sample))
    write(s, "empty_lists", win(2, 0) + score_file([[], [], []]))
    write(s, "other_header", win(1, 5) + score_file(sample, record=64))
    write(s, "other_data_start", win(1, 5) + score_file(sample, start=12))
    write(s, "truncated", win(1, 5) + score_file(sample)[:2000])
    write(s, "empty_leftover", win(2, 30, 0x40))
    write(s, "shorter_than_a_header", win(1, 5) + score_file(sample)[:7])
    write(s, "cut_in_the_user_header", win(3, 5) + score_file(sample)[:60])
    write(s, "trailing_bytes", win(1, 5) + score_file(sample) + b"junk")
    write(s, "odd_names", win(1, 50, 0x20) + score_file(
        [[slot("Bad|1K\\!|Name\r\n\x1b[2J", 3), slot("\xff\xfe\x80high", 4),
          slot("Long", 5, length=200), slot("", 6)], [], []]))
    write(s, "odd_slots", win(1, 50) + score_file(
        [[slot("Second", 9), slot("First", 3), slot("Used7", 1, used=7),
          slot("Negative", -5), slot("Dates", 7, hour=99, minute=99, month=13, day=0)], [], []]))


def click_report_seeds():
    c = "click_report"
    def level(l):
        return bytes([{"N": 0, "I": 1, "E": 2}[l]])
    for l in "NIE":
        _, _, _, _, w, h = BOARDS[l]
        every = "".join(click(l, col, row) for row in range(h) for col in range(w))
        write(c, "uncover_every_square_" + l, level(l) + every.encode())
    marks = "".join(click("N", col, 0, mark=True) for col in range(8))
    write(c, "marks_then_uncover", level("N") + (marks + marks + click("N", 3, 3)).encode())
    write(c, "edges", level("E") + "".join(
        click("E", col, row) for col, row in ((0, 0), (31, 0), (0, 15), (31, 15))).encode()
        + b"\x0b0069:0074\x0b0518:0267\x0b0517:0266\x0b9999:9999\x0b0000:0000")
    write(c, "broken_reports", level("N") + b"\x0b12\x0b0194;0111\x0b0194:01\x0a\x0b0206:0118"
          + b"\x0b-194:0111\x0b01940111\x0b 194: 111")
    write(c, "space_switch", level("N") + (" " + click("N", 2, 2) + click("N", 3, 2) + " "
                                            + click("N", 4, 4) + " \x0a" + click("N", 5, 5)[1:]
                                            ).encode())
    write(c, "hexadecimal_reports", level("N") + b"\x0b0118:00a7\x0b00e8:00a7\x0a01a0:00a7"
          + b"\x0b00c2:007fa\x1b\x0b0fff:0fff")
    write(c, "keys_between", level("I") + b"A\rH\x1bS\x1b\x17" + click("I", 5, 5).encode() + b"QN"
          + click("I", 6, 6).encode() + b"Q")


def ansi_keys_seeds():
    a = "ansi_keys"
    write(a, "cursor_keys", b"\x00\x1b[A\x1bOB\x1b[C\x1b[D\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[4~")
    write(a, "modified", b"\x00\x1b[5;5~\x1b[1;5A\x1b[6~\x1b[2~\x1b[3~\x1b[15;2~")
    write(a, "function_keys", b"\x00\x1bOP\x1bOQ\x1b[11~\x1b[[A\x1b[[E\x1b[24~")
    write(a, "enter_forms", b"\x03a\r\nb\r\rc\n\nd\r")
    write(a, "broken", b"\x01\x1b\x1b[\x1bOx\x1b[12;;;;;;;;;;;;;;9~\x1b[\x80")
    write(a, "plain", b"\x05" + bytes(range(256)).replace(b"\x1b", b""))


def rlogin_seeds():
    r = "rlogin"
    write(r, "goldmine", b"\x00" + b"\x00jane\x00[AB]Jane Doe\x00ansi-bbs/38400\x00N")
    write(r, "xtrn", b"\x03" + b"\x00bbs\x00[CD]Bob\x00xtrn=GLINT\x00RIPSCRIP015400")
    write(r, "empty_server", b"\x01" + b"\x00jane\x00\x00vt100/9600\x00")
    write(r, "controls", b"\x02" + b"\x00x\x00 [AB]\x1b[2J\x07\r\n \x00t\x00")
    write(r, "too_long", b"\x04" + b"\x00x\x00" + b"a" * 300 + b"\x00t\x00")
    write(r, "telnet", b"\x00" + bytes([255, 251, 1, 255, 253, 3]))
    write(r, "unfinished", b"\x05" + b"\x00jane\x00[AB]Ja")


if __name__ == "__main__":
    rip_seeds()
    ansi_seeds()
    keyboard_hook_seeds()
    telnet_seeds()
    detect_rip_seeds()
    drop_file_seeds()
    score_file_seeds()
    click_report_seeds()
    ansi_keys_seeds()
    rlogin_seeds()
    if len(sys.argv) == 3 and sys.argv[1] == "--cv2-make":
        host_file_seeds(sys.argv[2])
