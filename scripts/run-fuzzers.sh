#!/usr/bin/env bash
# Runs libFuzzer targets (fuzz_*) built under <build-dir>/fuzz for <seconds> each
# or FUZZ_RUNS executions, whichever comes first; all targets, or those named.
# Each target starts from its own seeds and crash inputs
# (fuzz/<component>/corpus/<target>, fuzz/<component>/crashes/<target>) and
# grows a working corpus under <build-dir>/fuzz-corpus/<target>; findings go to
# <build-dir>/fuzz-artifacts/<target>/, logs to <build-dir>/fuzz-logs/. A UBSan
# report, a leak, a time-out or a failed property counts as a crash. Ends with
# one line per target: seconds, executions, crashes.
#
#   FUZZ_RUNS  executions per target (default 10000000)
#   FUZZ_JOBS  targets run at the same time (default 1)
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 <build-dir> <seconds> [target...]" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
runs=${FUZZ_RUNS:-10000000}
jobs=${FUZZ_JOBS:-1}

mapfile -t fuzzers < <(find "$build_dir/fuzz" -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
if [[ $# -gt 0 ]]; then
  wanted=" $* "
  selected=()
  for f in "${fuzzers[@]}"; do
    [[ $wanted == *" $(basename "$f") "* ]] && selected+=("$f")
  done
  fuzzers=("${selected[@]}")
fi
if [[ ${#fuzzers[@]} -eq 0 ]]; then
  echo "no fuzz targets found under $build_dir/fuzz" >&2
  exit 1
fi

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
mkdir -p "$build_dir/fuzz-logs"

run_one() {
  local fuzzer=$1 name component corpus artifacts log dirs=() started
  name=$(basename "$fuzzer")
  component=$(basename "$(dirname "$fuzzer")")
  corpus="$build_dir/fuzz-corpus/$name"
  artifacts="$build_dir/fuzz-artifacts/$name/"
  log="$build_dir/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$artifacts"
  for d in "$source_dir/fuzz/$component/corpus/$name" "$source_dir/fuzz/$component/crashes/$name"; do
    [[ -d $d ]] && dirs+=("$d")
  done
  started=$(date +%s)
  touch "$artifacts/.started"  # findings of earlier runs do not count
  "$fuzzer" -max_total_time="$seconds" -runs="$runs" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "${dirs[@]}" >"$log" 2>&1 || true
  local elapsed=$(( $(date +%s) - started ))
  local execs crashes
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  crashes=$(find "$artifacts" -type f -newer "$artifacts/.started" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if grep -q -E '^(==[0-9]+==ERROR|.*runtime error:|fuzz property failed)' "$log" && [[ $crashes -eq 0 ]]; then
    crashes=1  # a report without an artifact (during start-up, on a seed)
  fi
  printf '%-24s %6ss %12s executions %3s crashes\n' "$name" "$elapsed" "${execs:-?}" "$crashes" \
    | tee "$build_dir/fuzz-logs/$name.summary"
}

running=0
for fuzzer in "${fuzzers[@]}"; do
  echo "== $(basename "$fuzzer"): up to ${seconds}s or $runs executions"
  run_one "$fuzzer" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

echo
echo "== summary"
status=0
for fuzzer in "${fuzzers[@]}"; do
  summary="$build_dir/fuzz-logs/$(basename "$fuzzer").summary"
  cat "$summary"
  if ! grep -q ' 0 crashes$' "$summary"; then status=1; fi
done
[[ $status -eq 0 ]] || echo "crashes found: see $build_dir/fuzz-artifacts and $build_dir/fuzz-logs" >&2
exit $status
