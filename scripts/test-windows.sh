#!/usr/bin/env bash
# The Windows build and its checks, run on Linux: the `windows` preset of
# CMakePresets.json (MinGW-w64, static runtime) with its tests under wine;
# the zip (`cpack -G ZIP`); then the programs end to end under wine beside
# the Linux build's (default build/, as scripts/test.sh leaves it):
#   - sigreset.exe and mkstrings.exe leave the same bytes on a demo board as
#     the Linux programs, print the same bytes and end with the same code,
#     on a good board and on one whose USERS is read-only; so do protedit.exe
#     --export and --import (its text from a pipe), and an --export over
#     a backup that ulimit -f stops leaves the backup as it was; and so do
#     mkstrings.exe --export, --import (a prompt changed, records added,
#     from a pipe) and --show to a pipe;
#   - protedit.exe in a terminal (tmux; wine draws the console into it)
#     shows the same menu as the Linux protedit, opens a table, takes the
#     same keys, saves with F10, and leaves with Esc Esc and exit code 0,
#     the table then byte for byte the Linux one's;
#   - --help names what the zip holds and only the console's settings;
#     mkstrings' note names the folder as Windows does;
#   - protedit.exe in wineconsole's own window on a virtual X display
#     (Xvfb), its keys real key events from xdotool: Alt-D asks to delete
#     and y deletes, Alt-A y appends (the release of Alt answers nothing),
#     F10 keeps the table's lower-case name; then, the window read back with
#     console_probe.exe, a click opens the table under it, the cursor's
#     size follows Ins, the wheel moves between fields and menu entries,
#     a narrow window shows the too-small notice and a wider one the screen
#     again, and closing the window ends protedit.exe with nothing saved.
# Usage: scripts/test-windows.sh [linux-build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=$root/${1:-build}
jobs=$(nproc)
export WINEDEBUG=-all

for program in protedit mkstrings sigreset; do
  if [ ! -x "$linux_build/$program" ]; then
    echo "test-windows: $linux_build/$program is not built (run scripts/test.sh first)" >&2
    exit 1
  fi
done

# wine makes its folder (~/.wine) on its first run; done here once, so that
# the tests' first runs do not all wait for it at the same time.
wineboot --init >/dev/null 2>&1

echo "== preset windows: MinGW-w64 build, its tests under wine =="
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
ctest --preset windows -j"$jobs"

fail() {
  echo "test-windows: $*" >&2
  exit 1
}

echo "== the programs need no DLL of ours or of the compiler's =="
for program in protedit mkstrings sigreset; do
  dlls=$(x86_64-w64-mingw32-objdump -p "build-windows/$program.exe" | sed -n 's/^\tDLL Name: //p' | sort -u)
  echo "$program.exe: $(echo $dlls)"
  if grep -qiE 'libstdc|libgcc|winpthread' <<<"$dlls"; then fail "$program.exe needs the compiler's DLLs"; fi
done

echo "== cpack -G ZIP: the three programs, README.md, the example protocol tables and LICENSE =="
rm -f build-windows/brackwin-tools-*.zip
(cd build-windows && cpack -G ZIP >/dev/null)
zip=$(ls build-windows/brackwin-tools-*-windows-x86_64.zip)
contents=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
expected=$(printf '%s\n' mkstrings.exe protedit.exe sigreset.exe README.md protocol-tables.txt $([ -f LICENSE ] && echo LICENSE) | sort)
[ "$contents" = "$expected" ] || fail "the zip holds: $(echo $contents), not: $(echo $expected)"
echo "$zip: $(echo $contents)"

work=$(mktemp -d)
tmux_socket=brackwin-windows-$$
xvfb_pid=
cleanup() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  # The wine folder of the wineconsole run is this script's own: its server
  # and what still runs there are ended with it.
  [ ! -d "$work/wine" ] || WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# run <side> <board> <program>: the program of that side in the board's
