#!/usr/bin/env bash
# Whole-process rows of appends: a text file read and appended to another through tabrix beside
# `cat SOURCE >> TARGET` doing the same work on the same files, ours and the peer alternating
# after their outputs were checked equal; peak memory of each side. The target is emptied before
# every run.
#   AppendToFile: VnFile_AppendToFile of VnFile_GetContents of the source, in UTF-8.
#   File_Write Append: the e-mail plug-in's Mailvane_File_Write Append (UTF-8, line endings left
#     as they are) of Mailvane_File_Read of the source.
# With a second build folder, the file plug-in's row also runs beside that build's tabrix doing
# the same append (an append's speed before and after a change).
# Usage: bench/fileplugin/append_rows.sh BUILD_DIR [RUNS] [SIZES] [BEFORE_BUILD_DIR]
#   (RUNS: pairs a row runs, default 5; SIZES: megabytes, default "100")
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
sizes=${3:-100}
before=${4:+$(cd "$4" && pwd)}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work append

target="$work/target.txt"
empty_target=": > $(printf '%q' "$target")"

append_to_file() { # tabrix-build source
  tabrix_of "$1" \
    "VnFile_AppendToFile(\"-Encoding=UTF-8\"; \"$(hfs "$target")\"; VnFile_GetContents(\"-Encoding=UTF-8\"; \"$(hfs "$2")\"))"
}
mail_append() { # source
  ours "Mailvane_File_Write(Mailvane_File_Read(\"$1\"); \"$target\"; \"Append\"; \"UTF-8\"; \"None\")"
}
appended_equals_source() { # what source
  cmp -s "$target" "$2" || { echo "outputs differ: $1" >&2; exit 1; }
}

row_header
for size in $sizes; do
  source_file="$work/source-$size.txt"
  /usr/bin/python3 - "$size" "$source_file" <<'PY'
import sys
line = b"an appended line of a report, 0123456789 abcdefghijklmnopqrstuvwxyz\n"
open(sys.argv[2], "wb").write(line * (int(sys.argv[1]) * 1_000_000 // len(line)))
PY
  bytes="$size MB"
  peer="cat $(printf '%q' "$source_file") >> $(printf '%q' "$target")"

  eval "$empty_target"; eval "$(append_to_file "$build" "$source_file")" > /dev/null
  appended_equals_source "AppendToFile $size MB" "$source_file"
  eval "$empty_target"; eval "$peer"
  appended_equals_source "cat >> $size MB" "$source_file"
  row "AppendToFile vs cat >>" "$bytes" "$(append_to_file "$build" "$source_file")" "$peer" \
    "$empty_target"

  if [ -n "$before" ]; then
    row "AppendToFile vs before" "$bytes" "$(append_to_file "$build" "$source_file")" \
      "$(append_to_file "$before" "$source_file")" "$empty_target"
  fi

  eval "$empty_target"; eval "$(mail_append "$source_file")" > /dev/null
  appended_equals_source "File_Write Append $size MB" "$source_file"
  row "File_Write Append vs cat >>" "$bytes" "$(mail_append "$source_file")" "$peer" \
    "$empty_target"
  rm -f "$source_file"
done
