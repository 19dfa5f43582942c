#!/usr/bin/env bash
# Whole-process rows of the file plug-in's text contents: text read and written through tabrix
# beside iconv and Python doing the same work on the same files, ours and the peer alternating
# after their outputs were checked equal; peak memory of each side. Three texts, each of 1, 50
# and 100 MB: Latin (written in Windows-1252), Cyrillic (Windows-1251) and CJK (UTF-8).
#   SetContents: the text read from a UTF-8 file (VnFile_GetContents) and written into the default
#     file in the text's encoding; beside iconv converting the same file (and, for the Latin text
#     of 100 MB, beside Python reading and writing it in Windows-1252 and in UTF-8).
#   GetContents: the file in the text's encoding read and printed; beside Python
#     (/usr/bin/python3) reading, decoding and printing it; given BEFORE_BUILD_DIR, also beside
#     that build's tabrix reading the same file (a read's speed before and after a change).
# Usage: bench/fileplugin/contents_rows.sh BUILD_DIR [RUNS] [SIZES] [BEFORE_BUILD_DIR]
#   (RUNS: pairs a row runs, default 5; SIZES: megabytes, default "1 50 100")
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
sizes=${3:-1 50 100}
before=${4:+$(cd "$4" && pwd)}
python=/usr/bin/python3
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work contents

# Lines of each text, ended by CR as the host ends them: the key, its encoding switch, iconv's
# and Python's name of the encoding, and the line.
texts=(
  "latin ASCII_Windows WINDOWS-1252 cp1252 Grüße aus Köln, café — naïve résumé 0123456789 ABCDEFGHIJ"
  "cyrillic cyrillic_win WINDOWS-1251 cp1251 Съешь же ещё этих мягких французских булок, да выпей чаю — 2024 г."
  "cjk UTF-8 UTF-8 utf-8 日本語のテキストと中文文本，한국어 텍스트도 함께：東京、北京、서울 0123"
)

# SIZE megabytes of a line repeated, in UTF-8.
make_text() { # line megabytes file
  "$python" - "$1" "$2" "$3" <<'PY'
import sys
line = (sys.argv[1] + "\r").encode()
open(sys.argv[3], "wb").write(line * (int(sys.argv[2]) * 1_000_000 // len(line)))
PY
}

set_contents() { # encoding-switch source
  printf '%q --plugins %q eval %q %q' "$build/bin/tabrix" "$build/plugins" \
    "VnFile_SetDefaultFileSpec(\"\"; \"$(hfs "$default")\")" \
    "VnFile_SetContents(\"-Encoding=$1\"; VnFile_GetContents(\"-Encoding=UTF-8\"; \"$(hfs "$2")\"))"
}
python_copy() { # from-codec to-codec source target
  printf '%q -c %q %q %q %q %q' "$python" \
    'import sys; f, t, i, o = sys.argv[1:]; open(o, "w", encoding=t, newline="").write(open(i, encoding=f, newline="").read())' \
    "$1" "$2" "$3" "$4"
}
python_print() { # codec source
  printf '%q -c %q %q %q' "$python" \
    'import sys; sys.stdout.write(open(sys.argv[2], encoding=sys.argv[1], newline="").read().replace("\r", "\n"))' \
    "$1" "$2"
}

default="$work/default.txt"
: > "$default"
row_header
for size in $sizes; do
  for text in "${texts[@]}"; do
    read -r key switch iconv_name codec line <<<"$text"
    utf8="$work/$key-$size-utf8.txt"
    encoded="$work/$key-$size-encoded.txt"
    make_text "$line" "$size" "$utf8"
    iconv -f UTF-8 -t "$iconv_name" "$utf8" > "$encoded"
    bytes="$size MB"

    eval "$(set_contents "$switch" "$utf8")" > /dev/null
    cmp -s "$default" "$encoded" || { echo "outputs differ: SetContents $key $size MB" >&2; exit 1; }
    row "SetContents $key vs iconv" "$bytes" "$(set_contents "$switch" "$utf8")" \
      "iconv -f UTF-8 -t $iconv_name $utf8 > $work/iconv.txt"

    get="$(ours "VnFile_GetContents(\"-Encoding=$switch\"; \"$(hfs "$encoded")\")")"
    check_equal "GetContents $key $size MB" "$(eval "$get" | md5sum)" \
      "$( (eval "$(python_print "$codec" "$encoded")"; echo) | md5sum)"
    row "GetContents $key vs Python" "$bytes" "$get > /dev/null" \
      "$(python_print "$codec" "$encoded") > /dev/null"
    if [ -n "$before" ]; then
      get_before="$(tabrix_of "$before" "VnFile_GetContents(\"-Encoding=$switch\"; \"$(hfs "$encoded")\")")"
      check_equal "GetContents $key $size MB before" "$(eval "$get" | md5sum)" \
        "$(eval "$get_before" | md5sum)"
      row "GetContents $key vs before" "$bytes" "$get > /dev/null" "$get_before > /dev/null"
    fi

    if [ "$key" = latin ] && [ "$size" = 100 ]; then
      eval "$(python_copy utf-8 cp1252 "$utf8" "$work/python.txt")"
      cmp -s "$work/python.txt" "$encoded" || { echo "outputs differ: Python cp1252" >&2; exit 1; }
      row "SetContents latin vs Python" "$bytes" "$(set_contents "$switch" "$utf8")" \
        "$(python_copy utf-8 cp1252 "$utf8" "$work/python.txt")"
      eval "$(set_contents UTF-8 "$utf8")" > /dev/null
      cmp -s "$default" "$utf8" || { echo "outputs differ: SetContents UTF-8" >&2; exit 1; }
      row "SetContents UTF-8 vs Python" "$bytes" "$(set_contents UTF-8 "$utf8")" \
        "$(python_copy utf-8 utf-8 "$utf8" "$work/python.txt")"
    fi
    rm -f "$utf8" "$encoded"
  done
done
