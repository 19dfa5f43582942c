#!/usr/bin/env bash
# Whole-process rows of the file plug-in's zip archives: VnFile_CreateZip and VnFile_UnZip through
# tabrix beside zip and unzip run by hand on the same tree, alternating in pairs after a warm-up,
# after their outputs were checked equal (the archives list the same entries; the expanded trees
# are equal under diff -r); peak memory of each side from /usr/bin/time.
# Usage: bench/fileplugin/archive_rows.sh BUILD_DIR [FILES] [BIG_MIB]
#   FILES, the small files of the tree row, default 10000; BIG_MIB, the size of the one-file row,
#   default 1024.
set -euo pipefail
build=$(cd "$1" && pwd)
files=${2:-10000}
big_mib=${3:-1024}
# The functions' own limit of 20 seconds would end the big file's run on a loaded machine (and
# leave no archive): the rows give them a day, as a user archiving such a file would.
limit="-TimeoutSecs=86400"
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work archive

# Folders of 100 small files under one top folder, as a project folder a user archives.
make_tree() { # top files
  local top=$1 folders=$(( $2 / 100 )) folder file
  for ((folder = 0; folder < folders; folder++)); do
    mkdir -p "$top/folder $folder"
    for ((file = 0; file < 100; file++)); do
      printf 'line %d of file %d in folder %d\n' "$file" "$file" "$folder" > "$top/folder $folder/f$file.txt"
    done
  done
}

# One large file of numbered lines: deflate works on it at a speed near its usual one for text.
make_big_file() { # folder mib
  mkdir -p "$1"
  seq 1 400000000 | head -c "$(( $2 * 1024 * 1024 ))" > "$1/big.txt" || true # seq ends on the closed pipe
}

entries() { zipinfo -1 "$1" | sort; }

# Rows for the tree `name` under $work/src: creating its archive, then expanding it.
archive_rows() { # label name
  local label=$1 name=$2 ours_zip="$work/ours.zip" peer_zip="$work/peer.zip"
  local create="VnFile_CreateZip(\"$limit\"; \"$(hfs "$work/src/$name")\"; \"$(hfs "$ours_zip")\")"
  local zip_by_hand="cd $work/src && zip -q -r -X -y $peer_zip $name"
  eval "$(ours "$create")" >/dev/null
  eval "$zip_by_hand"
  check_equal "CreateZip $label" "$(entries "$ours_zip")" "$(entries "$peer_zip")"
  row CreateZip "$label" "$(ours "$create")" "$zip_by_hand" "rm -f $ours_zip $peer_zip"

  (cd "$work/src" && rm -f "$peer_zip" && zip -q -r -X -y "$peer_zip" "$name")
  local expand="VnFile_UnZip(\"$limit\"; \"$(hfs "$peer_zip")\"; \"$(hfs "$work/ours")\")"
  local unzip_by_hand="unzip -q $peer_zip -d $work/peer"
  local clean="rm -rf $work/ours $work/peer; mkdir $work/ours $work/peer"
  eval "$clean"
  eval "$(ours "$expand")" >/dev/null
  eval "$unzip_by_hand"
  diff -r "$work/ours" "$work/peer" >/dev/null || { echo "expanded trees differ: UnZip $label" >&2; exit 1; }
  row UnZip "$label" "$(ours "$expand")" "$unzip_by_hand" "$clean"
  rm -rf "$work/ours" "$work/peer" "$peer_zip" "$ours_zip"
}

row_header
make_tree "$work/src/tree" "$files"
runs=10
archive_rows "${files} files" tree
rm -rf "$work/src/tree"
make_big_file "$work/src/big" "$big_mib"
runs=3
archive_rows "${big_mib} MiB" big
