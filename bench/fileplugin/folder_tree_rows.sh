#!/usr/bin/env bash
# Whole-process rows of the file plug-in's tree functions: each run through tabrix beside the tool
# a user would otherwise run on the same tree (find, du, cp, rm), alternating in one hyperfine run,
# after their outputs were checked equal; peak memory of each side from /usr/bin/time -v.
# Usage: bench/fileplugin/folder_tree_rows.sh BUILD_DIR [SIZES] [ROWS]
#   SIZES default "1000 10000 100000"; ROWS, the rows to run, default all: "ListFolder Search
#   GetFolderSize CopyFolder CarbonCopy DeleteFolder".
set -euo pipefail
build=$(cd "$1" && pwd)
sizes=${2:-1000 10000 100000}
rows=" ${3:-ListFolder Search GetFolderSize CopyFolder CarbonCopy DeleteFolder} "
work=$(mktemp -d "${TMPDIR:-/tmp}/tbx-tree-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TBX_ROOT_VOLUME_NAME="Macintosh HD" HOME="$work/home" TMPDIR="$work/tmp" LC_ALL=C.UTF-8
mkdir -p "$HOME" "$TMPDIR"

hfs() { printf 'Macintosh HD%s' "$(printf '%s' "$1" | tr '/' ':')"; }
ours() { printf '%q --plugins %q eval %q' "$build/bin/tabrix" "$build/plugins" "$1"; }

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

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

row() { # name size ours-command peer-command [prepare]
  local name=$1 size=$2 mine=$3 peer=$4 prepare=${5:-true} key=${1%% *}
  [[ "$name" == *UseCarbonCopy ]] && key=CarbonCopy
  [[ "$rows" == *" $key "* ]] || return 0
  eval "$prepare"; local our_peak; our_peak=$(eval "peak $mine")
  eval "$prepare"; local peer_peak; peer_peak=$(eval "peak $peer")
  hyperfine -N --style none --runs "$runs" --prepare "$prepare" --export-json "$work/row.json" \
    -n ours "$mine" -n peer "$peer" >/dev/null 2>&1 || hyperfine --style none --runs "$runs" \
    --prepare "$prepare" --export-json "$work/row.json" -n ours "$mine" -n peer "$peer" >/dev/null
  python3 - "$work/row.json" "$name" "$size" "$our_peak" "$peer_peak" <<'PY'
import json, sys
rows = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
name, size, ours_kb, peer_kb = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
print(f"{name:<28} {size:>7}  {rows['ours']*1000:9.1f} ms {rows['peer']*1000:9.1f} ms "
      f"{rows['ours']/rows['peer']:6.2f}x  {int(ours_kb)//1024:5d} MiB {int(peer_kb)//1024:5d} MiB")
PY
}

check_equal() { # what ours peer
  if [ "$2" != "$3" ]; then echo "outputs differ: $1" >&2; exit 1; fi
}

printf '%-28s %7s  %12s %12s %7s  %9s %9s\n' row entries ours peer ratio "our peak" "peer peak"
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
