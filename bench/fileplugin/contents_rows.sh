#!/usr/bin/env bash
# Whole-process rows of the file plug-in's text contents: 100 MB of text read and written through
# tabrix beside iconv and Python doing the same work on the same files, alternating in one
# hyperfine run, after their outputs were checked equal; peak memory of each side.
#   SetContents: the text read from a UTF-8 file (VnFile_GetContents) and written into the default
#     file in Windows-1252 or UTF-8; beside iconv and Python reading and writing the same.
#   GetContents: a UTF-8 or a Windows-1252 file read and printed; beside Python reading and
#     printing it.
# Usage: bench/fileplugin/contents_rows.sh BUILD_DIR [RUNS]   (RUNS default 3)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work contents

# 100 MB of text that Windows-1252 can also hold: lines with accented letters and a dash,
# ended by CR as the host ends them.
utf8="$work/text-utf8.txt"
python3 - "$utf8" <<'PY'
import sys
line = "Grüße aus Köln, café — naïve résumé 0123456789 ABCDEFGHIJ\r".encode()
data = line * (100_000_000 // len(line))
open(sys.argv[1], "wb").write(data)
PY
windows="$work/text-1252.txt"
iconv -f UTF-8 -t WINDOWS-1252 "$utf8" > "$windows"
default="$work/default.txt"
: > "$default"

set_contents() { # encoding-switch
  printf '%q --plugins %q eval %q %q' "$build/bin/tabrix" "$build/plugins" \
    "VnFile_SetDefaultFileSpec(\"\"; \"$(hfs "$default")\")" \
    "VnFile_SetContents(\"-Encoding=$1\"; VnFile_GetContents(\"-Encoding=UTF-8\"; \"$(hfs "$utf8")\"))"
}
python_copy() { # from-codec to-codec source target
  printf 'python3 -c %q %q %q %q %q' \
    'import sys; f, t, i, o = sys.argv[1:]; open(o, "w", encoding=t, newline="").write(open(i, encoding=f, newline="").read())' \
    "$1" "$2" "$3" "$4"
}
python_print() { # codec source
  printf 'python3 -c %q %q %q' \
    'import sys; sys.stdout.write(open(sys.argv[2], encoding=sys.argv[1], newline="").read().replace("\r", "\n"))' \
    "$1" "$2"
}

size=$(($(stat -c %s "$utf8") / 1000000))
row_header
eval "$(set_contents ASCII_Windows)" > /dev/null
cmp -s "$default" "$windows" || { echo "outputs differ: SetContents Windows-1252" >&2; exit 1; }
row "SetContents 1252 vs iconv" "$size MB" "$(set_contents ASCII_Windows)" \
  "iconv -f UTF-8 -t WINDOWS-1252 $utf8 > $work/iconv.txt"
row "SetContents 1252 vs Python" "$size MB" "$(set_contents ASCII_Windows)" \
  "$(python_copy utf-8 cp1252 "$utf8" "$work/python.txt")"
eval "$(set_contents UTF-8)" > /dev/null
cmp -s "$default" "$utf8" || { echo "outputs differ: SetContents UTF-8" >&2; exit 1; }
row "SetContents UTF-8 vs Python" "$size MB" "$(set_contents UTF-8)" \
  "$(python_copy utf-8 utf-8 "$utf8" "$work/python.txt")"
for encoding in UTF-8 ASCII_Windows; do
  file=$([ "$encoding" = UTF-8 ] && echo "$utf8" || echo "$windows")
  codec=$([ "$encoding" = UTF-8 ] && echo utf-8 || echo cp1252)
  get="$(ours "VnFile_GetContents(\"-Encoding=$encoding\"; \"$(hfs "$file")\")")"
  check_equal "GetContents $encoding" "$(eval "$get" | md5sum)" \
    "$( (eval "$(python_print "$codec" "$file")"; echo) | md5sum)"
  row "GetContents $([ "$encoding" = UTF-8 ] && echo UTF-8 || echo 1252) vs Python" "$size MB" \
    "$get > /dev/null" "$(python_print "$codec" "$file") > /dev/null"
done
