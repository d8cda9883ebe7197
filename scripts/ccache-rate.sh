#!/usr/bin/env bash
# Prints how many of one build's compilations the compiler cache served.
#   ccache-rate.sh start BUILD_DIR   before the build: keeps the cache's counters
#   ccache-rate.sh report BUILD_DIR  after it: the hit rate since `start`
# The counters are the cache's own, so builds of other worktrees running at the same time count too.
set -euo pipefail
command -v ccache >/dev/null 2>&1 || exit 0
mode=$1 dir=$2
counters() { ccache --print-stats | awk '$1 ~ /^(direct_cache_hit|preprocessed_cache_hit|cache_miss)$/ {v[$1]=$2}
  END {print v["direct_cache_hit"] + v["preprocessed_cache_hit"], v["cache_miss"] + 0}'; }
mkdir -p "$dir"
case $mode in
  start) counters > "$dir/.ccache-start" ;;
  report)
    [ -f "$dir/.ccache-start" ] || exit 0
    read -r hits0 misses0 < "$dir/.ccache-start"
    read -r hits1 misses1 < <(counters)
    hits=$((hits1 - hits0)) misses=$((misses1 - misses0)) total=$((hits + misses))
    if [ "$total" -gt 0 ]; then
      echo "ccache: $hits of $total compilations served from the cache ($((100 * hits / total))%)"
    else
      echo "ccache: nothing was compiled"
    fi ;;
  *) echo "usage: $0 start|report BUILD_DIR" >&2; exit 2 ;;
esac
