#!/bin/bash
# bbs-check.sh: the door under a real BBS, ENiGMA½, as a sysop sets it up (make bbs).
#
# Sets the BBS up once from $REALBBS (its setup.sh; kept in $BBSWORK between runs), puts
# the door's menu entries into its main menu (tools/bbs/menus.js: the door itself as the
# command, its line in env or --set, -p{dropFilePath}), starts it in a network namespace
# of its own and, for each way a sysop would set the door up:
#
#   ZS  DOOR32.SYS    io: stdio    (the door on ENiGMA's pseudo-terminal)
#   ZD  DOOR.SYS      io: stdio
#   ZI  DORINFO1.DEF  io: stdio
#   ZK  DOOR.SYS      io: socket   (the door connects back to ENiGMA)
#   ZJ  DOOR32.SYS    io: socket
#
# a caller logs in, starts the door, plays Novice with the caller tool as an ANSI
# terminal until a game is won, quits back to the BBS's menu and types one more menu
# command; then a second caller hangs up mid-game. Checked: every win in TOKMA.HSC, the
# exit codes ENiGMA saw (0 after quitting, 1 after the hang-up), no door process left,
# and the caller's screen as the door left it against the door's own (its screen dump).
# Then a RIPscrip caller (the caller tool as a RIPscrip terminal) wins through ZS. Last,
# the BBS as a member of a door network:
#
#   ZG  ENiGMA's goldmine module calls a door server over rlogin with the board's tag
#       (the door under systemd-socket-activate --inetd --accept, one door per
#       connection, GLINTFIELD_COM1=stdio,rlogin, GLINTFIELD_RLOGIN_TAGS=[GT])
#
# where the caller wins, comes back to the menu and shows in the server's TOKMA.HSC as
# "[GT]jane", and another hangs up mid-game.
# Prints, for each set-up, the time from the menu command to the door's first screen.
#
# Env: SETUPS (the set-ups to run, default all: ZS ZD ZI ZK ZJ RIP ZG), REALBBS
# (default ../shared/realbbs beside the repository), BBSWORK (default /tmp/enigma), PORT (28880: the BBS's telnet port; the door server listens on 5513
# inside the BBS's namespace), JOBS.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
REALBBS=${REALBBS:-$ROOT/../shared/realbbs}
BBSWORK=${BBSWORK:-/tmp/enigma}
PORT=${PORT:-28880}
HERE=$ROOT/tools/bbs

say() { echo "== $*"; }
die() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$REALBBS/setup.sh" ] || die "no BBS kit at $REALBBS (set REALBBS)"
[ "$(id -u)" = 0 ] || die "the BBS runs in a network namespace of its own: run as root"

say "building the Release door and the caller tool"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build" -j "${JOBS:-2}" --target glintfield caller >/dev/null

say "setting up ENiGMA½ in $BBSWORK (the first time takes some minutes)"
DOOR="$ROOT/build/glintfield" PORT=$PORT "$REALBBS/setup.sh" "$BBSWORK" | tail -1

# The door as a sysop installs it: the program in a directory of its own, where
# TOKMA.HSC comes beside it.
DOORDIR=$BBSWORK/glintfield
DOOR=$DOORDIR/glintfield
mkdir -p "$DOORDIR/dumps"
cp "$ROOT/build/glintfield" "$DOOR"
CALLS=$DOORDIR/calls.log
BBSLOG=$BBSWORK/enigma-bbs/logs/enigma-bbs.log
# The door server: another copy, with a TOKMA.HSC of its own.
SERVERDIR=$BBSWORK/doorserver
SERVERPORT=5513
SERVERTAG='[GT]'
mkdir -p "$SERVERDIR"
cp "$ROOT/build/glintfield" "$SERVERDIR/glintfield"
command -v systemd-socket-activate >/dev/null || die "systemd-socket-activate is missing (Debian: systemd)"

