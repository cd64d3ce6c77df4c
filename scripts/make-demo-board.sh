#!/usr/bin/env bash
# Creates a fresh demo board in the given directory (which must not hold a
# board yet): CONFIG.BBS of version 69, DATA\ with the four protocol tables,
# USERS and the auto-signature files, and a partial STRINGS.DAT.
# Usage: scripts/make-demo-board.sh <directory>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <directory>" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"${CXX:-c++}" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$root" \
  "$root/scripts/make_demo_board.cpp" -o "$tmp/make_demo_board"
"$tmp/make_demo_board" "$1"
