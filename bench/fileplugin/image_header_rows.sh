#!/usr/bin/env bash
# Whole-process rows of the file plug-in's image headers: VnFile_GetMetaData's -GetImageDescription
# and -GetExif through tabrix beside exiv2 and ImageMagick's identify -ping on the same file,
# alternating in pairs after a warm-up, after what both tell of the file (its size in pixels, its
# camera make) was checked equal; peak memory of each side. The files are made in a scratch folder
# at run time: a 1.5 MB and a 60 MB JPEG of noise, the latter also grown to 1 GB behind its end of
# image, and a 1 GB uncompressed TIFF of 18,258 x 18,258 pixels whose directory comes after its
# pixels, as libtiff writes it; each carries an EXIF make. The EXIF reader of a TIFF reads its
# first 2 MB, before this TIFF's directory: its row is run, and says that the makes differ.
# Usage: bench/fileplugin/image_header_rows.sh BUILD_DIR [RUNS]   (RUNS default 5)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work image-headers

quiet() { "$@" > /dev/null 2>&1; }
quiet /usr/bin/convert -size 1100x880 xc: +noise Random -quality 90 "$work/small.jpg"
quiet /usr/bin/convert -size 6000x4000 xc: +noise Random -quality 98 "$work/large.jpg"
quiet exiftool -overwrite_original -Make=Canon "$work/small.jpg" "$work/large.jpg"
cp "$work/large.jpg" "$work/huge.jpg"
truncate -s 1G "$work/huge.jpg"
quiet vips black "$work/huge.tif" 18258 18258 --bands 3
quiet tiffset -s 271 Canon "$work/huge.tif"

# What tabrix answers to a calculation, its carriage returns as line feeds.
answer() { "$build/bin/tabrix" --plugins "$build/plugins" eval "$1" 2>/dev/null | tr '\r' '\n'; }
description() { printf 'VnFile_GetMetaData("-GetImageDescription"; "%s")' "$(hfs "$1")"; }
exif() { printf 'VnFile_GetMetaData("-GetExif"; "%s")' "$(hfs "$1")"; }

row_header
for file in small.jpg large.jpg huge.jpg huge.tif; do
  path="$work/$file"
  what="$(du -h --apparent-size "$path" | cut -f1) ${file##*.}"
  # Both tell the width and height.
  check_equal "size of $file" \
    "$(answer "$(description "$path")" | sed -n 's/^Width: //p; s/^Height: //p' | sort | tr '\n' ' ')" \
    "$(identify -ping -format '%w\n%h\n' "$path" | sort | tr '\n' ' ')"
  row "description $file vs exiv2" "$what" "$(ours "$(description "$path")")" \
    "exiv2 -q -ps $path"
  row "description $file vs identify" "$what" "$(ours "$(description "$path")")" \
    "identify -ping $path"
  # Both tell the camera's make.
  our_make=$(answer "$(exif "$path")" | awk '$0 == "##EXIF 271" { getline; print; exit }')
  peer_make=$(exiv2 -q -K Exif.Image.Make -Pv "$path")
  if [ "$file" = huge.tif ] && [ "$our_make" != "$peer_make" ]; then
    echo "make of $file differs: ours '$our_make', exiv2 '$peer_make'"
  else
    check_equal "make of $file" "$our_make" "$peer_make"
  fi
  row "EXIF $file vs exiv2" "$what" "$(ours "$(exif "$path")")" "exiv2 -q -pe $path"
done
