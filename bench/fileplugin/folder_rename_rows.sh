#!/usr/bin/env bash
# Whole-process rows of folders renamed and copied on the disks users keep files on, each disk
# mounted as the disk rig mounts it (tests/e2e/disk_rig.py), in namespaces of the script's own:
#   MoveFolder: a folder of many files renamed by VnFile_MoveFolder (both engines) and
#     Mailvane_Folder_Rename, beside `mv` followed by one `ls` of the renamed folder (on sshfs,
#     exFAT and bindfs), and on FAT through fusefat, where a folder is rebuilt at its new name
#     entry by entry, beside the shell doing the same: `mkdir`, `mv a/* b/`, `rmdir` (its files
#     are written into FAT's image before it is mounted: fusefat makes a thousand in minutes);
#   CopyFolder: a folder of files, one in ten with extended attributes, copied onto exFAT by
#     VnFile_CopyFolder (both engines), which writes those attributes into a companion "._name"
#     for each, beside `cp -a`, which leaves attributes the disk cannot hold behind: the trees are
#     checked equal but for the companions. Then a folder whose every file has attributes, beside
#     `cp -a` of the same folder with its companions as plain files (the names ours writes).
# Each side first runs once and its result is checked. With a second build folder, each row runs
# that build's tabrix beside the first's as well (before and after a change).
# Usage (as root): bench/fileplugin/folder_rename_rows.sh BUILD_DIR [RUNS] [FILES] [FAT_FILES]
#   [BEFORE_BUILD_DIR]   (RUNS: pairs a row runs, default 3; FILES: files of the folders renamed
#   and copied, default 10000; FAT_FILES: those of the folder renamed on fusefat, default 1000)
set -euo pipefail
if [ -z "${TBX_FOLDER_ROWS_INSIDE:-}" ]; then
  TBX_FOLDER_ROWS_INSIDE=1 exec unshare --mount --pid --fork --kill-child --propagation private \
    --mount-proc --net "$0" "$@"
fi
build=$(cd "$1" && pwd)
runs=${2:-3}
files=${3:-10000}
fat_files=${4:-1000}
before=${5:+$(cd "$5" && pwd)}
rig="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e" && pwd)/disk_rig.py"
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work folder-rename
# The share's server runs as the rig's caller, and reads its files under $work.
chmod 0755 "$work"
ip link set lo up

# Mounts the disk kind `key` of the disk rig at $MOUNT (an image of `size` MB where it is one;
# FAT's holding what the folder `filled` holds, where it is given).
mount_disk() { # key size [filled]
  export IMAGE="$work/$1.img" MOUNT="$work/$1" BACKING="$work/$1-backing" CALLER=4242
  export SCRATCH="$work/$1-scratch" SIZE_MB=$2
  mkdir -p "$MOUNT" "$SCRATCH"
  sh -ec "$(/usr/bin/python3 "$rig" mount-lines "$1" setup ${3:+"$3"})" >/dev/null
  mountpoint -q "$MOUNT" || { echo "$1 is not mounted at $MOUNT" >&2; exit 1; }
  unmount_lines=$(/usr/bin/python3 "$rig" mount-lines "$1" teardown)
}
unmount_disk() { sh -c "$unmount_lines" >/dev/null 2>&1 || true; umount "$MOUNT" 2>/dev/null || true; }

# A folder of `count` small files named e00000.txt..., made by builtins; with `every`, one in
# `every` of them (the first, ...) carries Finder information.
make_folder() { # folder count [every]
  mkdir -p "$1"
  local number
  for ((number = 0; number < $2; number++)); do
    printf 'file %d\n' "$number" > "$1/e$(printf %05d "$number").txt"
  done
  if [ -n "${3:-}" ]; then
    for ((number = 0; number < $2; number += $3)); do
      setfattr -n user.com.apple.FinderInfo -v 0x54455854747478740000 \
        "$1/e$(printf %05d "$number").txt"
    done
  fi
}

# The same folder of `count` files named entry0000.md... (names that fit no 8.3 entry, which FAT
# writes in two entries of a folder whoever writes them).
make_fat_folder() { # folder count
  mkdir -p "$1"
  local number
  for ((number = 0; number < $2; number++)); do
    printf 'file %d\n' "$number" > "$1/entry$(printf %04d "$number").md"
  done
}

# The calculation that renames the folder at `from` to `to` (paths) with `how`.
rename_call() { # how from to
  case $1 in
  posix) printf 'VnFile_MoveFolder(""; "%s"; "%s")' "$(hfs "$2")" "$(hfs "$3")" ;;
  carbon) printf 'VnFile_MoveFolder("-UseCarbonCopy"; "%s"; "%s")' "$(hfs "$2")" "$(hfs "$3")" ;;
  mail) printf 'Mailvane_Folder_Rename("%s"; "%s")' "$2" "$(basename "$3")" ;;
  esac
}