# folder; its output, error lines and exit code beside the board.
run() {
  local side=$1 board=$2 program=$3 code=0
  if [ "$side" = linux ]; then
    (cd "$board" && "$linux_build/$program" >"$board.$program.out" 2>"$board.$program.err") || code=$?
  else
    (cd "$board" && wine "$root/build-windows/$program.exe" >"$board.$program.out" 2>"$board.$program.err") || code=$?
  fi
  echo "$code" >"$board.$program.code"
}

# same <what> <linux-board> <windows-board> <program>: both runs ended alike.
# A save on Windows leaves the folder's lock file, PROTEDIT.LCK (empty and
# hidden: pc/dos.README.md, Lock_Folder_Of), which a Linux save does not make.
same() {
  local what=$1 a=$2 b=$3 program=$4
  cmp -s "$a.$program.code" "$b.$program.code" ||
    fail "$what: exit code $(cat "$a.$program.code") on Linux, $(cat "$b.$program.code") under wine"
  cmp -s "$a.$program.out" "$b.$program.out" || fail "$what: standard output differs (see $a.$program.out)"
  diff -r -x PROTEDIT.LCK "$a" "$b" >/dev/null || fail "$what: the boards differ: $(diff -rq -x PROTEDIT.LCK "$a" "$b" | head -3)"
  echo "$what: exit code $(cat "$a.$program.code"), $(wc -c <"$a.$program.out") bytes of output, boards alike"
}

echo "== sigreset.exe and mkstrings.exe on fixture boards, as on Linux =="
for side in linux windows; do
  scripts/make-demo-board.sh "$work/$side" >/dev/null
  mkdir "$work/$side-empty"
  scripts/make-demo-board.sh "$work/$side-read-only" >/dev/null
  chmod u-w "$work/$side-read-only/DATA/USERS"
done
for side in linux windows; do
  run "$side" "$work/$side" mkstrings
  run "$side" "$work/$side" sigreset
  run "$side" "$work/$side-empty" mkstrings
  run "$side" "$work/$side-read-only" sigreset
done
same "mkstrings, a short STRINGS.DAT" "$work/linux" "$work/windows" mkstrings
same "sigreset, the demo board" "$work/linux" "$work/windows" sigreset
same "mkstrings, no STRINGS.DAT" "$work/linux-empty" "$work/windows-empty" mkstrings
same "sigreset, USERS read-only" "$work/linux-read-only" "$work/windows-read-only" sigreset
grep -qF "found no CONFIG.BBS in Z:\\" "$work/windows-empty.mkstrings.err" ||
  fail "mkstrings.exe does not name the folder as Windows does: $(cat "$work/windows-empty.mkstrings.err")"

echo "== --help of the Windows programs =="
for program in protedit mkstrings sigreset; do
  help=$(wine "$root/build-windows/$program.exe" /?) || fail "$program.exe /? did not end with 0"
  grep -qF "Manual: README.md, in the zip beside $program.exe" <<<"$help" || fail "$program.exe /? names no document of the zip"
  ! grep -qE 'man |BRACKWIN_(ESC_DELAY|SEQUENCE_DELAY|COLOURS|CHARSET)' <<<"$help" ||
    fail "$program.exe /? names what Windows has not: $(grep -E 'man |BRACKWIN_' <<<"$help")"
done
wine "$root/build-windows/protedit.exe" --help | grep -qF "BRACKWIN_MOUSE=off" || fail "protedit.exe --help lacks the mouse setting"
echo "protedit.exe, mkstrings.exe, sigreset.exe: /? names README.md and only the settings the console reads"

