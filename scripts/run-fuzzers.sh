#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz_*) built under <build-dir>/fuzz for
# <seconds> each. Corpora live in <build-dir>/fuzz-corpus/<target>, seeded from
# fuzz/<component>/corpus/ when present; crashes are written next to them.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 <build-dir> <seconds>" >&2
  exit 2
fi
build_dir=$1
seconds=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t fuzzers < <(find "$build_dir/fuzz" -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
if [[ ${#fuzzers[@]} -eq 0 ]]; then
  echo "no fuzz targets found under $build_dir/fuzz" >&2
  exit 1
fi

status=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  component=$(basename "$(dirname "$fuzzer")")
  corpus="$build_dir/fuzz-corpus/$name"
  artifacts="$build_dir/fuzz-artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  if [[ -d "$source_dir/fuzz/$component/corpus" ]]; then
    seeds=("$source_dir/fuzz/$component/corpus")
  fi
  echo "== $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$corpus" "${seeds[@]}"; then
    echo "!! $name failed; see $artifacts" >&2
    status=1
  fi
done
exit $status
