#!/usr/bin/python3
"""One caller of the test BBS (ENiGMA½) who starts the door from a main-menu command and
plays it with the project's caller tool, as make bbs runs it (tools/bbs/bbs-check.sh).

Logs in as the BBS kit's caller does (REALBBS/caller.py) and types the menu command.
Then, by mode:

  play    the caller tool (--tool, which gets --connect to a port of ours) is the
          caller's terminal: the BBS's bytes go to it unchanged and to a screen of our
          own (pyte, showing code page 437 as a BBS terminal does), its bytes go to the
          BBS. It plays until it quits the door; the screen as the door left it (the
          bytes before ENiGMA's clean-up after the door) is held against the door's own
          screen dump (--dump, rows 1 to 24: characters and colours); the BBS's main
          menu must come back and take one more command (W, who is on).
  hangup  our screen is the terminal: Novice, a few moves, then the caller hangs up;
          the door must end (ENiGMA's log, or the door's own with --door-log, says with
          which exit code) and no door process may be left (--door, the program's
          path); or, with --held, it must still be there (the BBS keeps its line).
  ended   no call: the door that a --held hang-up left (its log offset in --since) must
          have ended, or end within --gone-within seconds, with exit code 1, and leave
          no process (once the BBS has let go of its line).

Prints one JSON object: the times (menu command to the door's first screen), the tool's
report, the door's exit codes, what was checked and what failed.
Run inside ENiGMA's network namespace.
"""
import argparse, json, os, re, select, socket, subprocess, sys, time

ap = argparse.ArgumentParser()
ap.add_argument('--realbbs', required=True, help='the BBS kit (caller.py)')
ap.add_argument('--port', type=int, default=28880, help="the BBS's telnet port")
ap.add_argument('--cmd', required=True, help='the main-menu command that runs the door')
ap.add_argument('--mode', choices=['play', 'hangup', 'ended'], default='play')
ap.add_argument('--since', type=int, default=0, help="ended: the log offset --held printed")
ap.add_argument('--tool', default='', help='play: the caller tool and its options, one string')
ap.add_argument('--listen', type=int, default=28890, help='where the tool connects')
ap.add_argument('--ttype', default='ansi-bbs')
ap.add_argument('--dump', default=None, help="the door's screen dump, for play")
ap.add_argument('--bbs-log', required=True, help="ENiGMA's log (JSON lines)")
ap.add_argument('--door', required=True, help="the door program's path")
ap.add_argument('--door-log', default=None,
                help="the exit codes from the door's call log (GLINTFIELD_LOG), not from "
                     "ENiGMA's log: for a door ENiGMA does not start itself (a door server)")
ap.add_argument('--raw', default=None, help='file for the bytes the BBS sent')
ap.add_argument('--gone-within', type=float, default=20,
                help='hangup: seconds the door may take to end after the hang-up')
ap.add_argument('--held', action='store_true',
                help="hangup: the BBS keeps the door's connection after its caller has "
                     "gone (a door server behind goldmine): the door must still be there "
                     "after --gone-within seconds, its log offset printed for what follows")
a = ap.parse_args()
sys.path.insert(0, a.realbbs)
from caller import Caller  # noqa: E402

# A BBS terminal shows code page 437's glyphs for the control bytes it does not act on.
GLYPHS = {i: g for i, g in zip(list(range(1, 32)) + [127],
          '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂')
          if i not in (0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B)}
# What ENiGMA writes once the door has ended (the attributes reset, the cursor to the
# corner, the scroll region reset): the screen before it is the door's last.
AFTER_DOOR = b'\x1b[22;0m'
r = {'cmd': a.cmd, 'mode': a.mode, 'failures': []}


def fail(what):
    r['failures'].append(what)