echo "== protedit.exe --export and --import, as on Linux =="
# run_with <side> <board> <name> <program> <argument>...: as run, with arguments.
run_with() {
  local side=$1 board=$2 name=$3 program=$4 code=0
  shift 4
  if [ "$side" = linux ]; then
    (cd "$board" && "$linux_build/$program" "$@" >"$board.$name.out" 2>"$board.$name.err") || code=$?
  else
    (cd "$board" && wine "$root/build-windows/$program.exe" "$@" >"$board.$name.out" 2>"$board.$name.err") || code=$?
  fi
  echo "$code" >"$board.$name.code"
}
for side in linux windows; do
  scripts/make-demo-board.sh "$work/$side-text" >/dev/null
  run_with "$side" "$work/$side-text" export protedit --export
done
same "protedit --export" "$work/linux-text" "$work/windows-text" export
sed 's/Zmodem/Zmodem (text)/' "$work/linux-text.export.out" >"$work/edited.txt"
for side in linux windows; do
  # The text on standard input ("-"), as a pipe.
  run_with "$side" "$work/$side-text" import protedit --import - <"$work/edited.txt"
done
same "protedit --import -" "$work/linux-text" "$work/windows-text" import
tr -d '\0' <"$work/windows-text/DATA/PROT_S.DAT" | grep -q 'Zmodem (text)' || fail "the import did not change PROT_S.DAT"

echo "== mkstrings.exe --export, --import and --show, as on Linux =="
for side in linux windows; do
  scripts/make-demo-board.sh "$work/$side-prompts" >/dev/null
  run_with "$side" "$work/$side-prompts" prompts-export mkstrings --export
done
same "mkstrings --export" "$work/linux-prompts" "$work/windows-prompts" prompts-export
# Prompt 12 changed in place, prompt 190 added past the file's end with
# empty prompts before it; on standard input, as a pipe.
{ sed -n 's/^12\t.*/12\tChanged by text␠/p' "$work/linux-prompts.prompts-export.out"; printf '190\tone more\n'; } >"$work/prompts.txt"
for side in linux windows; do
  run_with "$side" "$work/$side-prompts" prompts-import mkstrings --import - <"$work/prompts.txt"
done
same "mkstrings --import -" "$work/linux-prompts" "$work/windows-prompts" prompts-import
for side in linux windows; do
  run_with "$side" "$work/$side-prompts" prompts-show mkstrings --show 12 189-190
done
same "mkstrings --show, to a pipe" "$work/linux-prompts" "$work/windows-prompts" prompts-show
grep -qF " 12  Changed by text " "$work/windows-prompts.prompts-show.out" ||
  fail "mkstrings.exe --show does not show the imported prompt: $(cat "$work/windows-prompts.prompts-show.out")"
[ "$(wc -c <"$work/windows-prompts/STRINGS.DAT")" = $((190 * 81)) ] || fail "the import did not add the prompts to 190"

echo "== protedit.exe --export over a backup that the file-size limit stops, as on Linux =="
# A shell's ulimit -f 0: not a byte of the new text can be written, and last
# week's backup stays as it was on both hosts. wine's own process takes the
# limit's signal as Linux protedit does, ignored: the write just fails. wine's
# server is started first, outside the limit (it writes wine's folder).
wineserver -p30 2>/dev/null || true  # one that runs already (code 2) serves as well
for side in linux windows; do
  board=$work/$side-text
  head -c 3000 /dev/zero | tr '\0' '#' >"$board/backup.txt"
  if [ "$side" = linux ]; then program=("$linux_build/protedit"); else program=(wine "$root/build-windows/protedit.exe"); fi
  code=0
  (cd "$board" && ulimit -f 0 && trap '' XFSZ && exec "${program[@]}" --export backup.txt) 2>&1 | cat >"$work/$side-limit.err" ||
    code=$?
  [ "$code" = 74 ] || fail "protedit --export under ulimit -f 0 on $side: exit code $code, not 74: $(cat "$work/$side-limit.err")"
  [ "$(tr -d '#' <"$board/backup.txt" | wc -c) $(wc -c <"$board/backup.txt")" = "0 3000" ] ||
    fail "protedit --export under ulimit -f 0 on $side: the backup is $(wc -c <"$board/backup.txt") bytes, not the old 3000"
  rm "$board/backup.txt"
  echo "$side: exit code 74, the 3000-byte backup as it was"