# Command lines that rename whichever of $MOUNT/a and $MOUNT/b holds the folder to the other.
renamer() { # tabrix-build how
  local build_dir=$1 how=$2
  printf 'if [ -d %q ]; then %s; else %s; fi' "$MOUNT/a" \
    "$(tabrix_of "$build_dir" "$(rename_call "$how" "$MOUNT/a" "$MOUNT/b")")" \
    "$(tabrix_of "$build_dir" "$(rename_call "$how" "$MOUNT/b" "$MOUNT/a")")"
}
# (Evaluated when run, with the disk of the row mounted.)
shell_rename='if [ -d "$MOUNT/a" ]; then mv "$MOUNT/a" "$MOUNT/b" && ls "$MOUNT/b"; else mv "$MOUNT/b" "$MOUNT/a" && ls "$MOUNT/a"; fi'
shell_rebuild='if [ -d "$MOUNT/a" ]; then mkdir "$MOUNT/b" && mv "$MOUNT/a"/* "$MOUNT/b/" && rmdir "$MOUNT/a"; else mkdir "$MOUNT/a" && mv "$MOUNT/b"/* "$MOUNT/a/" && rmdir "$MOUNT/b"; fi'

# The folder, wherever the last rename left it, holds every file and nothing else.
check_renamed() { # what count
  local held; held=$(ls "$MOUNT/a" 2>/dev/null || ls "$MOUNT/b")
  [ "$(printf '%s\n' "$held" | grep -Ec '^(e[0-9]*\.txt|entry[0-9]*\.md)$')" = "$2" ] && [ "$(printf '%s\n' "$held" | wc -l)" = "$2" ] ||
    { echo "the renamed folder does not hold its $2 files: $1" >&2; exit 1; }
}

rename_rows() { # label count peer hows
  local label=$1 count=$2 peer=$3 hows=$4 how answer
  for how in $hows; do
    answer=$(eval "$(renamer "$build" "$how")")
    case $answer in 0 | Renamed:*) ;; *) echo "MoveFolder ($how) on $label answered $answer" >&2; exit 1 ;; esac
    check_renamed "$how on $label" "$count"
    row "MoveFolder $how vs shell" "$label" "$(renamer "$build" "$how")" "$peer"
    if [ -n "$before" ]; then
      row "MoveFolder $how vs before" "$label" "$(renamer "$build" "$how")" \
        "$(renamer "$before" "$how")"
    fi
  done
}

row_header
for disk in sshfs exfat share-caller-owner; do
  mount_disk "$disk" 256
  make_folder "$MOUNT/a" "$files"
  rename_rows "$disk $files" "$files" "$shell_rename" "posix carbon mail"
  unmount_disk
done

make_fat_folder "$work/fat-filled/a" "$fat_files"
mount_disk fat 64 "$work/fat-filled"
eval "$shell_rebuild" && check_renamed "the shell on fat" "$fat_files"
# Every engine rebuilds the folder alike there.
rename_rows "fat $fat_files" "$fat_files" "$shell_rebuild" posix
unmount_disk

# Copies onto exFAT of folders whose files carry attributes: one in ten, then every one. Each of
# the 40,000 files of the two copies of the second takes a whole cluster (32 kB on such a disk).
mount_disk exfat 2048
copy_rows() { # source every peer-source label
  local source=$1 every=$2 peer_source=$3 label=$4 how answer
  for how in "" "-UseCarbonCopy"; do
    copy_by() { # tabrix-build destination
      tabrix_of "$1" "VnFile_CopyFolder(\"$how\"; \"$(hfs "$source")\"; \"$(hfs "$2")\")"
    }
    clean="rm -rf $MOUNT/ours $MOUNT/peer"
    # cp -a answers 1 where the disk keeps no owner or attribute for it.
    copy_by_hand="cp -a $peer_source $MOUNT/peer 2>/dev/null || [ -d $MOUNT/peer ]"
    eval "$clean"
    answer=$(eval "$(copy_by "$build" "$MOUNT/ours")")
    [ "$answer" = 0 ] || { echo "CopyFolder $how answered $answer" >&2; exit 1; }
    eval "$copy_by_hand"
    diff -r -x '._*' "$MOUNT/ours" "$MOUNT/peer" >/dev/null ||
      { echo "copied trees differ: CopyFolder $how" >&2; exit 1; }
    [ "$(ls -a "$MOUNT/ours" | grep -c '^\._')" = "$(((files + every - 1) / every))" ] ||
      { echo "CopyFolder $how wrote no companion for each file with attributes" >&2; exit 1; }
    row "CopyFolder ${how:-posix} vs cp -a" "$label" "$(copy_by "$build" "$MOUNT/ours")" \
      "$copy_by_hand" "$clean"
    if [ -n "$before" ]; then
      row "CopyFolder ${how:-posix} vs before" "$label" "$(copy_by "$build" "$MOUNT/ours")" \
        "$(copy_by "$before" "$MOUNT/peer")" "$clean"
    fi
  done
}
make_folder "$work/tenth" "$files" 10
copy_rows "$work/tenth" 10 "$work/tenth" "exfat $files/10"
# The peer's source holds a plain file of a companion's size under each name ours writes.
make_folder "$work/every" "$files" 1
cp -a "$work/every" "$work/every-with-companions"
for name in "$work/every"/*; do
  printf '%082d' 0 > "$work/every-with-companions/._${name##*/}"
done
copy_rows "$work/every" 1 "$work/every-with-companions" "exfat $files/1"
unmount_disk
