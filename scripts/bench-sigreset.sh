#!/usr/bin/env bash
# Benchmark (not a test): sigreset on a USERS file of 1,000,000 records
# (453 MB), output to /dev/null, beside a copy of the same file with
# dd bs=1M in the same run. Prints both times, their ratio and sigreset's
# peak resident memory.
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
best_dd=""; best_sr=""; rss=""
for run in 1 2; do
  sync
  t0=$(now); dd if=USERS of=USERS.copy bs=1M status=none; sync USERS.copy; t1=$(now)
  dd_time=$(echo "$t1 - $t0" | bc -l)
  rm -f USERS.copy
  sync
  t0=$(now)
  /usr/bin/time -f '%M' -o rss.txt "$root/$build/sigreset" > /dev/null
  sync USERS
  t1=$(now)
  sr_time=$(echo "$t1 - $t0" | bc -l)
  rss=$(cat rss.txt)
  printf 'run %d: dd bs=1M copy %.3f s, sigreset %.3f s, sigreset peak RSS %d KB\n' "$run" "$dd_time" "$sr_time" "$rss"
  if [ -z "$best_dd" ] || [ "$(echo "$dd_time < $best_dd" | bc -l)" = 1 ]; then best_dd=$dd_time; fi
  if [ -z "$best_sr" ] || [ "$(echo "$sr_time < $best_sr" | bc -l)" = 1 ]; then best_sr=$sr_time; fi
done
printf 'best: dd %.3f s, sigreset %.3f s, ratio sigreset/dd %.2f\n' "$best_dd" "$best_sr" "$(echo "$best_sr / $best_dd" | bc -l)"