def deadline_wait(pred, seconds, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        if pred():
            return True
        time.sleep(step)
    return pred()


def door_processes():
    out = subprocess.run(['pgrep', '-f', '^' + re.escape(a.door)], capture_output=True, text=True)
    return out.stdout.split()


EXITS_LOG = a.door_log or a.bbs_log


def log_size():
    return os.path.getsize(EXITS_LOG) if os.path.exists(EXITS_LOG) else 0


def door_exits(since):
    """The exit codes of the doors that ended since the log had `since` bytes."""
    if not os.path.exists(EXITS_LOG):
        return []
    with open(EXITS_LOG, 'rb') as f:
        f.seek(since)
        found = []
        for line in f:
            if a.door_log:
                m = re.search(rb'call end: exit code (\d+)', line)
                if m:
                    found.append(int(m.group(1)))
                continue
            try:
                e = json.loads(line)
            except ValueError:
                continue
            if e.get('msg') == 'Door exited':
                found.append(e.get('exitCode'))
        return found


def expect_gone(since, started):
    """The door that ended after `since`, or ends within --gone-within seconds of
    `started`: exit code 1 and no process left."""
    if deadline_wait(lambda: door_exits(since), a.gone_within - (time.time() - started)):
        r['door_gone_s'] = round(time.time() - started, 1)
    else:
        fail('the door had not ended %g s after the hang-up' % a.gone_within)
    r['exit_codes'] = door_exits(since)
    if not deadline_wait(lambda: not door_processes(), 20):
        fail('door processes left after the hang-up: ' + ' '.join(door_processes()))
    if r['exit_codes'] != [1]:
        fail('exit codes after the hang-up: %s (expected [1])' % r['exit_codes'])


if a.mode == 'ended':
    expect_gone(a.since, time.time())
    print(json.dumps(r))
    sys.exit(0)

c = Caller('127.0.0.1', a.port, a.ttype, 'cp437', a.raw)
feed = c.stream.feed
c.stream.feed = lambda text: feed(text.translate(GLYPHS))
if not c.wait_for(r'(?i)login', 60):
    fail('no login screen')
c.settle(0.5)
# A BBS just started may take a while over its first log-in.
c.send('\r'); c.wait_for(r'(?i)(user|name)', 30); c.settle(0.5)
c.send('jane\r'); time.sleep(0.3); c.send('secret99\r')
if not c.wait_for(r'(?i)main', 60):
    fail('no main menu after the log-in')
c.settle(1.0)

log_start = log_size()


def hang_up_mid_game():
    """We are the caller's terminal: Novice, two moves, then the line goes dead."""
    c.send(a.cmd); c.settle(0.3)
    t0 = time.time()
    c.send('\r')
    if not c.wait_for(r'Novice', 20):
        fail("the door's first screen never came")
        return
    r['first_screen_s'] = round(time.time() - t0, 3)
    c.settle(0.5)
    c.send('N')
    if not c.wait_for(r'Mines', 10):
        fail('the board never came, so the caller could not hang up mid-game')
        return
    for key in ('\x1b[C', '\x1b[B', ' '):
        c.send(key); c.settle(0.3, timeout=3)
    c.sock.close()
    hung_up_at = time.time()
    r['hung_up'] = True
    if a.held:
        time.sleep(a.gone_within)
        r['held'] = bool(door_processes()) and not door_exits(log_start)
        r['log_offset'] = log_start
        if not r['held']:
            fail('the door ended although the BBS was to hold its connection')
        return
    expect_gone(log_start, hung_up_at)


if a.mode == 'hangup':
    hang_up_mid_game()
    print(json.dumps(r))
    sys.exit(0)

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', a.listen)); listener.listen(1)
tool_proc = subprocess.Popen(a.tool.split() + ['--connect', '127.0.0.1:%d' % a.listen],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
listener.settimeout(20)
tool, _ = listener.accept()
listener.close()

c.send(a.cmd); c.settle(0.3)
# While the tool is the terminal, it answers the door's queries, not our screen.
reply = c.screen.write_process_input
c.screen.write_process_input = lambda text: None
bbs = c.sock
bbs.setblocking(True)
t0 = time.time()
c.send('\r')

pending = b''          # payload not yet shown on our screen (the clean-up may be in it)
last_door_screen = None
tool_gone_at = None    # the tool has quit: the door's last bytes and ENiGMA's clean-up follow
while True:
    rd, _, _ = select.select([bbs] + ([tool] if tool_gone_at is None else []), [], [], 0.2)
    if bbs in rd:
        b = bbs.recv(65536)
        if not b:
            r['bbs_closed'] = True
            break
        if c.raw:
            c.raw.write(b); c.raw.flush()
        if tool_gone_at is None:
            try:
                tool.sendall(b)
            except OSError:
                pass
        pending += c._telnet(b)
        cut = pending.find(AFTER_DOOR) if last_door_screen is None and 'first_screen_s' in r else -1
        if cut >= 0:
            c.stream.feed(pending[:cut].decode('cp437'))
            last_door_screen = {y: dict(c.screen.buffer[y]) for y in range(25)}
            r['door_end_s'] = round(time.time() - t0, 2)
            pending = pending[cut:]
        keep = len(AFTER_DOOR) - 1 if last_door_screen is None else 0
        if len(pending) > keep:
            c.stream.feed(pending[:len(pending) - keep].decode('cp437'))
            pending = pending[len(pending) - keep:]
        if 'first_screen_s' not in r and 'Novice' in c.text():
            r['first_screen_s'] = round(time.time() - t0, 3)
    if tool in rd:
        b = tool.recv(65536)
        if not b:
            r['tool_hung_up'] = True
            tool_gone_at = time.time()
        else:
            bbs.sendall(b)
    # (a door ENiGMA did not start gets no clean-up: nothing to wait for)
    if tool_gone_at and (last_door_screen is not None or not a.dump or
                         time.time() - tool_gone_at > 20):
        break
    if time.time() - t0 > float(os.environ.get("BBS_CALL_LIMIT", "600")):
        fail('the call took over %s seconds' % os.environ.get("BBS_CALL_LIMIT", "600"))
        break

tool_out = tool_proc.communicate(timeout=30)[0]
r['tool'] = tool_out.strip().splitlines()
tool.close()
won = re.search(r'won (\d+) of (\d+) games', tool_out)
r['won'] = int(won.group(1)) if won else 0
r['seconds'] = [int(x) for x in re.findall(r'game \d+: won in (\d+) seconds', tool_out)]
if 'first_screen_s' not in r:
    fail("the door's first screen never came")

# play: the door has ended; the BBS's menu comes back and takes one more command.
c.screen.write_process_input = reply
bbs.settimeout(0.05)
if c.wait_for(r'(?i)main', 20):
    r['menu_back'] = True
    c.settle(1.0)
    c.send('W\r')
    r['menu_takes_a_command'] = c.wait_for(r"(?i)(who's|online|node)", 10)
    if not r['menu_takes_a_command']:
        fail('the main menu did not take W')
else:
    fail("ENiGMA's main menu did not come back after the door")
bbs.close()
deadline_wait(lambda: door_exits(log_start), 10)
r['exit_codes'] = door_exits(log_start)
if r['exit_codes'] != [0]:
    fail('exit codes: %s (expected [0])' % r['exit_codes'])
if r['won'] < 1:
    fail('no game won')

if a.dump:
    if last_door_screen is None:
        fail("ENiGMA's clean-up after the door never came, so no screen to compare")
    elif not deadline_wait(lambda: os.path.exists(a.dump) and os.path.getsize(a.dump) == 4000, 10):
        fail('no screen dump at ' + a.dump)
    else:
        # The door's screen as a PC shows it: code page 437 and attribute bytes.
        dump = open(a.dump, 'rb').read()
        pc = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown', 'white']
        diffs = []
        for y in range(24):
            for x in range(80):
                ch, attr = dump[(y * 80 + x) * 2], dump[(y * 80 + x) * 2 + 1]
                want = bytes([ch]).decode('cp437').translate(GLYPHS)
                if ch == 0:
                    want = ' '
                cell = last_door_screen[y].get(x)
                got = cell.data if cell else ' '
                fg = cell.fg if cell else 'default'
                bg = cell.bg if cell else 'default'
                bold = cell.bold if cell else False
                fg = 'white' if fg == 'default' else fg
                bg = 'black' if bg == 'default' else bg
                ok = got == want and bg == pc[(attr >> 4) & 7]
                if want != ' ':
                    ok = ok and fg == pc[attr & 7] and bold == bool(attr & 8)
                if not ok:
                    diffs.append('row %d col %d: door %r %02x, caller %r %s/%s%s'
                                 % (y + 1, x + 1, want, attr, got, fg, bg, ' bold' if bold else ''))
        r['screen_cells_differing'] = len(diffs)
        if diffs:
            fail('the caller\'s screen differs from the door\'s in %d cells, first: %s'
                 % (len(diffs), '; '.join(diffs[:5])))
print(json.dumps(r))
