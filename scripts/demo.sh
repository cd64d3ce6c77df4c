#!/usr/bin/env bash
# Builds the programs and runs the main job on a FRESH demo board in
# demo/run/ (made anew on every run; never your own board):
# mkstrings completes the prompt file, sigreset resets the auto-signatures.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh programs
build="${BUILD_DIR:-build}"
# The programs alone: no test framework needed (scripts/test.sh builds the tests).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRACKWIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target mkstrings sigreset >/dev/null

rm -rf demo/run
bash scripts/make-demo-board.sh demo/run
cd demo/run

records() { echo $(( $(stat -c %s "$1") / $2 )); }
echo "== demo board in demo/run"
echo
echo "== mkstrings"
echo "STRINGS.DAT before: $(records STRINGS.DAT 81) prompts"
set +e
"$root/$build/mkstrings"
code=$?
set -e
echo "STRINGS.DAT after:  $(records STRINGS.DAT 81) prompts (exit code $code)"
echo
echo "== sigreset"
set +e
"$root/$build/sigreset"
code=$?
set -e
echo "(exit code $code)"
ls DATA/AUTOSIG/ | grep -q . && echo "auto-signature files still there" || echo "auto-signature files deleted"

echo
echo "== protedit (Esc leaves the menu; the demo board is made anew on every run)"
cmake --build "$root/$build" -j"$(nproc)" --target protedit >/dev/null
if [ -t 0 ] && [ -t 1 ]; then "$root/$build/protedit"; else echo "protedit needs a terminal: run it from demo/run as $root/$build/protedit"; fi
