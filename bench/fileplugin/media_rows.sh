#!/usr/bin/env bash
# Whole-process rows of the file plug-in's media functions: each through tabrix beside the tool a
# user would otherwise run on the same file, alternating in pairs after a warm-up, after what both
# tell of the file was checked equal; peak memory of each side.
#   Thumbnails of 256 pixels of a 4000 x 3000 PNG and of a 6000 x 4000 JPEG beside vipsthumbnail
#     (the same width and format, checked with identify).
#   The EXIF, IPTC and GPS of a JPEG beside exiftool (the tags both read); the boxes of a movie
#     beside ffprobe's trace of the boxes it parses (each box's parent, type and size); the
#     description of a 200-page PDF beside pdfinfo (pages, producer and version): the
#     whole-process forms of the in-process metadata, movie-box and PDF benchmarks.
# Usage: bench/fileplugin/media_rows.sh BUILD_DIR [RUNS]   (RUNS default 5)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work media

quiet() { "$@" > /dev/null 2>&1; }
# Pictures with detail everywhere, as photographs have.
quiet ffmpeg -nostdin -y -f lavfi -i mandelbrot=size=4000x3000 -frames:v 1 "$work/picture.png"
quiet ffmpeg -nostdin -y -f lavfi -i mandelbrot=size=6000x4000 -frames:v 1 -q:v 3 \
  "$work/picture.jpg"
quiet /usr/bin/convert -size 640x480 xc: +noise Random -quality 90 "$work/tagged.jpg"
quiet exiftool -overwrite_original -Make=Canon -Model="EOS 5D" -ExposureTime=1/250 -FNumber=5.6 \
  -GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35 -GPSLongitudeRef=E \
  -IPTC:Keywords=bench -IPTC:City=Paris "$work/tagged.jpg"
quiet ffmpeg -nostdin -y -f lavfi -i testsrc=size=640x480:rate=25:duration=10 -c:v mpeg4 \
  -movflags faststart "$work/movie.mp4"
for page in $(seq 200); do echo "%!PS"; echo "/Times-Roman findfont 12 scalefont setfont"
  echo "72 720 moveto (Page $page) show showpage"; done > "$work/pages.ps"
quiet gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -o "$work/pages.pdf" "$work/pages.ps"

thumbnail() { # switches source target
  ours "VnFile_ExportToFile(\"-OverwriteExisting\"; VnFile_CreateThumbnail(\"$1\"; \"$(hfs "$2")\"); \"$(hfs "$3")\")"
}

row_header
for kind in png jpg; do
  switches="-size=256"
  if [ $kind = png ]; then switches="$switches -CreatePNG"; fi
  eval "$(thumbnail "$switches" "$work/picture.$kind" "$work/ours.$kind")" > /dev/null
  vipsthumbnail "$work/picture.$kind" -s 256 -o "$work/vips.$kind"
  # The larger side and the format agree; the other side may differ by one pixel, which the
  # plug-in truncates as its rules say and vips rounds.
  check_equal "thumbnail $kind" "$(identify -format '%w %m' "$work/ours.$kind")" \
    "$(identify -format '%w %m' "$work/vips.$kind")"
  row "thumbnail $kind vs vips" "$(identify -format '%w x %h' "$work/picture.$kind")" \
    "$(thumbnail "$switches" "$work/picture.$kind" "$work/ours.$kind")" \
    "vipsthumbnail $work/picture.$kind -s 256 -o $work/vips.$kind"
done
# What tabrix answers to a calculation, its carriage returns (and the NUL bytes a binary tag may
# hold, which the shell cannot keep) as line feeds.
answer() { "$build/bin/tabrix" --plugins "$build/plugins" eval "$1" | tr '\r\000' '\n\n'; }
# The values of the metadata blocks named (as "EXIF 271"), one a line, in the order named.
block_values() { # text block...
  local text=$1; shift
  for block in "$@"; do
    printf '%s\n' "$text" | awk -v block="##$block" '$0 == block { getline; print; exit }'
  done
}

# Both read the same tags: make, model, exposure, aperture, keywords, city and the GPS
# references, checked equal first.
metadata="VnFile_GetMetaData(\"-GetExif -GetIPTC -GetGPS\"; \"$(hfs "$work/tagged.jpg")\")"
check_equal "EXIF IPTC GPS" \
  "$(block_values "$(answer "$metadata")" "EXIF 271" "EXIF 272" "EXIF 33434" "EXIF 33437" \
    "IPTC 25" "IPTC 90" "GPS 1" "GPS 3")" \
  "$(exiftool -n -s3 -EXIF:Make -EXIF:Model -EXIF:ExposureTime -EXIF:FNumber -IPTC:Keywords \
    -IPTC:City -GPS:GPSLatitudeRef -GPS:GPSLongitudeRef "$work/tagged.jpg")"
row "EXIF IPTC GPS vs exiftool" "1 JPEG" "$(ours "$metadata")" \
  "exiftool -n -EXIF:all -IPTC:all -GPS:all $work/tagged.jpg"
# The box listing beside ffprobe's trace of the boxes it parses: both name each box with its
# parent and size, which are checked equal first; ffprobe also enters the sample descriptions of
# stsd, which the listing shows as one box, so their boxes are left out of its list. ffprobe also
# looks into the streams it finds, which the listing does not: no option of it lists the boxes
# alone.
boxes="VnFile_GetFileStructure(\"-GetMovieBoxes\"; \"$(hfs "$work/movie.mp4")\")"
check_equal "movie boxes" \
  "$(answer "$boxes" | awk '
    /Moviebox / { depth = match($0, /[^\t]/) - 1; parents[depth] = $2
      print (depth ? parents[depth - 1] : "root"), $2, $5 }')" \
  "$(ffprobe -v trace "$work/movie.mp4" 2>&1 | sed -n "s/.*type:'\([^']*\)' parent:'\([^']*\)' sz: \([0-9]*\).*/\2 \1 \3/p" |
    sed 's/\[169\]/©/' | awk '$1 != "stsd"')"
row "movie boxes vs ffprobe" "10 s MP4" "$(ours "$boxes")" "ffprobe -v trace $work/movie.mp4"
# Both tell the page count, the producer and the version, checked equal first.
description="VnFile_GetMetaData(\"-GetPDFDescription\"; \"$(hfs "$work/pages.pdf")\")"
check_equal "PDF description" \
  "$(answer "$description" | sed -n 's/^Number of pages: /Pages: /p; s/^Producer: /Producer: /p; s/^PDF Version: /PDF version: /p' | sort)" \
  "$(pdfinfo "$work/pages.pdf" | sed -n 's/^\(Pages\|Producer\|PDF version\): *\(.*\)/\1: \2/p' | sort)"
row "PDF description vs pdfinfo" "200 pages" "$(ours "$description")" "pdfinfo $work/pages.pdf"