done

echo "== protedit.exe in a terminal, as protedit on Linux =="
# screen <session>: what the terminal shows now.
screen() { tmux -L "$tmux_socket" capture-pane -p -t "$1"; }
# wait_for <session> <text>: until the screen shows the text (30 s at most).
wait_for() {
  local session=$1 text=$2
  for _ in $(seq 300); do
    screen "$session" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  screen "$session" >&2
  fail "$session: \"$text\" never showed"
}
# wait_gone <session> <text>: until the screen no longer shows it.
wait_gone() {
  local session=$1 text=$2
  for _ in $(seq 300); do
    screen "$session" | grep -qF -- "$text" || return 0
    sleep 0.1
  done
  screen "$session" >&2
  fail "$session: \"$text\" stayed"
}
for side in linux windows; do
  scripts/make-demo-board.sh "$work/$side-protedit" >/dev/null
  if [ "$side" = linux ]; then
    command="'$linux_build/protedit'"
  else
    command="wine '$root/build-windows/protedit.exe'"
  fi
  tmux -L "$tmux_socket" new-session -d -s "$side" -x 80 -y 25 \
    "cd '$work/$side-protedit' && TERM=tmux-256color $command; echo \$? >'$work/$side-protedit.code'; sleep 600"
done
for side in linux windows; do
  wait_for "$side" "Upload Protocols"
  screen "$side" >"$work/$side.menu"
  tmux -L "$tmux_socket" send-keys -t "$side" Enter
  wait_for "$side" "Record #1 of 4"
  screen "$side" >"$work/$side.record"
  # The key field Q, then the description: its end, and more text.
  tmux -L "$tmux_socket" send-keys -t "$side" q Tab Tab End
  tmux -L "$tmux_socket" send-keys -t "$side" -l " (edited)"
  wait_for "$side" "(edited)"
  tmux -L "$tmux_socket" send-keys -t "$side" F10
  wait_gone "$side" "Record #1 of 4"
  tmux -L "$tmux_socket" send-keys -t "$side" Enter
  wait_for "$side" "(edited)"
  tmux -L "$tmux_socket" send-keys -t "$side" Escape
  wait_gone "$side" "Record #1 of 4"
  tmux -L "$tmux_socket" send-keys -t "$side" Escape
  for _ in $(seq 300); do
    [ -s "$work/$side-protedit.code" ] && break
    sleep 0.1
  done
  [ -s "$work/$side-protedit.code" ] || fail "$side: protedit did not end after Esc Esc"
  [ "$(cat "$work/$side-protedit.code")" = 0 ] || fail "$side: protedit ended with $(cat "$work/$side-protedit.code")"
  screen "$side" >"$work/$side.end"
done
cmp -s "$work/linux.menu" "$work/windows.menu" || { diff "$work/linux.menu" "$work/windows.menu" >&2; fail "the menus differ"; }
cmp -s "$work/linux.record" "$work/windows.record" || { diff "$work/linux.record" "$work/windows.record" >&2; fail "the record screens differ"; }
[ "$(sed -n 1,2p "$work/linux.end")" = "$(sed -n 1,2p "$work/windows.end")" ] ||
  fail "the exit banners differ: $(sed -n 1,2p "$work/linux.end") / $(sed -n 1,2p "$work/windows.end")"
diff -r -x PROTEDIT.LCK "$work/linux-protedit" "$work/windows-protedit" >/dev/null || fail "the saved tables differ"
tr -d '\0' <"$work/windows-protedit/DATA/PROT_R.DAT" | grep -q 'Zmodem (edited)' ||
  fail "the saved table does not hold the edit"
echo "protedit: menu and record screens alike, the edit saved alike, exit code 0 after Esc Esc, the same exit banner"

