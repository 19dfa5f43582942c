#!/usr/bin/env bash
# Whole-process rows of the file plug-in's media functions: each through tabrix beside the tool a
# user would otherwise run on the same file, alternating in pairs after a warm-up; peak memory of
# each side.
#   Thumbnails of 256 pixels of a 4000 x 3000 PNG and of a 6000 x 4000 JPEG beside vipsthumbnail
#     (the same width and format, checked with identify).
#   The EXIF, IPTC and GPS of a JPEG beside exiftool; the boxes of a movie beside ffprobe; the
#     description of a 200-page PDF beside pdfinfo: the whole-process forms of the in-process
#     metadata, movie-box and PDF benchmarks.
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
row "EXIF IPTC GPS vs exiftool" "1 JPEG" \
  "$(ours "VnFile_GetMetaData(\"-GetExif -GetIPTC -GetGPS\"; \"$(hfs "$work/tagged.jpg")\")")" \
  "exiftool -n -EXIF:all -IPTC:all -GPS:all $work/tagged.jpg"
row "movie boxes vs ffprobe" "10 s MP4" \
  "$(ours "VnFile_GetFileStructure(\"\"; \"$(hfs "$work/movie.mp4")\")")" \
  "ffprobe -v error -show_format -show_streams $work/movie.mp4"
row "PDF description vs pdfinfo" "200 pages" \
  "$(ours "VnFile_GetMetaData(\"-GetPDFDescription\"; \"$(hfs "$work/pages.pdf")\")")" \
  "pdfinfo $work/pages.pdf"