SERVERPID=
stop_bbs() {
  if [ -n "$SERVERPID" ]; then kill "$SERVERPID" 2>/dev/null || true; SERVERPID=; fi
  local pid
  pid=$(cat "$BBSWORK/enigma.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  return 0
}
stop_bbs   # one an earlier run left running reads its menus only at its start
trap stop_bbs EXIT
trap 'exit 1' INT TERM
(cd "$BBSWORK/enigma-bbs" && node "$HERE/menus.js" config/menus/glinttest-main.hjson "$DOOR" "$CALLS" \
   "$DOORDIR/dumps" "$SERVERPORT" "$SERVERTAG")
say "starting ENiGMA½"
"$REALBBS/start-bbs.sh" "$BBSWORK" >/dev/null
NS=/proc/$(cat "$BBSWORK/enigma.pid")/ns/net
inside() { nsenter --net="$NS" "$@"; }
inside python3 - "$PORT" <<'EOF' || die "ENiGMA's telnet port did not open (see $BBSWORK/enigma-stdout.log)"
import socket, sys, time
end = time.time() + 60
while time.time() < end:
    try:
        socket.create_connection(('127.0.0.1', int(sys.argv[1])), 1).close(); sys.exit(0)
    except OSError:
        time.sleep(0.2)
sys.exit(1)
EOF
say "starting the door server on 127.0.0.1:$SERVERPORT in the BBS's namespace"
nsenter --net="$NS" systemd-socket-activate --inetd --accept -l "127.0.0.1:$SERVERPORT" \
  -E GLINTFIELD_COM1=stdio,rlogin -E "GLINTFIELD_RLOGIN_TAGS=$SERVERTAG" \
  -E "GLINTFIELD_LOG=$SERVERDIR/calls.log" "$SERVERDIR/glintfield" -c1 -s38400 -t60 \
  2>"$SERVERDIR/server.log" &
SERVERPID=$!

FAILED=0
SUMMARY=()
# Games per call: the solver must guess now and then, and a first click may find a
# mine, so a few games make a win all but certain.
GAMES=8
# The door the calls reach, where its TOKMA.HSC is, and its call log for the exit codes
# (empty: ENiGMA's log has them, for the doors it starts itself).
AT_DOOR=$DOOR AT_DIR=$DOORDIR AT_LOG=
# call NAME CMD MODE [bbs_call.py options...]: one call; its JSON goes to $T/NAME.json.
T=$(mktemp -d /tmp/bbs-check.XXXXXX)
call() {
  local name=$1 cmd=$2 mode=$3; shift 3
  inside /usr/bin/python3 "$HERE/bbs_call.py" --realbbs "$REALBBS" --port "$PORT" --cmd "$cmd" \
    --mode "$mode" --bbs-log "$BBSLOG" --door "$AT_DOOR" ${AT_LOG:+--door-log "$AT_LOG"} \
    --raw "$T/$name.raw" "$@" </dev/null > "$T/$name.json" ||
    echo '{"failures": ["the call script failed"]}' > "$T/$name.json"
  python3 - "$T/$name.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
for f in r.get('failures', []):
    print('   FAIL: ' + f)
sys.exit(1 if r.get('failures') else 0)
EOF
}
# field NAME KEY: one value of a call's JSON.
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], ''))" "$T/$1.json" "$2"; }
# wins_stored WON NAME: TOKMA.HSC's Novice list holds WON wins, every one NAME's.
wins_stored() {
  "$AT_DOOR" --scores "$AT_DIR/TOKMA.HSC" --format json | python3 -c '
import json, sys
won, name = int(sys.argv[1]), sys.argv[2]
novice = json.load(sys.stdin)["lists"][0]["scores"]
names = {s["name"] for s in novice}
ok = len(novice) == min(won, 10) and names <= {name}
print("   TOKMA.HSC: %d Novice wins (%s)" % (len(novice), ", ".join(sorted(names)) or "none"))
sys.exit(0 if ok else 1)' "$1" "$2"
}

