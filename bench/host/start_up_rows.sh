#!/usr/bin/env bash
# Whole-process rows of the host's start, which every call from a shell pays: `tabrix eval 1` with
# both plug-ins loaded beside the same without any plug-in, and the two smallest calls a user
# makes from a shell beside the tool they would run instead: the SHA-1 of one 1 KB file
# (VnFile_GetFileHash beside sha1sum) and the names in a folder of 1,000 files
# (VnFile_ListFolder beside ls). Each row alternates ours and the peer in pairs after a warm-up,
# after their outputs were checked equal; peak memory of each side. What the plug-ins add is their
# own start (registration, the companion bundle, the preferences) and the libraries they link;
# the heavy media libraries, libcurl and OpenSSL are not among them until a call needs one.
# Usage: bench/host/start_up_rows.sh BUILD_DIR [RUNS]   (RUNS default 30)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-30}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work start
mkdir -p "$work/no-plugins" "$work/folder"

row_header
check_equal "eval 1" "$("$build/bin/tabrix" --plugins "$build/plugins" eval 1)" \
  "$("$build/bin/tabrix" --plugins "$work/no-plugins" eval 1)"
row "eval 1, plug-ins vs none" "tabrix" "$build/bin/tabrix --plugins $build/plugins eval 1" \
  "$build/bin/tabrix --plugins $work/no-plugins eval 1"

head -c 1024 /dev/urandom > "$work/one.bin"
hash="VnFile_GetFileHash(\"-SHA1\"; \"$(hfs "$work/one.bin")\")"
check_equal "hash" "$("$build/bin/tabrix" --plugins "$build/plugins" eval "$hash")" \
  "$(sha1sum "$work/one.bin" | cut -d' ' -f1)"
row "GetFileHash vs sha1sum" "1 KB" "$(ours "$hash")" "sha1sum $work/one.bin"

for ((file = 0; file < 1000; file++)); do : > "$work/folder/file $file.txt"; done
list="VnFile_ListFolder(\"files\"; \"$(hfs "$work/folder")\")"
check_equal "list" \
  "$("$build/bin/tabrix" --plugins "$build/plugins" eval "$list" | tr '\r' '\n' | sed '/^$/d' | sort)" \
  "$(ls -A "$work/folder" | sort)"
row "ListFolder vs ls" "1k files" "$(ours "$list")" "ls -A $work/folder"
