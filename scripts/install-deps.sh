#!/usr/bin/env bash
# Installs what a fresh Debian or Ubuntu machine lacks, from host-tools.list
# at the top of the repository, and does nothing when everything is there.
#   scripts/install-deps.sh programs   what building the programs needs
#                                      (the list's "programs" lines)
#   scripts/install-deps.sh            that, and what the tests, CI and the
#                                      package check need ("tests" lines)
# Without root it installs nothing: it names the packages to install and
# fails, or succeeds quietly when none is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
case "$what" in
  programs | all) ;;
  *) echo "usage: $0 [programs]" >&2; exit 2 ;;
esac

# Whether one need of the list is met: a file by its absolute path, a
# runtime library of clang++, or a program on PATH.
present() {
  case "$1" in
    /*) [ -e "$1" ] ;;
    clang-rt:*) command -v clang++ >/dev/null && [ -f "$(clang++ -print-file-name="${1#clang-rt:}")" ] ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

need=()
while read -r when name package _; do
  case "$when" in
    '' | '#'*) continue ;;
    programs | tests) ;;
    *) echo "host-tools.list: '$when $name': the first word is programs or tests" >&2; exit 2 ;;
  esac
  [ -n "$package" ] || { echo "host-tools.list: '$when $name' names no package" >&2; exit 2; }
  [ "$when" = programs ] || [ "$what" = all ] || continue
  present "$name" && continue
  [[ " ${need[*]-} " == *" $package "* ]] || need+=("$package")
done < host-tools.list

[ ${#need[@]} -eq 0 ] && exit 0
if [ "$EUID" -ne 0 ]; then
  echo "missing packages: ${need[*]}" >&2
  echo "install them as root, then run this again:  sudo apt-get install ${need[*]}" >&2
  exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
# What the packages did not bring is named: the list is wrong there.
missing=()
while read -r when name package _; do
  case "$when" in '' | '#'*) continue ;; esac
  [ "$when" = programs ] || [ "$what" = all ] || continue
  present "$name" || missing+=("$name ($package)")
done < host-tools.list
if [ ${#missing[@]} -gt 0 ]; then
  echo "still missing after installing: ${missing[*]}: fix host-tools.list" >&2
  exit 1
fi
