#!/usr/bin/env bash
# Runs one libFuzzer binary for a while and merges what it found into the
# checked-in corpus, keeping only inputs that add coverage.
# Usage: fuzz/run_fuzzer.sh <build-dir> <target> <seconds> [extra libFuzzer flags]
# The build dir is one configured with -DBRACKWIN_FUZZ=ON -DBRACKWIN_SANITIZE=ON
# (clang). Work files, the log and any crash go to <build-dir>/fuzz-work/<target>/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=$(cd "$1" && pwd) target=$2 seconds=$3
shift 3
binary="$build/fuzz/fuzz_$target"
work="$build/fuzz-work/$target"
corpus="$here/corpus/$target"
mkdir -p "$work/corpus" "$work/artifacts" "$corpus"
dict=()
[ -f "$here/dict/$target.dict" ] && dict=(-dict="$here/dict/$target.dict")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
set +e
"$binary" "$work/corpus" "$corpus" "${dict[@]}" -max_total_time="$seconds" \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" >"$work/log" 2>&1
status=$?
set -e
# Keep the smallest set of inputs that covers what the old corpus and the
# new finds cover together.
fresh="$work/merged"
rm -rf "$fresh" && mkdir -p "$fresh"
"$binary" -merge=1 "$fresh" "$corpus" "$work/corpus" "$@" >"$work/merge.log" 2>&1
rm -rf "$corpus" && mv "$fresh" "$corpus"
grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)' "$work/log" || true
echo "fuzzer exit $status; corpus now $(ls "$corpus" | wc -l) files; artifacts: $(ls "$work/artifacts" | wc -l)"
exit $status