# Ctrl-C in a table with an edit not saved: the program ends, not with 0,
# and the board is as it was.
scripts/make-demo-board.sh "$work/interrupted" >/dev/null
scripts/make-demo-board.sh "$work/untouched" >/dev/null
tmux -L "$tmux_socket" new-session -d -s interrupted -x 80 -y 25 \
  "cd '$work/interrupted' && TERM=tmux-256color wine '$root/build-windows/protedit.exe'; echo \$? >'$work/interrupted.code'; sleep 600"
wait_for interrupted "Upload Protocols"
tmux -L "$tmux_socket" send-keys -t interrupted Enter
wait_for interrupted "Record #1 of 4"
tmux -L "$tmux_socket" send-keys -t interrupted q
wait_for interrupted "Key: Q"
tmux -L "$tmux_socket" send-keys -t interrupted C-c
for _ in $(seq 300); do
  [ -s "$work/interrupted.code" ] && break
  sleep 0.1
done
[ -s "$work/interrupted.code" ] || fail "protedit.exe did not end on Ctrl-C"
[ "$(cat "$work/interrupted.code")" != 0 ] || fail "protedit.exe ended with 0 on Ctrl-C"
diff -r "$work/interrupted" "$work/untouched" >/dev/null || fail "Ctrl-C changed the board"
echo "protedit.exe on Ctrl-C: exit code $(cat "$work/interrupted.code") (0xC000013A as wine passes it on), board untouched"
echo "the screen protedit.exe left:"
sed -n 1,4p "$work/windows.end"

echo "== protedit.exe in wineconsole, real key events from xdotool on Xvfb =="
# Alt-D asks whether to delete the entry; y deletes it. Alt-A asks whether
# to append one; y appends an empty entry. A release of Alt that carried the
# D or the A as a character would answer "no" first. The table is kept as
# data\prot_r.dat, in lower case, and F10 keeps that name.
mkdir -p "$work/alt/data"
scripts/make-demo-board.sh "$work/alt-demo" >/dev/null
cp "$work/alt-demo/CONFIG.BBS" "$work/alt/CONFIG.BBS"
head -c 212 "$work/alt-demo/DATA/PROT_R.DAT" >"$work/alt/data/prot_r.dat"
# Xvfb takes a display number that is free and writes it to the file.
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$work/xvfb.display" ] && break
  sleep 0.1
done
[ -s "$work/xvfb.display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/xvfb.display")
# A wine folder of its own: a wine server that runs already (another run
# of these tests, the terminal runs above) keeps its desktop on no display.
export WINEPREFIX="$work/wine"
wineboot --init >/dev/null 2>&1
(cd "$work/alt" && wineconsole "$root/build-windows/protedit.exe"; echo $? >"$work/alt.code") &
window=$(timeout 120 xdotool search --sync --limit 1 --name 'protedit\.exe') || fail "wineconsole showed no protedit.exe window"
xdotool windowfocus --sync "$window"
for key in Return alt+d y alt+a y F10 Escape Escape; do
  sleep 0.5
  xdotool key "$key"
done
for _ in $(seq 300); do
  [ -s "$work/alt.code" ] && break
  sleep 0.1
done
[ -s "$work/alt.code" ] || fail "protedit.exe in wineconsole did not end after Esc Esc"
[ "$(cat "$work/alt.code")" = 0 ] || fail "protedit.exe in wineconsole ended with $(cat "$work/alt.code")"
[ "$(ls "$work/alt/data" | grep -vx PROTEDIT.LCK)" = prot_r.dat ] || fail "the save renamed the table: $(ls "$work/alt/data")"
[ "$(wc -c <"$work/alt/data/prot_r.dat")" = 212 ] ||
  fail "Alt-D y, Alt-A y did not leave two entries: the table holds $(wc -c <"$work/alt/data/prot_r.dat") bytes, not 212"
