#!/usr/bin/env bash
# Runs every benchmark executable (bench_*) built under <build-dir>/bench.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 <build-dir> [benchmark arguments...]" >&2
  exit 2
fi
build_dir=$1
shift

mapfile -t benches < <(find "$build_dir/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort)
if [[ ${#benches[@]} -eq 0 ]]; then
  echo "no benchmarks found under $build_dir/bench" >&2
  exit 1
fi

status=0
for bench in "${benches[@]}"; do
  echo "== $(basename "$bench")"
  "$bench" "$@" || status=1
done
exit $status
