#!/bin/bash
# syncterm-check.sh [rip] [ansi]: the door in a real caller's terminal, SyncTERM, headless
# under Xvfb (make terminals). For each part asked for (both by default):
#
#   rip   SyncTERM with RIPscrip calls the door over telnet and plays Novice with the
#         mouse: clicks that uncover, Space to switch the clicks to marking and back,
#         games until one is won (every mine marked), the high-score list, help and
#         back (the screen then must equal a fresh drawing of the board), the About box
#         and back, a game that is kept after its abort question ("No") and clicked
#         until it explodes, the exit dialog answered No and then Yes.
#   ansi  SyncTERM without RIPscrip (80 x 25) does the same with keys only; after every
#         key its screen (rows 1 to 24, and its cursor) must equal the sysop's.
#
# The door runs in the sysop's terminal, tmux (80 x 25), as a sysop runs it. The moves
# come from the caller tool's board reader and solver (build/terminal_check), which
# read what the door sent through a logging proxy. Checked on the door's side: every
# click or key changes the board, a won game, exit code 0, the win in TOKMA.HSC, and the
# board of the door's screen dump (GLINTFIELD_SCREEN_DUMP) equal to the board the
# terminal was shown. A screenshot of each screen goes to doc/screens/ (16-colour PNGs),
# and the sysop's screen (its status row too) as the first marks were shown.
#
# Needs a Debian machine with X11 tools and tmux; builds SyncTERM with $REALCLIENTS/
# build-syncterm.sh when $SYNCTERM is not there, and the Release door in build/.
# Env: REALCLIENTS (default ../shared/realclients beside the repository), SYNCTERM
# (default /tmp/syncterm/bin/syncterm), SCREENS (default doc/screens), PORT (default
# 24040: the door; PORT+1 the proxy, PORT+2 the sysop's screen), JOBS.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
REALCLIENTS=${REALCLIENTS:-$ROOT/../shared/realclients}
SYNCTERM=${SYNCTERM:-/tmp/syncterm/bin/syncterm}
SCREENS=${SCREENS:-$ROOT/doc/screens}
PORT=${PORT:-24040}
PARTS=${*:-rip ansi}

say() { echo "== $*"; }
die() { echo "FAIL: $*" >&2; [ -n "${WID:-}" ] && import -window "$WID" "$T/failure.png" 2>/dev/null &&
        echo "(the terminal's screen: $T/failure.png)" >&2; KEEP=1; exit 1; }

# --- what it needs ---
if [ ! -x "$SYNCTERM" ]; then
  [ -x "$REALCLIENTS/build-syncterm.sh" ] || die "no SyncTERM at $SYNCTERM and no $REALCLIENTS/build-syncterm.sh (set REALCLIENTS)"
  SYNCTERM=$("$REALCLIENTS/build-syncterm.sh" | tail -1)
fi
for tool in Xvfb xdotool import convert compare tmux; do
  command -v $tool >/dev/null || die "$tool is missing (Debian: xvfb xdotool imagemagick tmux)"
done
say "building the Release door and terminal_check"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build" -j "${JOBS:-2}" --target glintfield terminal_check >/dev/null
CHECK=$ROOT/build/terminal_check

T=$(mktemp -d /tmp/syncterm-check.XXXXXX)
KEEP=0
PIDS=()
cleanup() {
  set +e
  [ -S "${T:-}/tmux" ] && tmux -S "$T/tmux" kill-server 2>/dev/null
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; wait "${PIDS[i]}" 2>/dev/null; done
  [ "$KEEP" = 1 ] && echo "(logs kept in $T)" >&2 || rm -rf "$T"
}
trap cleanup EXIT
mkdir -p "$T/door" "$SCREENS"
cp "$ROOT/build/glintfield" "$T/door/"   # TOKMA.HSC comes beside it

