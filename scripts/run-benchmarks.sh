#!/usr/bin/env bash
# Runs every benchmark executable (bench_*) built under <build-dir>/bench.
#
# With --before <commit> <bench>: one Google Benchmark executable beside the
# same built from an earlier commit, interleaved in one run (this, earlier,
# this, earlier, ... --rounds times, 4 by default), so both sides see the same
# load. The earlier side is <commit>'s code measured by this checkout's bench/
# folder, built in <build-dir>/before/build as this one is. Each benchmark's figure
# (its median_ms counter, else its time) is printed as a range over the rounds
# on each side, with the range of the rounds' ratios.
set -euo pipefail

usage() {
  echo "usage: $0 <build-dir> [benchmark arguments...]" >&2
  echo "       $0 <build-dir> --before <commit> [--rounds N] <bench> [benchmark arguments...]" >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
build_dir=$1
shift

run_all() {
  mapfile -t benches < <(find "$build_dir/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort)
  if [[ ${#benches[@]} -eq 0 ]]; then
    echo "no benchmarks found under $build_dir/bench" >&2
    exit 1
  fi
  local status=0
  for bench in "${benches[@]}"; do
    echo "== $(basename "$bench")"
    "$bench" "$@" || status=1
  done
  exit $status
}

# <commit>'s sources with this checkout's bench/ folder, configured and built
# like <build-dir>; prints the earlier build's directory.
build_before() {
  local commit=$1 bench=$2
  local repo src out
  repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
  src=$(realpath -m "$build_dir/before")
  # Built in <src>/build, as a checkout is, so the compiler cache serves every
  # file the commits share.
  out="$src/build"
  local id
  id=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
  # Kept between runs, so a second run rebuilds only what changed.
  if [[ $(cat "$src/.before-commit" 2>/dev/null) != "$id" ]]; then
    rm -rf "$src"
    mkdir -p "$src"
    git -C "$repo" archive "$id" | tar -x -C "$src"
    echo "$id" >"$src/.before-commit"
  fi
  if ! diff -rq "$repo/bench" "$src/bench" >/dev/null 2>&1; then
    rm -rf "$src/bench"
    cp -r "$repo/bench" "$src/bench"
  fi
  local build_type werror
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  werror=$(sed -n 's/^VORN_WERROR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" \
    -DVORN_WERROR="${werror:-OFF}" >&2
  cmake --build "$out" -j "${JOBS:-3}" --target "$bench" >&2
  echo "$out"
}

# The figure of each benchmark in a CSV file of Google Benchmark: name and ms.
figures_of() {
  awk -F, '
    function unq(s) { gsub(/"/, "", s); return s }
    /^name,/ { for (i = 1; i <= NF; i++) col[unq($i)] = i; next }
    col["name"] && NF > 4 {
      unit = unq($col["time_unit"]); scale = unit == "ns" ? 1e-6 : unit == "us" ? 1e-3 : unit == "s" ? 1e3 : 1
      ms = ("median_ms" in col && $col["median_ms"] != "") ? $col["median_ms"] : $col["real_time"] * scale
      print unq($col["name"]), ms
    }' "$1"
}

run_before() {
  local commit="" rounds=4
  while [[ $# -gt 0 ]]; do
    case $1 in
      --before) commit=$2; shift 2 ;;
      --rounds) rounds=$2; shift 2 ;;
      *) break ;;
    esac
  done
  [[ -n $commit && $# -ge 1 ]] || usage
  local bench=$1
  shift
  local now before_dir
  now=$(find "$build_dir/bench" -type f -name "$bench" -perm -u+x | head -n 1)
  [[ -n $now ]] || { echo "no $bench under $build_dir/bench" >&2; exit 1; }
  before_dir=$(build_before "$commit" "$bench")
  local before
  before=$(find "$before_dir/bench" -type f -name "$bench" -perm -u+x | head -n 1)
  [[ -n $before ]] || { echo "no $bench built for $commit" >&2; exit 1; }
  local results
  results=$(mktemp -d)
  trap "rm -rf '$results'" EXIT
  : >"$results/all"
  for ((r = 1; r <= rounds; r++)); do
    for side in this before; do
      local exe=$now
      [[ $side == before ]] && exe=$before
      echo "== round $r, $side: $exe"
      "$exe" "$@" --benchmark_out="$results/$side.$r.csv" --benchmark_out_format=csv
      figures_of "$results/$side.$r.csv" | sed "s/^/$side $r /" >>"$results/all"
    done
  done
  echo
  echo "$bench: this checkout beside $commit, $rounds rounds interleaved (ms, min-max over rounds)"
  awk '
    { ms[$3, $1, $2] = $4; if (!($3 in seen)) { seen[$3] = 1; order[++n] = $3 } if ($2 > rounds) rounds = $2 }
    function range(name, side,   r, lo, hi, v) {
      lo = ""; for (r = 1; r <= rounds; r++) { if (!((name, side, r) in ms)) continue; v = ms[name, side, r]
        if (lo == "" || v < lo) lo = v; if (hi == "" || v > hi) hi = v }
      return lo == "" ? "-" : sprintf("%.3f-%.3f", lo, hi)
    }
    END {
      for (i = 1; i <= n; i++) {
        name = order[i]; lo = ""; hi = ""
        for (r = 1; r <= rounds; r++) {
          if (!((name, "this", r) in ms) || !((name, "before", r) in ms) || ms[name, "this", r] == 0) continue
          q = ms[name, "before", r] / ms[name, "this", r]
          if (lo == "" || q < lo) lo = q; if (hi == "" || q > hi) hi = q
        }
        printf "| %-45s | this %-15s | before %-15s | before/this %s\n", name, range(name, "this"),
          range(name, "before"), lo == "" ? "-" : sprintf("%.2f-%.2fx", lo, hi)
      }
    }' "$results/all"
}

if [[ ${1:-} == --before ]]; then
  run_before "$@"
else
  run_all "$@"
fi
