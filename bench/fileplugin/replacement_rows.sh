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
# With DISK "sshfs" the replaced files lie on a share over ssh, mounted as the disk rig mounts one
# (tests/e2e/disk_rig.py: a local ssh server in namespaces of the script's own; needs root), where
# a file is rewritten in place, as `cat >` writes it, and what lies beyond its old end is synced
# before its old bytes are overwritten.
# Usage: bench/fileplugin/replacement_rows.sh BUILD_DIR [RUNS] [SIZES] [BEFORE_BUILD_DIR] [DISK]
#   (RUNS: pairs a row runs, default 7; SIZES: megabytes, default "1 100"; DISK: "local", the
#   default, or "sshfs")
set -euo pipefail
disk=${5:-local}
if [ "$disk" = sshfs ] && [ -z "${TBX_BENCH_IN_NAMESPACES:-}" ]; then
  exec env TBX_BENCH_IN_NAMESPACES=1 unshare --mount --pid --fork --kill-child \
    --propagation private --mount-proc --net "$0" "$@"
fi
build=$(cd "$1" && pwd)
runs=${2:-7}
sizes=${3:-1 100}
before=${4:+$(cd "$4" && pwd)}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work replacement
files="$work"
if [ "$disk" = sshfs ]; then
  files="$work/share"
  mkdir -p "$files"
  chmod 0755 "$work"
  trap 'fusermount3 -u "$files" 2>/dev/null; rm -rf "$work"' EXIT
  # The share's server runs unprivileged, as the disk rig's caller, whose account it serves.
  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e" /usr/bin/python3 -c \
    'import disk_rig; print("\n".join(disk_rig.sshfs_setup()))' > "$work/mount-share.sh"
  SCRATCH="$work" MOUNT="$files" BACKING="$work/backing" CALLER=4242 \
    /bin/sh -e "$work/mount-share.sh" > /dev/null
fi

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
  ours_file="$files/ours.txt" peer_file="$files/peer.txt"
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
  # On the share each run finds the files empty, so that all it writes lies beyond their old end.
  emptied=true
  [ "$disk" = sshfs ] && emptied="truncate -s 0 $ours_file $peer_file"
  row "SetContentsOfFile vs cat >" "$size MB" "$set_contents" "cat $source_file > $peer_file" \
    "$emptied"
  if [ -n "$before" ]; then
    row "SetContentsOfFile vs before" "$size MB" "$set_contents" \
      "$(set_contents_by "$before" "$peer_file")" "$emptied"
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
