#!/usr/bin/env bash
# Benchmark (not a test): sigreset on a USERS file of 1,000,000 records
# (453 MB), output to /dev/null, beside dd bs=1M conv=notrunc rewriting the
# same file in place in the same run (every byte read and written back, as
# a rewrite of whole blocks would). Prints both times, their ratio and
# sigreset's peak resident memory.
# Usage: scripts/bench-sigreset.sh [records] (default 1000000)
# The work directory is made under $TMPDIR (default /tmp) and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
records="${1:-1000000}"
build="${BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRACKWIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sigreset >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/sigreset-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# CONFIG.BBS: version 69, data and auto-signature directories empty (here).
{ printf '\x45'; head -c 3426 /dev/zero; } > CONFIG.BBS

# One 453-byte user record: name, board bytes, the two words.
record() {  # record <name> : the name's length byte and characters
  local name="$1"
  printf "\\x$(printf %02x ${#name})%s" "$name"
  head -c $((448 - ${#name})) /dev/zero | tr '\0' 'b'
  printf '\x07\x00\x2a\x00'
}
# Ten records, one of them without a user, repeated by doubling and cut to size.
: > chunk
for i in 0 1 2 3 4 5 6 7 8; do record "Bench User $i" >> chunk; done
record "" >> chunk
cp chunk USERS
while [ "$(stat -c %s USERS)" -lt $((records * 453)) ]; do cat USERS USERS > USERS.2; mv USERS.2 USERS; done
truncate -s $((records * 453)) USERS
rm chunk
echo "USERS: $records records, $(stat -c %s USERS) bytes"

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
# Three rounds; in each, the dirty pages of earlier steps are flushed first.
# "run" is the program's own time, "+flush" adds the sync that puts its
# writes on the disk.
dd_run=""; dd_all=""; sr_run=""; sr_all=""; rss=0
for round in 1 2 3; do
  sync
  t0=$(now); dd if=USERS of=USERS bs=1M conv=notrunc status=none; t1=$(now); sync; t2=$(now)
  a=$(elapsed "$t0" "$t1"); b=$(elapsed "$t0" "$t2")
  dd_run=$(min "$dd_run" "$a"); dd_all=$(min "$dd_all" "$b")
  sync
  t0=$(now); /usr/bin/time -f '%M' -o rss.txt "$root/$build/sigreset" > /dev/null; t1=$(now); sync; t2=$(now)
  c=$(elapsed "$t0" "$t1"); d=$(elapsed "$t0" "$t2")
  sr_run=$(min "$sr_run" "$c"); sr_all=$(min "$sr_all" "$d")
  r=$(cat rss.txt); [ "$r" -gt "$rss" ] && rss=$r
  printf 'round %d: dd bs=1M %.3f s (+flush %.3f s), sigreset %.3f s (+flush %.3f s), peak RSS %d KB\n' \
    "$round" "$a" "$b" "$c" "$d" "$r"
done
printf 'best of 3: dd %.3f s, sigreset %.3f s, ratio sigreset/dd %.2f\n' "$dd_run" "$sr_run" "$(echo "$sr_run / $dd_run" | bc -l)"
printf 'with flush: dd %.3f s, sigreset %.3f s, ratio sigreset/dd %.2f\n' "$dd_all" "$sr_all" "$(echo "$sr_all / $dd_all" | bc -l)"
printf 'sigreset peak resident memory: %d KB\n' "$rss"
