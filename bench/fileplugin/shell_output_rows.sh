#!/usr/bin/env bash
# Whole-process row of VnFile_ExecuteShell collecting a command's output just under the 256 MiB a
# run collects, through tabrix, beside the shell writing the same command's output into a file;
# after both outputs were checked equal (ours ends lines with CR, as the host does); peak memory
# of each side.
# Usage: bench/fileplugin/shell_output_rows.sh BUILD_DIR [RUNS]   (RUNS default 3)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work shell-output

# 250 MiB of lines of 63 characters.
command="yes 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ | head -c 250M"
mine="$(ours "VnFile_ExecuteShell(\"-TimeoutSecs=600\"; \"$command\")") > $work/ours.txt"
peer="sh -c $(printf '%q' "$command") > $work/peer.txt"

row_header
eval "$mine"
eval "$peer"
check_equal "ExecuteShell output" "$(tr '\r' '\n' < "$work/ours.txt" | head -c 262144000 | md5sum)" \
  "$(md5sum < "$work/peer.txt")"
row "ExecuteShell vs sh > file" "250 MiB" "$mine" "$peer"