# Xvfb on the first free display from :55 up (-displayfd tells once it is ready).
XPID=
for n in $(seq 55 99); do
  { [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; } && continue
  Xvfb :$n -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$T/display" >"$T/xvfb.log" 2>&1 &
  XPID=$!
  for _ in $(seq 100); do [ -s "$T/display" ] && break; kill -0 $XPID 2>/dev/null || break; sleep 0.1; done
  [ -s "$T/display" ] && break
  kill $XPID 2>/dev/null || true; wait $XPID 2>/dev/null || true; XPID=
done
[ -n "$XPID" ] || die "Xvfb did not start"
PIDS+=("$XPID")
export DISPLAY=:$(head -1 "$T/display")

# --- one call: the door in the sysop's terminal, the proxy, SyncTERM ---
LOG= CALL= PROXY= STERM= WID=
start_call() {  # NAME RIP MODE
  local name=$1
  LOG=$T/$name.log CALL=$name
  : >"$LOG"
  # tmux without its own status line: the door's 25 rows, drawn as the sysop sees them.
  tmux -S "$T/tmux" -f /dev/null new-session -d -s "$name" -x 80 -y 25 \
    "cd '$T/door' && env LANG=C.UTF-8 GLINTFIELD_MOUSE=none \
       GLINTFIELD_COM1=listen:127.0.0.1:$PORT GLINTFIELD_SCREEN_DUMP='$T/$name.screen' \
       ./glintfield -c1 -s38400 -t60 Jane Caller 2>'$T/$name.err'; echo \$? >'$T/$name.rc'" \; \
    set-option -g status off
  for _ in $(seq 100); do grep -q "Waiting for a caller" "$T/$name.err" 2>/dev/null && break; sleep 0.1; done
  "$CHECK" proxy $((PORT + 1)) 127.0.0.1:$PORT "$LOG" 2>>"$T/$name.err" &
  PROXY=$!; PIDS+=("$PROXY")
  sleep 0.3
  start_syncterm "$2" "$3" $((PORT + 1))
}

start_syncterm() {  # RIP MODE PORT
  local home=$T/home-$3-$1
  mkdir -p "$home"
  printf 'RIP=%s\nScreenMode=%s\nConnectionType=Telnet\n' "$1" "$2" >"$home/syncterm.lst"
  printf '[SyncTERM]\nConfirmClose=false\nPromptSave=false\n' >"$home/syncterm.ini"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    "$SYNCTERM" -iX -q -n "$home/syncterm.ini" -b "$home/syncterm.lst" "telnet://127.0.0.1:$3" \
    </dev/null >"$home/syncterm.log" 2>&1 &
  STERM=$!; PIDS+=("$STERM")
  WID=
  for _ in $(seq 100); do
    WID=$(xdotool search --onlyvisible --name SyncTERM 2>/dev/null | head -1) || true
    [ -n "$WID" ] && break
    sleep 0.1
  done
  [ -n "$WID" ] || die "no SyncTERM window"
  xdotool windowfocus "$WID" 2>/dev/null || true
}

stop_syncterm() { kill "$STERM" 2>/dev/null || true; wait "$STERM" 2>/dev/null || true; WID=; }

size() { stat -c %s "$LOG"; }

# The sysop's screen now, as a screen dump in FILE.
sysop_screen() {  # FILE
  tmux -S "$T/tmux" capture-pane -p -e -t "$CALL" >"$T/pane.txt" && "$CHECK" pane "$T/pane.txt" "$1"
}
# The ANSI caller's screen must come to equal the sysop's, rows 1 to 24 and the cursor
# (when the sysop's terminal shows one): the door may still be drawing, so a few seconds.
mirrored() {  # WHEN
  local cursor
  for _ in $(seq 50); do
    sysop_screen "$T/sysop-now.screen" || die "no picture of the sysop's screen"
    cursor=$(tmux -S "$T/tmux" display -p -t "$CALL" '#{cursor_flag} #{cursor_y} #{cursor_x}')
    set -- "$1" $cursor
    if [ "$2" = 1 ]; then cursor="$(($3 + 1)) $(($4 + 1))"; else cursor=; fi
    "$CHECK" same "$LOG" "$T/sysop-now.screen" $cursor >"$T/mirror.txt" && return 0
    sleep 0.1
  done
  die "$1: the caller's screen is not the sysop's: $(cat "$T/mirror.txt")"
}
# Until TEXT has come since byte FROM of the log (default: anywhere).
wait_for() {  # TEXT [FROM] [SECONDS]
  local from=${2:-0} limit=$(( ${3:-30} * 10 ))
  for ((i = 0; i < limit; i++)); do
    tail -c +$((from + 1)) "$LOG" | grep -aqF -- "$1" && return 0
    sleep 0.1
  done
  die "the door did not send \"$1\" (log $LOG)"
}
# Until the door has sent nothing for a while, and the terminal has drawn it.
quiet() {
  local last=-1 now
  for _ in $(seq 300); do
    now=$(size)
    [ "$now" = "$last" ] && break
    last=$now; sleep 0.5
  done
  sleep 0.5
}
key() { for k in "$@"; do xdotool key -- "$k"; sleep 0.15; done; }
typ() { xdotool type --delay 80 -- "$1"; sleep 0.2; }
# A left click at a RIPscrip coordinate (640 x 350 drawn in 640 x 480).
click() { xdotool mousemove --window "$WID" $(( $1 + 2 )) "$(awk -v y="$2" 'BEGIN{printf "%d", y*1.371+2+0.5}')" click 1; }

# SyncTERM smooths the 640 x 350 RIPscrip screen into its 640 x 480 window; taken back
# to the 16 PC colours, without dithering, a screenshot is a few KB.
convert xc:'#000000' xc:'#0000AA' xc:'#00AA00' xc:'#00AAAA' xc:'#AA0000' xc:'#AA00AA' \
  xc:'#AA5500' xc:'#AAAAAA' xc:'#555555' xc:'#5555FF' xc:'#55FF55' xc:'#55FFFF' \
  xc:'#FF5555' xc:'#FF55FF' xc:'#FFFF55' xc:'#FFFFFF' +append "$T/palette.png"
shot() {  # NAME [CROP]: a PNG of the terminal's window (or the part CROP) in doc/screens
  import -window "$WID" "$T/shot.png"
  convert "$T/shot.png" ${2:+-crop "$2" +repage} -dither None -remap "$T/palette.png" \
    PNG8:"$SCREENS/$1.png"
  echo "   screenshot $SCREENS/$1.png ($(stat -c %s "$SCREENS/$1.png") bytes)"
}
# The terminal's picture without its own status bar, its text cursor (it blinks) and the
# door's time display (its minutes run).
picture() {
  import -window "$WID" "$T/p.png"
  convert "$T/p.png" -crop 640x458+0+0 +repage -fill black \
    -draw 'rectangle 0,0 15,23' -draw 'rectangle 398,322 514,356' "$1"
}
same_picture() {  # A.png B.png: true when equal
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]
}