cmp -s <(tail -c 106 <(head -c 212 "$work/alt-demo/DATA/PROT_R.DAT")) <(head -c 106 "$work/alt/data/prot_r.dat") ||
  fail "the first entry left is not the old second one"
cmp -s <(head -c 106 /dev/zero) <(tail -c 106 "$work/alt/data/prot_r.dat") || fail "the appended entry is not empty"
echo "wineconsole: Alt-D y deleted the first entry, Alt-A y appended an empty one, F10 kept data\\prot_r.dat, exit code 0"

echo "== protedit.exe in wineconsole: the mouse, the wheel, a resize, the cursor, closing the window =="
# The same X display and wine folder. What the window shows is read from
# outside with console_probe.exe (pc/backends/windows_console/tests): it attaches to
# protedit.exe's console and reads its active screen buffer, the cursor's
# place and size with it.
probe=$root/build-windows/console_probe.exe
# console <file>: the window's size and cursor on the first line, then its rows.
console() { wine "$probe" screen protedit.exe >"$1" 2>/dev/null; }
# wait_console <pattern> <what>: until the window shows it (grep -E, 30 s at most).
wait_console() {
  for _ in $(seq 150); do
    console "$work/console" && grep -qE -- "$1" "$work/console" && return 0
    sleep 0.2
  done
  cat "$work/console" >&2
  fail "wineconsole: $2 never showed"
}
scripts/make-demo-board.sh "$work/mouse" >/dev/null
scripts/make-demo-board.sh "$work/mouse-demo" >/dev/null
(cd "$work/mouse" && wineconsole "$root/build-windows/protedit.exe"; echo $? >"$work/mouse.code") &
window=$(timeout 120 xdotool search --sync --limit 1 --name 'protedit\.exe') || fail "wineconsole showed no protedit.exe window"
xdotool windowfocus --sync "$window"
wait_console "Batch Download Protocols" "the menu"
# The cell under the pointer: the window's pixels over its columns and rows.
read -r columns rows < <(sed -n '1s/^window \([0-9]*\)x\([0-9]*\) .*/\1 \2/p' "$work/console")
eval "$(xdotool getwindowgeometry --shell "$window")"
cell_width=$((WIDTH / columns)) cell_height=$((HEIGHT / rows))
# click <column> <row>: the left button on that cell (from 1).
click() {
  xdotool mousemove --window "$window" $((($1 - 1) * cell_width + cell_width / 2)) $((($2 - 1) * cell_height + cell_height / 2))
  xdotool click 1
}
# cursor <file>: the cursor's cell and size, as the first line gives them.
cursor() { sed -n '1s/.* cursor \([0-9,]*\) size \([0-9]*\) visible \([01]\)$/\1 \2 \3/p' "$1"; }

# A click on the third entry opens the batch upload table (the pointer's
# move alone would move the highlight up, to the fourth); Alt-D y F10 saves
# it without its first entry and goes back to the menu.
click 10 5
wait_console "Currently Editing: PROT_U\.DAT Record #1 of 2" "the table clicked (PROT_U.DAT)"
# The cursor's shape: the console's small cursor while typing inserts, the
# whole cell after Ins (overwrite), and back.
console "$work/insert"
xdotool key Insert
wait_console " size 100 visible 1$" "the block cursor after Ins"
console "$work/overwrite"
xdotool key Insert
wait_console " size 25 visible 1$" "the small cursor after Ins again"
read -r place size visible < <(cursor "$work/insert")
[ "$size $visible" = "25 1" ] || fail "the cursor while inserting is $size % of the cell (visible $visible), not 25"
# The wheel moves between the fields: a notch down leaves the key field's
# row, a notch up comes back to it.
xdotool click 5
for _ in $(seq 150); do
  console "$work/console"
  read -r wheeled _ < <(cursor "$work/console")
  [ "$wheeled" != "$place" ] && break
  sleep 0.2
