#!/usr/bin/env bash
# Installs what a fresh Debian or Ubuntu machine lacks, and does nothing when
# everything is there already.
#   scripts/install-deps.sh programs   what building the programs needs: a
#                                      C++20 compiler, CMake, make, terminfo
#   scripts/install-deps.sh            that, and what the tests and CI need:
#                                      GoogleTest, clang with its sanitizer
#                                      and fuzzer runtime, libvterm, groff,
#                                      dpkg-dev and file (the package checks)
# Without root it installs nothing: it names the packages to install and
# fails, or succeeds quietly when none is missing.
set -euo pipefail
what=${1:-all}
case "$what" in
  programs | all) ;;
  *) echo "usage: $0 [programs]" >&2; exit 2 ;;
esac

need=()
add() { local p; for p in "$@"; do [[ " ${need[*]-} " == *" $p "* ]] || need+=("$p"); done; }
command -v cmake >/dev/null || add cmake
command -v make >/dev/null || add make
command -v g++ >/dev/null || command -v c++ >/dev/null || add g++
# The terminal backend reads terminfo through libtinfo (its headers come
# with ncurses').
[ -f /usr/include/term.h ] || add libncurses-dev

if [ "$what" = all ]; then
  command -v g++ >/dev/null || add g++
  command -v clang++ >/dev/null || add clang
  [ -f /usr/include/gtest/gtest.h ] || add libgtest-dev
  [ -f /usr/include/gmock/gmock.h ] || add libgmock-dev
  # The terminal tests read the screen back with a terminal emulator library.
  [ -f /usr/include/vterm.h ] || add libvterm-dev
  # CI's sanitizer and fuzzing builds: clang's runtime libraries.
  if command -v clang++ >/dev/null; then
    [ -f "$(clang++ -print-file-name=libclang_rt.asan-x86_64.a)" ] || add libclang-rt-dev
    [ -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ] || add libclang-rt-dev
  else
    add libclang-rt-dev
  fi
  # The man pages' check and the Debian package (dpkg-shlibdeps, file).
  command -v groff >/dev/null || add groff-base
  command -v dpkg-shlibdeps >/dev/null || add dpkg-dev
  command -v file >/dev/null || add file
fi

[ ${#need[@]} -eq 0 ] && exit 0
if [ "$EUID" -ne 0 ]; then
  echo "missing packages: ${need[*]}" >&2
  echo "install them as root, then run this again:  sudo apt-get install ${need[*]}" >&2
  exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
