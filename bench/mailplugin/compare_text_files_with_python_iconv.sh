#!/bin/bash
# Times Python reading a 100 MB file's lines and joining them with CR, and iconv converting the
# same text to Windows-1252, then runs the plug-in's text-file benchmark on the same text, so that
# the figures can be read side by side.
# Usage: compare_text_files_with_python_iconv.sh BENCHMARK_EXECUTABLE
set -euo pipefail
benchmark=${1:?"usage: $0 BENCHMARK_EXECUTABLE"}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# The benchmark's sample text.
/usr/bin/python3 - "$folder/lines.txt" <<'PYTHON'
import sys
parts, size, index = [], 0, 0
while size < 100 * 1024 * 1024:
    line = chr(ord('a') + index % 26) * (index % 121)
    if index % 7 == 0:
        line += "café €"
    data = (line + "\n").encode()
    parts.append(data)
    size += len(data)
    index += 1
open(sys.argv[1], "wb").write(b"".join(parts))
PYTHON

best_of_three() {
  local best=
  for _ in 1 2 3; do
    local start end elapsed
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    elapsed=$(((end - start) / 1000000))
    if [[ -z $best || $elapsed -lt $best ]]; then best=$elapsed; fi
  done
  echo "$best"
}

echo "python3 reading the lines, joined by CR: $(best_of_three /usr/bin/python3 -c '
import sys
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    "\r".join(line.rstrip("\r\n") for line in f)
' "$folder/lines.txt") ms"
echo "iconv UTF-8 to WINDOWS-1252: $(best_of_three iconv -f UTF-8 -t WINDOWS-1252 \
  -o "$folder/out.txt" "$folder/lines.txt") ms"
"$benchmark" --benchmark_min_time=2
