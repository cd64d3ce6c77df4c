#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` puts the three programs, their
# man pages and the README where they belong; every man page has its
# sections and passes `groff -man -ww -z` without a single warning; `cpack -G
# DEB` makes a package that holds the programs and the pages, depends on the
# shared libraries they link, and carries the version the programs show.
# Usage: scripts/check-package.sh [build-dir]   (default build; built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
programs=(protedit mkstrings sigreset)
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

echo "== man pages"
for p in "${programs[@]}"; do
  page="$build/man/$p.1"
  [ -f "$page" ] || { fail "$page missing"; continue; }
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff on $p.1: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -Eq "^\.SH \"?$section\"?\$" "$page" || fail "$p.1 has no section $section"
  done
  echo "$p.1: clean, all sections"
done

echo "== cmake --install"
stage=$(mktemp -d "${TMPDIR:-/tmp}/brackwin-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null
installed=(share/doc/brackwin-tools/README.md)
for p in "${programs[@]}"; do installed+=("bin/$p" "share/man/man1/$p.1.gz"); done
for f in "${installed[@]}"; do
  [ -f "$stage/usr/$f" ] || fail "cmake --install did not install $f"
done
for p in "${programs[@]}"; do
  [ -x "$stage/usr/bin/$p" ] || fail "bin/$p is not executable"
  # The installed page is the checked one, compressed.
  zcat "$stage/usr/share/man/man1/$p.1.gz" | cmp -s - "$build/man/$p.1" || fail "share/man/man1/$p.1.gz is not $p.1"
done
echo "installed: ${installed[*]}"

echo "== cpack -G DEB"
rm -f "$build"/brackwin-tools_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/brackwin-tools_*.deb)
listing=$(dpkg-deb -c "$deb")
for f in "${installed[@]}"; do
  grep -Eq " \./usr/$f\$" <<<"$listing" || fail "the package lacks /usr/$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libtinfo libstdc++; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib (Depends: $depends)"
done
version=$(dpkg-deb -f "$deb" Version)
for p in "${programs[@]}"; do
  shown=$("$build/$p" --version)
  [ "$shown" = "$p $version" ] || fail "$p --version says '$shown', the package is $version"
done
echo "$(basename "$deb"): version $version, Depends: $depends"
exit $failed