next() {  # rip|ansi [COLUMN ROW] [explode]: the board and the next move, as variables
  eval "$("$CHECK" next "$1" "$LOG" 1 "${@:2}")"
}

# After a key, for the ANSI caller: the screen must be the sysop's.
settled() {  # rip|ansi WHEN
  [ "$1" = rip ] || mirrored "$2"
}

# A dialog's question, its screenshot, the answer typed; for "N" the screen must then be
# as it was before the question (the RIPscrip picture, or the sysop's for ANSI).
answer() {  # rip|ansi KEY QUESTION SHOT ANSWER
  local from
  [ "$1" = rip ] && picture "$T/before-question.png"
  from=$(size); typ "$2"; wait_for "$3" "$from"; quiet; shot "$4"
  typ "$5"
  [ "$5" = N ] || return 0
  quiet
  settled "$1" "$3 No"
  if [ "$1" = rip ]; then
    picture "$T/after-question.png"
    same_picture "$T/before-question.png" "$T/after-question.png" ||
      die "after \"$3\" No the screen differs from the one before ($T)"
  fi
  echo "   \"$3\" No: the screen is as before the question"
}

# --- a game of Novice, to its end ---
MODE=uncover CC=0 CR=0 MARKSHOT=0
play() {  # rip|ansi [explode]: from the skill question to the grid's end
  local how=$1 explode=${2:-} before from move
  from=$(size)
  typ N
  wait_for "Start Sweeping" "$from"
  quiet
  settled "$how" "the new board"
  MODE=uncover CC=0 CR=0
  [ -e "$T/$how-new" ] || { shot "$how-board-new"; touch "$T/$how-new"; }
  # The grid kept after its abort question.
  [ -z "$explode" ] || answer "$how" Q "Abort this Grid?" "$how-abort" N
  for _ in $(seq 200); do
    if [ "$how" = rip ]; then next rip $explode; else next ansi $CC $CR $explode; fi
    [ "$state" = playing ] || break
    [ "$kind" != none ] || die "the solver found no move on $board"
    before=$board
    move="$kind $column,$row"
    if [ "$how" = rip ]; then
      if [ "$kind" != "$MODE" ]; then   # Space switches the board's clicks
        from=$(size); key space
        wait_for "$([ "$kind" = mark ] && echo "Click to mark" || echo "Click to uncover")" "$from" 10
        MODE=$kind
      fi
      click "$x" "$y"
    else
      key $keys
      CC=$column CR=$row
    fi
    for _ in $(seq 100); do
      sleep 0.1
      if [ "$how" = rip ]; then next rip; else next ansi $CC $CR; fi
      [ "$board" != "$before" ] && break
    done
    [ "$board" != "$before" ] || die "$move did nothing: the board stayed $board"
    echo "   $move -> $board ($state)"
    [ "$how" = rip ] || { [ "$state" = playing ] && mirrored "$move"; }
    if [ "$MARKSHOT" = 0 ] && [ "$marked" -ge 2 ] && [ "$state" = playing ]; then
      quiet; shot "$how-marks"; MARKSHOT=1
      sysop_screen "$T/$how-sysop.screen" || die "no picture of the sysop's screen"
    fi
  done
  quiet
}

# The high-score list (that a win shows), its screenshot, closed again.
close_list() {  # FROM NAME
  wait_for "High Scores" "$1" 20
  quiet
  shot "$2"
  key Return
  quiet
  [ "${2%%-*}" = rip ] || mirrored "the list closed"
}

