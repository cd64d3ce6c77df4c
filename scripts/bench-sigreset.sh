#!/usr/bin/env bash
# Benchmark (not a test): sigreset on a USERS file of 1,000,000 records
# (453 MB, ten users and an empty record in every eleven), output to
# /dev/null, on three boards and in three states of the page cache, each
# beside dd bs=1M conv=notrunc rewriting the same file in place in the same
# run (every byte read and written back, as a rewrite of whole blocks would).
#
# Boards: "none" (no user has a signature: every user's words hold -1, as on
# a second run), "tenth" (one user in ten has one), "every" (every user).
# States of the file before each timed run, made anew for each run:
#   copied   cp of the board's file, synced;
#   written  written in 4 MB writes (dd bs=4M), synced: the page cache holds
#            the file in large folios;
#   cold     written so, then dropped from the page cache
#            (echo 3 > /proc/sys/vm/drop_caches): the run reads it from the
#            disk. Skipped, saying so, where the machine does not allow it.
# For each board and state: the best of three runs of each program, without
# and with the sync that puts its writes on the disk, and the ratio
# sigreset / dd; beside them "read", the best of three reads of the same
# file in the same state (dd bs=1M of=/dev/null): what any pass that looks
# at every record of the file costs at least, its pages brought into the
# cache and copied out once. Then what a run of sigreset costs before its
# pass, and its peak resident memory.
# Usage: scripts/bench-sigreset.sh [records] (default 1000000); BUILD_DIR
# (default build-bench) is where sigreset is built.
# The work directory is made under $TMPDIR (default /tmp) and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
records="${1:-1000000}"
build="${BUILD_DIR:-build-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRACKWIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sigreset >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/sigreset-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# CONFIG.BBS: version 69, data and auto-signature directories empty (here).
{ printf '\x45'; head -c 3426 /dev/zero; } > CONFIG.BBS

# One 453-byte user record: name, board bytes, the two words.
record() {  # record <name> <words: sig or none>
  local name="$1"
  printf "\\x$(printf %02x ${#name})%s" "$name"
  head -c $((448 - ${#name})) /dev/zero | tr '\0' 'b'
  if [ "$2" = sig ]; then printf '\x07\x00\x2a\x00'; else printf '\xff\xff\xff\xff'; fi
}
# board <name> <users of ten with a signature>: BOARD.<name>, eleven records
# (ten users, one empty) repeated by doubling and cut to size.
board() {
  : > chunk
  for i in 0 1 2 3 4 5 6 7 8 9; do
    if [ "$i" -lt "$2" ]; then record "Bench User $i" sig >> chunk; else record "Bench User $i" none >> chunk; fi
  done
  record "" sig >> chunk
  cp chunk "BOARD.$1"
  while [ "$(stat -c %s "BOARD.$1")" -lt $((records * 453)) ]; do
    cat "BOARD.$1" "BOARD.$1" > BOARD.2; mv BOARD.2 "BOARD.$1"
  done
  truncate -s $((records * 453)) "BOARD.$1"
  rm chunk
}
board none 0
board tenth 1
board every 10
echo "USERS: $records records, $(stat -c %s BOARD.none) bytes; $(uname -sr), $(findmnt -no FSTYPE -T . || echo '?')"

can_drop=no
if sync && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then can_drop=yes; fi

# prepare <board> <state>: USERS as the state says.
prepare() {
  rm -f USERS
  case "$2" in
    copied) cp "BOARD.$1" USERS ;;
    written|cold) dd if="BOARD.$1" of=USERS bs=4M status=none ;;
  esac
  sync
  if [ "$2" = cold ]; then echo 3 > /proc/sys/vm/drop_caches; fi
}

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
rss=0
printf '%-6s %-8s %9s %9s %9s %9s %7s %7s %9s %7s\n' board state dd sigreset 'dd+sync' 'sr+sync' ratio '+sync' read 'read/dd'
for b in none tenth every; do
  for s in copied written cold; do
    if [ "$s" = cold ] && [ "$can_drop" = no ]; then
      printf '%-6s %-8s skipped: this machine does not allow echo 3 > /proc/sys/vm/drop_caches\n' "$b" "$s"
      continue
    fi
    dd_run=""; dd_all=""; sr_run=""; sr_all=""; rd_run=""
    for round in 1 2 3; do
      prepare "$b" "$s"
      t0=$(now); dd if=USERS of=USERS bs=1M conv=notrunc status=none; t1=$(now); sync; t2=$(now)
      dd_run=$(min "$dd_run" "$(elapsed "$t0" "$t1")"); dd_all=$(min "$dd_all" "$(elapsed "$t0" "$t2")")
      prepare "$b" "$s"
      t0=$(now); /usr/bin/time -f '%M' -o rss.txt "$build/sigreset" > /dev/null; t1=$(now); sync; t2=$(now)
      sr_run=$(min "$sr_run" "$(elapsed "$t0" "$t1")"); sr_all=$(min "$sr_all" "$(elapsed "$t0" "$t2")")
      r=$(cat rss.txt); [ "$r" -gt "$rss" ] && rss=$r
      prepare "$b" "$s"
      t0=$(now); dd if=USERS of=/dev/null bs=1M status=none; t1=$(now)
      rd_run=$(min "$rd_run" "$(elapsed "$t0" "$t1")")
    done
    printf '%-6s %-8s %8.3fs %8.3fs %8.3fs %8.3fs %7.2f %7.2f %8.3fs %7.2f\n' "$b" "$s" "$dd_run" "$sr_run" "$dd_all" "$sr_all" \
      "$(echo "$sr_run / $dd_run" | bc -l)" "$(echo "$sr_all / $dd_all" | bc -l)" "$rd_run" "$(echo "$rd_run / $dd_run" | bc -l)"
  done
done
# What every run costs before its pass (configuration, the look for other
# programs holding USERS, the signature files): a USERS of two records, each
# run after a pause, as every run above comes after the file was made. The
# look reads the kernel's list of locks (/proc/locks), and Linux answers the
# first read after a pause only once an RCU grace period has passed (the
# list's lock is a per-CPU one, whose writer waits for one): 10 to 30 ms on
# a virtual machine, where a read right after another takes well under one.
# Without the pause, each run but the first would be spared that wait.
head -c $((2 * 453)) BOARD.every > USERS
start=""
for round in 1 2 3; do
  sleep 1
  t0=$(now); "$build/sigreset" > /dev/null; t1=$(now)
  start=$(min "$start" "$(elapsed "$t0" "$t1")")
done
printf 'sigreset on two records (its start, in every figure above): %.3f s\n' "$start"
printf 'sigreset peak resident memory: %d KB\n' "$rss"
