#!/bin/bash
# Times coreutils' "base64 -w 72" and md5sum on 100 MB of random data, then runs the plug-in's
# base64 and MD5 benchmarks over 100 MB, so that the figures can be read side by side.
# Usage: compare_base64_md5_with_coreutils.sh BENCHMARK_EXECUTABLE
set -euo pipefail
benchmark=${1:?"usage: $0 BENCHMARK_EXECUTABLE"}
data=$(mktemp)
trap 'rm -f "$data"' EXIT
head -c 100000000 /dev/urandom >"$data"
cat "$data" >/dev/null

best_of_three() {
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" <"$data" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | head -1 |
    awk -v tool="$*" '{ printf "%-16s %6d ms  %6.0f MB/s\n", tool, $1, 100000 / $1 }'
}

echo "Peers on 100 MB (best of three, from the page cache):"
best_of_three base64 -w 72
best_of_three md5sum
echo
"$benchmark" --benchmark_filter='Base64|MD5'
