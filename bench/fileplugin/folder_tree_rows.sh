#!/usr/bin/env bash
# Whole-process rows of the file plug-in's tree functions: each run through tabrix beside the tool
# a user would otherwise run on the same tree (find, du, cp, rm), alternating in pairs after a warm-up,
# after their outputs were checked equal; peak memory of each side from /usr/bin/time -v.
# Usage: bench/fileplugin/folder_tree_rows.sh BUILD_DIR [SIZES] [ROWS]
#   SIZES default "1000 10000 100000"; ROWS, the rows to run, default all: "ListFolder Search
#   GetFolderSize CopyFolder CarbonCopy DeleteFolder".
set -euo pipefail
build=$(cd "$1" && pwd)
sizes=${2:-1000 10000 100000}
rows=" ${3:-ListFolder Search GetFolderSize CopyFolder CarbonCopy DeleteFolder} "
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work tree
wanted() { # a row's key is its first word, -UseCarbonCopy's CarbonCopy
  local key=${1%% *}
  [[ "$1" == *UseCarbonCopy ]] && key=CarbonCopy
  [[ "$rows" == *" $key "* ]]
}

# A tree of about `size` entries: folders of 100 small files, two levels deep; one file in a
# hundred is named after a report.
make_tree() {
  local top=$1 size=$2 folders=$(( $2 / 101 )) folder file
  for ((folder = 0; folder < folders; folder++)); do
    local dir="$top/group $((folder % 10))/folder $folder"
    mkdir -p "$dir"
    for ((file = 0; file < 100; file++)); do
      if ((file == 0)); then echo "r$folder" > "$dir/Report $folder.txt"; else echo "$file" > "$dir/f$file.txt"; fi
    done
  done
}

row_header
for size in $sizes; do
  tree="$work/tree-$size"
  make_tree "$tree" "$size"
  runs=$(( size >= 100000 ? 3 : 10 ))
  list="VnFile_ListFolder(\"files folders -recursive\"; \"$(hfs "$tree")\")"
  check_equal list "$("$build/bin/tabrix" --plugins "$build/plugins" eval "$list" | tr '\r' '\n' | sed '/^$/d' | sort)" \
    "$(find "$tree" -mindepth 1 -printf '%P\n' | sort)"
  row ListFolder "$size" "$(ours "$list")" "find $tree -mindepth 1"
  search="VnFile_Search(\"-Files\"; \"$(hfs "$tree")\"; \"report\")"
  check_equal search "$("$build/bin/tabrix" --plugins "$build/plugins" eval "$search" | tr '\r' '\n' | sed '/^$/d' | wc -l)" \
    "$(find "$tree" -mindepth 1 -type f -iname '*report*' | wc -l)"
  row Search "$size" "$(ours "$search")" "find $tree -mindepth 1 -iname *report*"
  size_call="VnFile_GetFolderSize(\"\"; \"$(hfs "$tree")\")"
  check_equal size "$("$build/bin/tabrix" --plugins "$build/plugins" eval "$size_call")" \
    "$(find "$tree" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')"
  row GetFolderSize "$size" "$(ours "$size_call")" "du -sb $tree"
  copy="VnFile_CopyFolder(\"\"; \"$(hfs "$tree")\"; \"$(hfs "$work/copy")\")"
  row CopyFolder "$size" "$(ours "$copy")" "cp -a $tree $work/copy" "rm -rf $work/copy"
  carbon="VnFile_CopyFolder(\"-UseCarbonCopy\"; \"$(hfs "$tree")\"; \"$(hfs "$work/copy")\")"
  row "CopyFolder -UseCarbonCopy" "$size" "$(ours "$carbon")" "cp -a $tree $work/copy" "rm -rf $work/copy"
  delete="VnFile_DeleteFolder(\"-deleteAllSubFoldersAndAllContents noWarning\"; \"$(hfs "$work/doomed")\")"
  row DeleteFolder "$size" "$(ours "$delete")" "rm -rf $work/doomed" "rm -rf $work/doomed; cp -a $tree $work/doomed"
  rm -rf "$tree" "$work/copy" "$work/doomed"
done
