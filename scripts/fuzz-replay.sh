#!/usr/bin/env bash
# What CI runs for the fuzz targets beyond the test suite (whose ctest
# already replays every corpus through the plain replay programs): builds the
# targets as libFuzzer binaries with the `fuzz` preset of CMakePresets.json
# (clang and the sanitizers, in build-fuzz/), and runs each over its
# checked-in corpus, so the fuzzing build itself stays sound.
# With FUZZ_SECONDS=n each target is then also fuzzed for n seconds; new
# inputs and any crash stay in the build folder (the checked-in corpus is not
# touched; fuzz/run_fuzzer.sh is the tool for growing it).
# Usage: scripts/fuzz-replay.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-0}

cmake --preset fuzz >/dev/null
build=$root/build-fuzz
targets=()
for source in fuzz/targets/*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("$name")
done
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in "${targets[@]}"; do
  work="$build/fuzz-ci/$t"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== $t: corpus of $(ls "$root/fuzz/corpus/$t" | wc -l) inputs"
  flags=(-artifact_prefix="$work/artifacts/")
  [ -f "$root/fuzz/dict/$t.dict" ] && flags+=(-dict="$root/fuzz/dict/$t.dict")
  if ! "$build/fuzz/fuzz_$t" -runs=0 "${flags[@]}" "$root/fuzz/corpus/$t" >"$work/replay.log" 2>&1; then
    tail -n 30 "$work/replay.log"
    failed+=("$t")
    continue
  fi
  if [ "$seconds" -gt 0 ]; then
    if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" "${flags[@]}" "$work/corpus" "$root/fuzz/corpus/$t" \
        >"$work/fuzz.log" 2>&1; then
      tail -n 30 "$work/fuzz.log"
      failed+=("$t")
    fi
    grep -E '^#[0-9]+ +DONE' "$work/fuzz.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
echo "all fuzz targets passed"