done
[ "${wheeled#*,}" -gt "${place#*,}" ] || fail "a wheel notch down moved the cursor from $place to $wheeled, not to a field below"
xdotool click 4
wait_console " cursor $place size" "the key field again after a notch up"
for key in alt+d y F10; do
  xdotool key "$key"
  sleep 0.3
done
wait_console "Batch Download Protocols" "the menu after the table"
# In the menu the highlight is still on the third entry; a notch down moves
# it to the fourth, which Enter opens.
xdotool click 5
sleep 0.3
xdotool key Return
wait_console "Currently Editing: PROT_D\.DAT Record #1 of 3" "the table under the highlight after a notch down (PROT_D.DAT)"

# Narrower than 80 columns: the notice; wide enough again: the same screen.
sed 1d "$work/console" | sed 's/ *$//' >"$work/before-resize"
xdotool windowsize "$window" $((60 * cell_width)) "$HEIGHT"
wait_console "^Console window too small: 80x20 needed, this one is 60x[0-9]+\. *$" "the too-small notice"
# wine's console keeps its buffer as wide as the window was, so the window
# now needs room for a scroll bar too: a little more than before.
xdotool windowsize "$window" $((WIDTH + 5 * cell_width)) $((HEIGHT + 2 * cell_height))
wait_console "Currently Editing: PROT_D\.DAT" "the table's screen after the window grew again"
cmp -s "$work/before-resize" <(sed 1d "$work/console" | sed 's/ *$//' | head -n "$(wc -l <"$work/before-resize")") || {
  diff "$work/before-resize" <(sed 1d "$work/console" | sed 's/ *$//') >&2
  fail "the screen after the resize is not the one before"
}

# Closing the window, as a window manager asks for it (WM_DELETE_WINDOW),
# with an edit not saved: protedit.exe ends and the board is as the one
# save above left it.
wine "$probe" exit-code protedit.exe >"$work/mouse.exit" 2>&1 &
exit_probe=$!
xdotool key q
wait_console "Key: Q" "the edit before the close"
/usr/bin/python3 -c '
import sys
from Xlib import X, display
from Xlib.protocol import event
screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
window.send_event(event.ClientMessage(window=window, client_type=screen.intern_atom("WM_PROTOCOLS"),
                                      data=(32, [screen.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
screen.flush()
' "$window"
for _ in $(seq 300); do
  [ -s "$work/mouse.code" ] && break
  sleep 0.1
done
[ -s "$work/mouse.code" ] || fail "protedit.exe did not end when its window was closed"
wait "$exit_probe" || fail "console_probe could not wait for protedit.exe: $(cat "$work/mouse.exit")"
# wine ends the console's processes itself, with code 0, and sends no
# CTRL_CLOSE_EVENT (measured with a program of its own that only waits for
# one); Windows sends the event, and the console backend ends with
# STATUS_CONTROL_C_EXIT (3221225786).
case $(cat "$work/mouse.exit") in
  0 | 3221225786) ;;
  *) fail "protedit.exe ended with $(cat "$work/mouse.exit") when its window was closed" ;;
esac
cmp -s <(tail -c 106 "$work/mouse-demo/DATA/PROT_U.DAT") "$work/mouse/DATA/PROT_U.DAT" ||
  fail "the click's table is not its second entry alone: $(wc -c <"$work/mouse/DATA/PROT_U.DAT") bytes"
diff -r -x PROTEDIT.LCK -x PROT_U.DAT "$work/mouse-demo" "$work/mouse" >/dev/null ||
  fail "closing the window changed the board: $(diff -rq -x PROTEDIT.LCK -x PROT_U.DAT "$work/mouse-demo" "$work/mouse" | head -3)"
echo "wineconsole: a click opened the table under it, the cursor 25 % inserting and 100 % after Ins, the wheel moved between fields and menu entries, 60 columns showed the notice and a wider window the screen again, closing the window ended protedit.exe ($(cat "$work/mouse.exit")) with the board untouched"
