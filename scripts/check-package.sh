#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` puts the three programs, their
# man pages, the README, the licence (`copyright`) and `changelog.gz` where
# they belong; every man page has its sections and passes `groff -man -ww -z`
# without a single warning; `cpack -G DEB` makes a package that holds them
# all, depends on the shared libraries the programs link, carries the version
# the programs show and the changelog names, and that lintian passes with no
# error and no warning but those named below with their reasons.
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
installed=(share/doc/brackwin-tools/README.md share/doc/brackwin-tools/copyright
  share/doc/brackwin-tools/changelog.gz)
for p in "${programs[@]}"; do installed+=("bin/$p" "share/man/man1/$p.1.gz"); done
for f in "${installed[@]}"; do
  [ -f "$stage/usr/$f" ] || fail "cmake --install did not install $f"
done
for p in "${programs[@]}"; do
  [ -x "$stage/usr/bin/$p" ] || fail "bin/$p is not executable"
  # The installed page is the checked one, compressed.
  zcat "$stage/usr/share/man/man1/$p.1.gz" | cmp -s - "$build/man/$p.1" || fail "share/man/man1/$p.1.gz is not $p.1"
done
doc=$stage/usr/share/doc/brackwin-tools
# The licence's terms in the copyright file are LICENSE's, word for word.
grep -q '^License: Expat$' "$doc/copyright" || fail "copyright names no Expat (MIT) licence"
[ "$(sed -n '/^Permission is hereby/,$p' LICENSE | tr -s ' \n' '  ')" = \
  "$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed -n '/Permission is hereby/,$p' | sed 's/^ //; /^\.$/d' | tr -s ' \n' '  ')" ] ||
  fail "the licence in copyright is not LICENSE's"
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
changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog.gz's newest entry is $changelog_version, the package is $version"
echo "$(basename "$deb"): version $version, Depends: $depends"

echo "== lintian"
# Warnings that stay, each with its reason, as "tag: reason" (none today).
# Below warnings, lintian -I also lists hints that this check leaves alone:
# hardening-no-bindnow and hardening-no-fortify-functions (the build takes
# its flags from CMakeLists.txt and the presets, not from dpkg-buildflags)
# and binary-has-unneeded-section .comment (cpack's strip keeps it).
accepted=()
report=$(lintian --allow-root --fail-on none "$deb" 2>&1)
while IFS= read -r line; do
  case "$line" in
    E:*) fail "lintian: $line" ;;
    W:*)
      tag=$(awk '{print $3}' <<<"$line")
      known=0
      for a in "${accepted[@]}"; do [ "${a%%:*}" = "$tag" ] && known=1; done
      [ $known -eq 1 ] || fail "lintian: $line"
      ;;
  esac
done <<<"$report"
echo "lintian: $(grep -c '^E:' <<<"$report" || true) errors, $(grep -c '^W:' <<<"$report" || true) warnings"
exit $failed
