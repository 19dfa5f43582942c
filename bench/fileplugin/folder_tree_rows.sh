#!/usr/bin/env bash
# Whole-process rows of the file plug-in's tree functions: each run through tabrix beside the tool
# a user would otherwise run on the same tree (find, du, cp, rm), alternating in pairs after a
# warm-up, after their outputs were checked equal; peak memory of each side from /usr/bin/time -v.
# The listing has a second peer, finder_info_walk: a plain C walk that reads the same Finder
# information attribute per entry as the listing does (find reads none), the floor of a listing.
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

# The listing, search and size of tabrix, and the output of a command, as lines.
tabrix_lines() { "$build/bin/tabrix" --plugins "$build/plugins" eval "$1" | tr '\r' '\n' | sed '/^$/d'; }

# Copies with ours or the peer are checked against the tree they copied, and a deletion by the
# tree being gone, before either is timed.
check_copy() { # what command
  rm -rf "$work/copy"
  eval "$2" > /dev/null
  diff -r "$tree" "$work/copy" > /dev/null || { echo "copy differs from its tree: $1" >&2; exit 1; }
  rm -rf "$work/copy"
}
check_deletion() { # what command
  rm -rf "$work/doomed"
  cp -a "$tree" "$work/doomed"
  eval "$2" > /dev/null
  [ ! -e "$work/doomed" ] || { echo "tree left behind: $1" >&2; exit 1; }
}

row_header
for size in $sizes; do
  tree="$work/tree-$size"
  make_tree "$tree" "$size"
  runs=$(( size >= 100000 ? 3 : 10 ))
  list="VnFile_ListFolder(\"files folders -recursive\"; \"$(hfs "$tree")\")"
  if wanted ListFolder; then
    listed=$(tabrix_lines "$list" | sort)
    check_equal "list vs find" "$listed" "$(find "$tree" -mindepth 1 -printf '%P\n' | sort)"
    check_equal "list vs walk" "$listed" "$("$build/bench/finder_info_walk" "$tree" | sort)"
  fi
  row "ListFolder vs find" "$size" "$(ours "$list")" "find $tree -mindepth 1"
  row "ListFolder vs xattr walk" "$size" "$(ours "$list")" "$build/bench/finder_info_walk $tree"
  search="VnFile_Search(\"-Files\"; \"$(hfs "$tree")\"; \"report\")"
  # The hits as HFS paths, each found by both.
  if wanted Search; then
    check_equal search "$(tabrix_lines "$search" | sort)" \
      "$(find "$tree" -mindepth 1 -type f -iname '*report*' | tr '/' ':' | sed 's/^/Macintosh HD/' | sort)"
  fi
  row Search "$size" "$(ours "$search")" "find $tree -mindepth 1 -type f -iname '*report*'"
  size_call="VnFile_GetFolderSize(\"\"; \"$(hfs "$tree")\")"
  # du counts the folders' own blocks as well, so ours is checked against the files' sizes.
  if wanted GetFolderSize; then
    check_equal size "$(tabrix_lines "$size_call")" \
      "$(find "$tree" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')"
  fi
  row GetFolderSize "$size" "$(ours "$size_call")" "du -sb $tree"
  copy="VnFile_CopyFolder(\"\"; \"$(hfs "$tree")\"; \"$(hfs "$work/copy")\")"
  if wanted CopyFolder; then
    check_copy CopyFolder "$(ours "$copy")"
    check_copy "cp -a" "cp -a $tree $work/copy"
  fi
  row CopyFolder "$size" "$(ours "$copy")" "cp -a $tree $work/copy" "rm -rf $work/copy"
  carbon="VnFile_CopyFolder(\"-UseCarbonCopy\"; \"$(hfs "$tree")\"; \"$(hfs "$work/copy")\")"
  if wanted "CopyFolder -UseCarbonCopy"; then
    check_copy "CopyFolder -UseCarbonCopy" "$(ours "$carbon")"
    check_copy "cp -a" "cp -a $tree $work/copy"
  fi
  row "CopyFolder -UseCarbonCopy" "$size" "$(ours "$carbon")" "cp -a $tree $work/copy" "rm -rf $work/copy"
  delete="VnFile_DeleteFolder(\"-deleteAllSubFoldersAndAllContents noWarning\"; \"$(hfs "$work/doomed")\")"
  if wanted DeleteFolder; then
    check_deletion DeleteFolder "$(ours "$delete")"
    check_deletion "rm -rf" "rm -rf $work/doomed"
  fi
  row DeleteFolder "$size" "$(ours "$delete")" "rm -rf $work/doomed" "rm -rf $work/doomed; cp -a $tree $work/doomed"
  rm -rf "$tree" "$work/copy" "$work/doomed"
done
