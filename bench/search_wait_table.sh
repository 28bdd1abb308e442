#!/usr/bin/env bash
# The README's table of the short search wait: bus seconds of the search and every first reading
# of each layout in the default mode, in fast mode and in fast mode with --search-wait 20, from
# BM_SearchWaitLayout in virtual time.
#
#   bench/search_wait_table.sh [BENCH]     (default build/tm_bench)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/tm_bench}
"$bench" --benchmark_filter='^BM_SearchWaitLayout' --benchmark_format=csv 2>/dev/null | awk -F, '
  NR == 1 {
    for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); column[$i] = i }
    print "| layout                        | devices | default | fast   | fast, `--search-wait 20` | wait / fast |"
    print "|-------------------------------|--------:|--------:|-------:|-------------------------:|------------:|"
    next
  }
  {
    gsub(/"/, "", $1)
    every = $1; sub(/.*every:/, "", every); sub(/\/.*/, "", every)
    if (every == 0) layout = "the demo bus"
    else if (every == 1) layout = "a controller at every address"
    else layout = "a controller every " every (every == 2 ? "nd" : every == 3 ? "rd" : "th")
    d = $column["default_s"]; f = $column["fast_s"]; w = $column["wait20_s"]
    printf "| %-29s | %7d | %7.1f | %6.1f | %24.1f | %11.2f |\n", layout, $column["devices"], d, f, w, w / f
  }'