check_end() {  # NAME: the door ends with 0, the win is in TOKMA.HSC, the dump shows the board
  local name=$1 rc
  for _ in $(seq 300); do [ -s "$T/$name.rc" ] && break; sleep 0.1; done
  rc=$(cat "$T/$name.rc" 2>/dev/null) || die "the door did not end"
  [ "$rc" = 0 ] || die "the door ended with $rc"
  grep -aq "Jane Caller" "$T/door/TOKMA.HSC" || die "no win of Jane Caller in TOKMA.HSC"
  next "$2"
  local shown=$board
  eval "$("$CHECK" screen "$T/$name.screen" 1 | grep '^board=')"
  [ "$board" = "$shown" ] || die "the door's screen shows $board, the terminal was shown $shown"
  echo "   exit code 0; TOKMA.HSC holds the win; the door's screen shows the board $board"
  if [ "$name" = ansi ]; then
    "$CHECK" same "$LOG" "$T/$name.screen" >"$T/mirror.txt" ||
      die "the caller's last screen is not the sysop's: $(cat "$T/mirror.txt")"
    echo "   the caller's last screen is the sysop's"
  fi
  stop_syncterm
  kill "$PROXY" 2>/dev/null || true
  # The sysop's screen as the first marks were shown, drawn from its terminal.
  "$CHECK" serve-screen "$T/$name-sysop.screen" $((PORT + 2)) &
  local server=$!; PIDS+=("$server")
  sleep 0.3
  start_syncterm Off 80x28 $((PORT + 2))  # 25 rows and SyncTERM's status bar
  sleep 3
  shot "sysop-$name" 640x429+0+0  # its 25 rows of the 28 stretched into 480 pixels
  stop_syncterm
  wait "$server" 2>/dev/null || true
}

# The whole round in one terminal.
round() {  # rip|ansi
  local how=$1 from won=0 games=0
  MARKSHOT=0
  rm -f "$T/$how-new"
  if [ "$how" = rip ]; then start_call rip RIPv1 EGA80x25; else start_call ansi Off 80x25; fi
  wait_for "Select A Skill Level:" 0 40
  quiet
  shot "$how-skill"
  while [ "$won" = 0 ]; do
    [ "$games" -lt 10 ] || die "no game won in 10"
    games=$((games + 1))
    from=$(size)
    play "$how"
    case $state in
      won)  won=1; say "$how: won game $games"
            close_list "$from" "$how-won-scores"
            shot "$how-won" ;;
      lost) say "$how: game $games exploded, another"
            from=$(size); typ N; wait_for "Select A Skill Level:" "$from" ;;
      *)    die "the grid ended as $state" ;;
    esac
  done

  say "$how: help and back"
  from=$(size); typ H; wait_for "Corvane Glintfield Help" "$from"; quiet; shot "$how-help"
  key Return; quiet
  settled "$how" "help closed"
  shot "$how-after-help"
  if [ "$how" = rip ]; then
    picture "$T/after-help.png"
    from=$(size); key ctrl+w; wait_for "Game over" "$from"; quiet
    picture "$T/redrawn.png"
    same_picture "$T/after-help.png" "$T/redrawn.png" ||
      die "after help the screen differs from a fresh drawing of the board ($T)"
    echo "   after help the screen equals a fresh drawing of the board"
  fi

  say "$how: About and back"
  from=$(size); typ A; wait_for "Corvane Glintfield v1.00" "$from"; quiet; shot "$how-about"
  key Escape; quiet
  settled "$how" "About closed"
  if [ "$how" = rip ]; then
    picture "$T/after-about.png"
    same_picture "$T/after-about.png" "$T/redrawn.png" ||
      die "after About the screen differs from the board ($T)"
    echo "   after About the screen is the board again"
  fi

  say "$how: the high-score list"
  from=$(size); typ S; close_list "$from" "$how-scores"

  say "$how: a game kept after its abort question, clicked until it explodes"
  from=$(size); typ N; wait_for "Select A Skill Level:" "$from"; quiet
  settled "$how" "the skill question"
  play "$how" explode
  [ "$state" = lost ] || die "the grid ended as $state, not with the explosion"
  settled "$how" "the explosion"
  shot "$how-explosion"

  say "$how: the exit dialog, No and Yes"
  answer "$how" Q "Exit the Game?" "$how-exit" N
  from=$(size); answer "$how" Q "Exit the Game?" "$how-exit" Y
  wait_for "High Scores" "$from"; quiet
  key Return
  check_end "$how" "$how"
}

for part in $PARTS; do
  case $part in
    rip|ansi) say "SyncTERM $( [ $part = rip ] && echo with || echo without ) RIPscrip"; round "$part" ;;
    *) die "unknown part $part (rip, ansi)" ;;
  esac
done
say "all screens checked; screenshots in $SCREENS"