# play NAME CMD TERMINAL TTYPE CALLER [--dump FILE]: CALLER is the name the drop file
# gives (ENiGMA's DORINFO1.DEF has the log-in name, the others the real name).
play() {
  local name=$1 cmd=$2 terminal=$3 ttype=$4 caller=$5; shift 5
  rm -f "$AT_DIR/TOKMA.HSC" "$DOORDIR"/dumps/*
  say "$name: a caller plays ($terminal) and goes back to the menu"
  local ok=1
  call "$name" "$cmd" play --ttype "$ttype" --tool "$ROOT/build/caller --$terminal --games $GAMES" "$@" || ok=0
  wins_stored "$(field "$name" won)" "$caller" || { echo "   FAIL: the wins are not all in TOKMA.HSC"; ok=0; }
  [ $ok = 1 ] || FAILED=1
  echo "   won $(field "$name" won) of $GAMES, exit codes $(field "$name" exit_codes)," \
       "screen cells differing: $(field "$name" screen_cells_differing)"
  PLAYED=$(field "$name" first_screen_s)
}
hang_up() {  # hang_up NAME CMD [bbs_call.py options...]
  local name=$1 cmd=$2; shift 2
  say "$name: a caller hangs up mid-game"
  call "$name-hangup" "$cmd" hangup "$@" || FAILED=1
  echo "   exit codes $(field "$name-hangup" exit_codes), the door gone" \
       "$(field "$name-hangup" door_gone_s) s after the hang-up"
  HUNG=$(field "$name-hangup" first_screen_s)
}
SETUPS=" ${SETUPS:-ZS ZD ZI ZK ZJ RIP ZG} "
wanted() { [[ "$SETUPS" == *" $1 "* ]]; }

while read -r cmd drop io menu caller; do
  wanted "$cmd" || continue
  play "$cmd" "$cmd" ansi ansi-bbs "$caller" --dump "$DOORDIR/dumps/$menu.b800"
  hang_up "$cmd" "$cmd"
  SUMMARY+=("$(printf '%-4s %-13s %-7s %6s s %6s s' "$cmd" "$drop" "$io" "$PLAYED" "$HUNG")")
done <<'EOF'
ZS DOOR32.SYS stdio glintfieldDoor32Stdio Jane Caller
ZD DOOR.SYS stdio glintfieldDoorSysStdio Jane Caller
ZI DORINFO1.DEF stdio glintfieldDorinfoStdio jane
ZK DOOR.SYS socket glintfieldDoorSysSocket Jane Caller
ZJ DOOR32.SYS socket glintfieldDoor32Socket Jane Caller
EOF
if wanted RIP; then
  play ZS-rip ZS rip syncterm "Jane Caller"
  SUMMARY+=("$(printf '%-4s %-13s %-7s %6s s %8s' ZS DOOR32.SYS stdio "$PLAYED" "(RIPscrip)")")
fi

if wanted ZG; then
  AT_DOOR=$SERVERDIR/glintfield AT_DIR=$SERVERDIR AT_LOG=$SERVERDIR/calls.log
  play ZG ZG ansi ansi-bbs "${SERVERTAG}jane"
  # goldmine keeps its rlogin connection when its caller hangs up: the server's door,
  # whose caller is only silent, plays on (until its time limit). It must end, with exit
  # code 1, once the connection is gone: here when the BBS stops.
  say "ZG: a caller hangs up mid-game; goldmine keeps the connection to the server"
  call ZG-hangup ZG hangup --held --gone-within 10 || FAILED=1
  HUNG=$(field ZG-hangup first_screen_s)
  stop_bbs
  # (the namespace went with the BBS: this last look runs outside it)
  inside() { "$@"; }
  call ZG-ended ZG ended --since "$(field ZG-hangup log_offset)" || FAILED=1
  echo "   still there 10 s after the hang-up; once the BBS had gone: exit codes" \
       "$(field ZG-ended exit_codes)"
  SUMMARY+=("$(printf '%-4s %-13s %-7s %6s s %6s s' ZG "(rlogin)" server "$PLAYED" "$HUNG")")
fi

echo
echo "menu command to the door's first screen:"
echo "cmd  drop file     io        play   hang-up"
printf '%s\n' "${SUMMARY[@]}"
if [ $FAILED = 0 ]; then
  rm -rf "$T"
  echo "make bbs: every set-up passed"
else
  echo "make bbs: FAILED (the calls' bytes and reports are in $T; the door's call log: $CALLS)" >&2
  exit 1
fi
