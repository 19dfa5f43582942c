#!/bin/bash
# Times iconv and Python converting 100 MB of mixed UTF-8 to UTF-16 and back, and Python joining
# and splitting a 100,000-item list, then runs the plug-in's own benchmarks of the same work, so
# that the figures can be read side by side.
# Usage: compare_utf16_lists_with_iconv_python.sh BENCHMARK_EXECUTABLE
set -euo pipefail
benchmark=${1:?"usage: $0 BENCHMARK_EXECUTABLE"}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# The same word mix as the benchmark's sample: one- to four-byte characters.
/usr/bin/python3 - "$folder/utf8" <<'PYTHON'
import random, sys
words = ["Hello", "message", "attachment", "the", "café", "naïve", "über", "αβγ", "日本語",
         "你好", "😀", "📧", "Subject:", "2024-03-05", "and"]
random.seed(2024)
parts, size = [], 0
while size < 100_000_000:
    word = random.choice(words) + ("\n" if random.randrange(12) == 0 else " ")
    parts.append(word)
    size += len(word.encode())
open(sys.argv[1], "wb").write("".join(parts).encode())
PYTHON
iconv -f UTF-8 -t UTF-16LE <"$folder/utf8" >"$folder/utf16"

best_of_three() {
  local input=$1
  shift
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" <"$input" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | head -1 |
    awk -v tool="$*" '{ printf "%-34s %6d ms  %6.0f MB/s of UTF-8\n", tool, $1, 100000 / $1 }'
}

echo "Peers on 100 MB of mixed UTF-8 (best of three, from the page cache):"
cat "$folder/utf8" "$folder/utf16" >/dev/null
best_of_three "$folder/utf8" iconv -f UTF-8 -t UTF-16LE
best_of_three "$folder/utf16" iconv -f UTF-16LE -t UTF-8
/usr/bin/python3 - "$folder/utf8" <<'PYTHON'
import sys, time
data = open(sys.argv[1], "rb").read()
def best(work):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    return min(times) * 1000, result
ms, utf16 = best(lambda: data.decode("utf-8").encode("utf-16-le"))
print(f"{'python3 utf-8 -> utf-16-le':34} {ms:6.0f} ms  {100000 / ms:6.0f} MB/s of UTF-8")
ms, _ = best(lambda: utf16.decode("utf-16-le").encode("utf-8"))
print(f"{'python3 utf-16-le -> utf-8':34} {ms:6.0f} ms  {100000 / ms:6.0f} MB/s of UTF-8")
items = data[:8_000_000].decode("utf-8").split("\n")[:100_000]
ms, joined = best(lambda: "\r\n".join(items))
print(f"{'python3 join 100,000 items (CRLF)':34} {ms:6.1f} ms")
ms, _ = best(lambda: joined.splitlines())
print(f"{'python3 splitlines 100,000 items':34} {ms:6.1f} ms")
commas = ",".join(items)
ms, _ = best(lambda: [item.strip() for item in commas.split(",")])
print(f"{'python3 split at comma + strip':34} {ms:6.1f} ms")
PYTHON
echo
"$benchmark" --benchmark_filter='UTF|Join|Split'
