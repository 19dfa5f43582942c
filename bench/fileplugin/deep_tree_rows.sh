#!/usr/bin/env bash
# Whole-process rows of the file plug-in's walks of deep trees: chains of folders (ten-byte names,
# the deepest path of 3,000 levels about 33,000 bytes, far beyond PATH_MAX), each run through
# tabrix beside the tool a user would otherwise run on the same chain (find, rm -rf), alternating
# in pairs after a warm-up, after their outputs were checked equal; peak memory of each side from
# /usr/bin/time -v.
# Usage: bench/fileplugin/deep_tree_rows.sh BUILD_DIR [DEPTHS] [ROWS]
#   DEPTHS default "300 600 1500 3000"; ROWS, the rows to run, default all: "ListFolder
#   DeleteFolder". RUNS, the pairs each row runs, default 10.
set -euo pipefail
build=$(cd "$1" && pwd)
depths=${2:-300 600 1500 3000}
rows=" ${3:-ListFolder DeleteFolder} "
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work chain
wanted() { [[ "$rows" == *" ${1%% *} "* ]]; }
runs=${RUNS:-10}

# A chain of `depth` folders under `top`, made through descriptors (mkdir -p takes no path that
# long), with a file in every hundredth.
make_chain() { # top depth
  /usr/bin/python3 - "$1" "$2" <<'PY'
import os, sys
top, depth = sys.argv[1], int(sys.argv[2])
os.mkdir(top)
folder = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
for level in range(1, depth + 1):
    name = f"level-{level:04}"
    os.mkdir(name, dir_fd=folder)
    deeper = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
    os.close(folder)
    folder = deeper
    if level % 100 == 0:
        made = os.open("file.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder)
        os.write(made, b"deep\n")
        os.close(made)
os.close(folder)
PY
}

tabrix_lines() { "$build/bin/tabrix" --plugins "$build/plugins" eval "$1" | tr '\r' '\n' | sed '/^$/d'; }

# cp -a stops at PATH_MAX: the chain to delete is made anew for every run.
check_deletion() { # what command
  rm -rf "$work/doomed"
  make_chain "$work/doomed" "$depth"
  eval "$2" > /dev/null
  [ ! -e "$work/doomed" ] || { echo "chain left behind: $1" >&2; exit 1; }
}

row_header
for depth in $depths; do
  chain="$work/chain-$depth"
  make_chain "$chain" "$depth"
  list="VnFile_ListFolder(\"files folders -recursive -dontencodeslash\"; \"$(hfs "$chain")\")"
  if wanted ListFolder; then
    check_equal "list vs find" "$(tabrix_lines "$list" | sort)" \
      "$(find "$chain" -mindepth 1 -printf '%P\n' | sort)"
  fi
  row "ListFolder -recursive vs find" "$depth" "$(ours "$list")" "find $chain -mindepth 1"
  delete="VnFile_DeleteFolder(\"-deleteAllSubFoldersAndAllContents noWarning\"; \"$(hfs "$work/doomed")\")"
  if wanted DeleteFolder; then
    check_deletion DeleteFolder "$(ours "$delete")"
    check_deletion "rm -rf" "rm -rf $work/doomed"
  fi
  row "DeleteFolder vs rm -rf" "$depth" "$(ours "$delete")" "rm -rf $work/doomed" \
    "rm -rf $work/doomed; make_chain $work/doomed $depth"
  rm -rf "$chain" "$work/doomed"
done
