#!/usr/bin/env bash
# Whole-process rows of files replaced through tabrix, which syncs the new contents before they
# take the file's place and the folder after, beside the shell and sed, which sync nothing, on
# the same files, alternating after their outputs were checked equal; peak memory of each side.
#   SetContentsOfFile: a UTF-8 text read from a file (VnFile_GetContents) and written over another
#     file; beside `cat` writing the same bytes over a file with the shell's `>`.
#   Substitute: every "needle" of a file turned into "thread" in place; beside `sed -i`, which
#     also writes a new file and renames it over the old one.
# With a second build folder, the SetContentsOfFile row also runs beside that build's tabrix
# replacing the same file (a replacement's speed before and after a change).
# Usage: bench/fileplugin/replacement_rows.sh BUILD_DIR [RUNS] [SIZES] [BEFORE_BUILD_DIR]
#   (RUNS: pairs a row runs, default 7; SIZES: megabytes, default "1 100")
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-7}
sizes=${3:-1 100}
before=${4:+$(cd "$4" && pwd)}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work replacement

# SIZE megabytes of lines, each with one "needle", ended by LF.
make_text() { # megabytes file
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
line = b"a line of the file with one needle in the middle of its words 0123456789\n"
open(sys.argv[2], "wb").write(line * (int(sys.argv[1]) * 1_000_000 // len(line)))
PY
}

row_header
for size in $sizes; do
  source_file="$work/source-$size.txt"
  make_text "$size" "$source_file"
  ours_file="$work/ours.txt" peer_file="$work/peer.txt"
  cp "$source_file" "$ours_file"
  cp "$source_file" "$peer_file"

  set_contents_by() { # tabrix-build file
    tabrix_of "$1" \
      "VnFile_SetContentsOfFile(\"-Encoding=UTF-8\"; \"$(hfs "$2")\"; VnFile_GetContents(\"-Encoding=UTF-8\"; \"$(hfs "$source_file")\"))"
  }
  set_contents="$(set_contents_by "$build" "$ours_file")"
  eval "$set_contents" > /dev/null
  cat "$source_file" > "$peer_file"
  cmp -s "$ours_file" "$peer_file" || { echo "outputs differ: SetContentsOfFile $size MB" >&2; exit 1; }
  row "SetContentsOfFile vs cat >" "$size MB" "$set_contents" "cat $source_file > $peer_file"
  if [ -n "$before" ]; then
    row "SetContentsOfFile vs before" "$size MB" "$set_contents" \
      "$(set_contents_by "$before" "$peer_file")"
  fi

  substitute="$(ours "VnFile_Substitute(\"\"; \"$(hfs "$ours_file")\"; \"\"; \"needle\"; \"thread\")")"
  fresh="cp $source_file $ours_file; cp $source_file $peer_file"
  eval "$fresh"
  eval "$substitute" > /dev/null
  sed -i 's/needle/thread/g' "$peer_file"
  cmp -s "$ours_file" "$peer_file" || { echo "outputs differ: Substitute $size MB" >&2; exit 1; }
  row "Substitute vs sed -i" "$size MB" "$substitute" "sed -i s/needle/thread/g $peer_file" \
    "$fresh"
  rm -f "$source_file" "$ours_file" "$peer_file"
done
