#!/usr/bin/env bash
# Whole-process rows of the file plug-in over crafted inputs that once cost gigabytes or minutes:
# each call through tabrix beside the tool a user would run on the same file, alternating in pairs
# after a warm-up; peak memory of each side. Either side may refuse a crafted file, so exit
# statuses are not checked. What the host takes with nothing to do is the start-up row's.
# Usage: bench/fileplugin/crafted_input_rows.sh BUILD_DIR [RUNS]   (RUNS default 3)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/bench/support/process_rows.sh"
make_work crafted
may_fail=1

# The crafted files: the iloc of the movie-box corpus, a PNG whose iTXt chunk claims 2 GiB, a
# progressive JPEG declaring 16384 x 16384, a PDF page of 200 x 100 inches and a PDF page of
# nested forms (its row takes the drawing time limit, 10 s, and pdftoppm is ended at 20 s).
cp "$root/fuzz/movie_boxes/corpus/iloc-counts-beyond-box.heic" "$work/iloc.heic"
/usr/bin/python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 2, 0, 0, 0))
open(work + '/itxt.png', 'wb').write(png + struct.pack('>I', 0x7ffffff0) + b'iTXtXML:com.adobe.')
open(work + '/small.ppm', 'wb').write(b'P6\n16 16\n255\n' + bytes(range(256)) * 3)
def write_pdf(name, page, content, extra=()):
    """A one-page PDF: catalog, pages, the page's dictionary entries, its content, extra objects
    numbered from 5, and an exact cross-reference table."""
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
               b'<< /Type /Page /Parent 2 0 R /Contents 4 0 R ' + page + b' >>',
               b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream', *extra]
    pdf, offsets = b'%PDF-1.4\n', []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    table = len(pdf)
    pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    pdf += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
    pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, table)
    open(work + '/' + name, 'wb').write(pdf)
write_pdf('page.pdf', b'/MediaBox [0 0 14400 7200]',
          b'1 0 0 rg 0 0 7200 7200 re f 0 0 1 rg 7200 0 7200 7200 re f')
# Twelve forms, each drawing the next ten times: 10^12 rectangles.
forms = []
for level in range(12):
    body = b'0 0 1 1 re f' if level == 11 else b'/F%d Do ' % (level + 1) * 10
    resources = b'' if level == 11 else b'/Resources << /XObject << /F%d %d 0 R >> >> ' % (level + 1, level + 6)
    forms.append(b'<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] ' + resources +
                 b'/Length %d >>\nstream\n' % len(body) + body + b'\nendstream')
write_pdf('forms.pdf', b'/MediaBox [0 0 100 100] /Resources << /XObject << /F0 5 0 R >> >>',
          b'/F0 Do', forms)
PY
cjpeg -progressive -outfile "$work/small.jpg" "$work/small.ppm"
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1] + '/small.jpg', 'rb').read())
at = 2
while data[at + 1] != 0xC2:
    at += 2 + struct.unpack('>H', data[at + 2:at + 4])[0]
data[at + 5:at + 9] = struct.pack('>HH', 16384, 16384)
open(sys.argv[1] + '/huge.jpg', 'wb').write(data)
PY

size() { printf '%s bytes' "$(stat -c %s "$1")"; }
row_header
row "iloc listing vs heif-info" "$(size "$work/iloc.heic")" \
  "$(ours "VnFile_GetFileStructure(\"-GetMovieBoxes -Verbose\"; \"$(hfs "$work/iloc.heic")\")")" \
  "heif-info $work/iloc.heic"
row "iTXt PNG info vs identify" "$(size "$work/itxt.png")" \
  "$(ours "VnFile_GetMetaData(\"-GetImageDescription\"; \"$(hfs "$work/itxt.png")\")")" \
  "identify $work/itxt.png"
row "iTXt PNG thumb vs convert" "$(size "$work/itxt.png")" \
  "$(ours "VnFile_CreateThumbnail(\"\"; \"$(hfs "$work/itxt.png")\")")" \
  "/usr/bin/convert $work/itxt.png -thumbnail 80x80 $work/out.png"
row "16384 JPEG thumb vs convert" "$(size "$work/huge.jpg")" \
  "$(ours "VnFile_CreateThumbnail(\"\"; \"$(hfs "$work/huge.jpg")\")")" \
  "/usr/bin/convert $work/huge.jpg -thumbnail 80x80 $work/out.png"
row "200-inch PDF thumb vs pdftoppm" "$(size "$work/page.pdf")" \
  "$(ours "VnFile_CreateThumbnail(\"-CreatePNG\"; \"$(hfs "$work/page.pdf")\")")" \
  "pdftoppm -png -scale-to 80 -singlefile $work/page.pdf $work/out"
row "10^12-rect PDF vs pdftoppm" "$(size "$work/forms.pdf")" \
  "$(ours "VnFile_CreateThumbnail(\"-CreatePNG\"; \"$(hfs "$work/forms.pdf")\")")" \
  "timeout 20 pdftoppm -png -scale-to 80 -singlefile $work/forms.pdf $work/out"
