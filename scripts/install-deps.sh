#!/usr/bin/env bash
# Installs what building and testing need and a fresh Debian machine may lack.
# Does nothing when everything is there already.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
# The terminal backend: terminfo (libtinfo, with ncurses for its benchmark)
# and a terminal emulator library that its tests read the screen back with.
[ -f /usr/include/term.h ] || need+=(libncurses-dev)
[ -f /usr/include/vterm.h ] || need+=(libvterm-dev)
# The file layer's tests set ACLs on their fixtures.
command -v setfacl >/dev/null || need+=(acl)
# CI's sanitizer and fuzzing builds: clang's runtime libraries.
if command -v clang++ >/dev/null; then
  [ -f "$(clang++ -print-file-name=libclang_rt.asan-x86_64.a)" ] || need+=(libclang-rt-dev)
  [ -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ] || need+=(libclang-rt-dev)
else
  need+=(libclang-rt-dev)
fi

if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${need[*]} (run as root, or install them: apt-get install ${need[*]})" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
