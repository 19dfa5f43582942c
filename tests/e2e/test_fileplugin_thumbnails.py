"""VnFile_CreateThumbnail and its step through tabrix with the shipped companion bundle: image
thumbnails read back by ImageMagick, a frame of a movie ffmpeg made compared with ffmpeg's own
first frame, DNG previews turned upright, an alias file to a raw file, and the error results; and
VnFile_GetIcon's icons of a file and a folder."""

import os
import subprocess
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

MAKE_DNG = os.path.join(harness.BUILD_DIR, "tests", "bin", "make-dng-fixture")


class FilepluginThumbnailsTest(harness.FilePluginTestCase):

    def path(self, name):
        return os.path.join(self.folder, name)

    def convert(self, *arguments):
        subprocess.run(["/usr/bin/convert", *arguments], check=True, capture_output=True)

    def identify(self, name):
        return subprocess.run(["identify", "-format", "%w %h %m", self.path(name)], check=True,
                              capture_output=True, text=True).stdout

    def run_lines(self, lines):
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(['VnFile_Version("-RegisterExportToFileFunction")'] + lines)
                         + "\n")
        output = self.tabrix("run", script).stdout.split("\n")
        self.assertEqual(output[0], "0")
        return output[1:]

    def export(self, switches, source, name, out):
        """A script line that writes the thumbnail's image stream to the file `out`."""
        return (f'VnFile_ExportToFile(""; VnFile_CreateThumbnail("{switches}"; '
                f'"{hfs(self.path(source))}"; "{name}"); "{hfs(self.path(out))}")')

    def test_image_thumbnails_and_errors(self):
        self.convert("-size", "1000x750", "gradient:red-blue", self.path("photo.jpg"))
        with open(self.path("x.jpg"), "w") as handle:
            handle.write("no picture\n")
        os.makedirs(self.path("folder"))
        exports = [("", "default.jpg"), ("-Square", "square.jpg"), ("-size=100", "hundred.jpg"),
                   ("-size=100 -AllowAllThumbnailSizes", "all.jpg"),
                   ("-size=512", "large.jpg"), ("-CreatePNG", "png.png")]
        lines = [self.export(switches, "photo.jpg", "Thumb", out) for switches, out in exports]
        lines += [
            f'VnFile_CreateThumbnail(""; "{hfs(self.path("photo.jpg"))}"; "Named.jpg")',
            f'Perform "Create Thumbnail" (""; "{hfs(self.path("photo.jpg"))}"; "By step"; 128; 1; 1)',
            f'VnFile_CreateThumbnail(""; "{hfs(self.path("missing.jpg"))}")',
            f'VnFile_CreateThumbnail(""; "{hfs(self.path("folder"))}")',
            f'VnFile_CreateThumbnail(""; "{hfs(self.path("x.jpg"))}")',
        ]
        output = self.run_lines(lines)
        self.assertEqual(output[:len(exports)], ["0"] * len(exports))
        self.assertEqual(output[len(exports):len(exports) + 6],
                         ["Named.jpg", "By step", "error 0", "$$-43", "$$-43", "$$-2003"])
        expected = {"default.jpg": "80 60 JPEG", "square.jpg": "80 80 JPEG",
                    "hundred.jpg": "80 60 JPEG", "all.jpg": "100 75 JPEG",
                    "large.jpg": "512 384 JPEG", "png.png": "80 60 PNG"}
        for name, size in expected.items():
            self.assertEqual(self.identify(name), size, name)

    def write_pdf(self, name, content, extra=()):
        """A one-page PDF of 100 points a side drawing `content`, with extra objects numbered
        from 5 (its resources name them), and an exact cross-reference table."""
        resources = " ".join(f"/F{index} {index + 5} 0 R" for index in range(len(extra)))
        objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                   f"/Resources << /XObject << {resources} >> >> >>",
                   f"<< /Length {len(content)} >>\nstream\n{content}\nendstream", *extra]
        pdf, offsets = "%PDF-1.4\n", []
        for index, body in enumerate(objects):
            offsets.append(len(pdf))
            pdf += f"{index + 1} 0 obj\n{body}\nendobj\n"
        table = len(pdf)
        pdf += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n"
        pdf += "".join(f"{offset:010d} 00000 n \n" for offset in offsets)
        pdf += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{table}\n%%EOF\n"
        with open(self.path(name), "wb") as handle:
            handle.write(pdf.encode("latin-1"))

    def test_pdfs_past_their_drawing_limits_answer_no_image(self):
        self.write_pdf("plain.pdf", "1 0 0 rg 0 0 100 100 re f")
        # Twelve forms, each drawing the next ten times: 10^12 rectangles, which no machine draws
        # within the time limit however fast it is.
        forms = []
        for level in range(12):
            content = "0 0 1 1 re f" if level == 11 else f"/F{level + 1} Do " * 10
            resources = (f"/Resources << /XObject << /F{level + 1} {level + 6} 0 R >> >> "
                         if level < 11 else "")
            forms.append(f"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] {resources}"
                         f"/Length {len(content)} >>\nstream\n{content}\nendstream")
        self.write_pdf("forms.pdf", "/F0 Do", forms)
        # One grey image of 4000 x 4000 samples on the page: 16 MB decoded from some 16 KB.
        samples = zlib.compress(b"\x80" * (4000 * 4000), 9).decode("latin-1")
        self.write_pdf("image.pdf", "q 100 0 0 100 0 0 cm /F0 Do Q", [
            "<< /Type /XObject /Subtype /Image /Width 4000 /Height 4000 /ColorSpace /DeviceGray "
            f"/BitsPerComponent 8 /Filter /FlateDecode /Length {len(samples)} >>\n"
            f"stream\n{samples}\nendstream"])
        cases = [("plain.pdf", {}, "Thumb"),
                 ("image.pdf", {}, "Thumb"),
                 ("forms.pdf", {"TBX_PDF_DRAWING_TIME_LIMIT": "5"}, "$$-2003"),
                 ("image.pdf", {"TBX_PDF_DRAWING_MEMORY_LIMIT_MB": "4"}, "$$-2003")]
        for name, limits, expected in cases:
            with self.subTest(name=name, limits=limits):
                env = dict(self.env, **limits)
                result = subprocess.run(
                    [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                     f'VnFile_CreateThumbnail(""; "{hfs(self.path(name))}"; "Thumb")'],
                    env=env, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.split("\n")[0], expected)

    def test_a_frame_of_a_movie(self):
        movie = self.path("movie.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", movie], check=True)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", movie, "-frames:v", "1",
                        "-vf", "scale=80:60", self.path("reference.png")], check=True)
        output = self.run_lines([self.export("", "movie.mov", "", "frame.jpg")])
        self.assertEqual(output[0], "0")
        self.assertEqual(self.identify("frame.jpg"), "80 60 JPEG")
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name",
                                "-of", "csv=p=0", self.path("frame.jpg")], check=True,
                               capture_output=True, text=True).stdout.strip()
        self.assertEqual(probe, "mjpeg")
        # The thumbnail shows the movie's first frame: close to ffmpeg's own, scaled alike.
        compared = subprocess.run(["compare", "-metric", "RMSE", self.path("frame.jpg"),
                                   self.path("reference.png"), "null:"], capture_output=True,
                                  text=True)
        difference = float(compared.stderr.split("(")[1].split(")")[0])
        self.assertLess(difference, 0.1, compared.stderr)

    def test_raw_previews_and_an_alias_to_a_raw_file(self):
        self.convert("-size", "64x48", "gradient:red-blue", "-quality", "85",
                     self.path("preview.jpg"))
        subprocess.run([MAKE_DNG, self.path("turned.dng"), self.path("preview.jpg"), "6"],
                       check=True)
        subprocess.run([MAKE_DNG, self.path("bare.dng")], check=True)
        output = self.run_lines([
            self.export("-size=32", "turned.dng", "", "turned.jpg"),
            self.export("-GetFullSizeRawThumbnail", "turned.dng", "", "full.jpg"),
            f'VnFile_CreateThumbnail(""; "{hfs(self.path("bare.dng"))}")',
            f'VnFile_CreateAlias(""; "{hfs(self.path("turned.dng"))}"; "{hfs(self.path("raw alias"))}")',
            self.export("-size=32", "raw alias", "", "through-alias.jpg"),
        ])
        self.assertEqual(output[:5], ["0", "0", "$$-2003", "0", "0"])
        # Turned upright: the preview's top (red) is on the right.
        self.assertEqual(self.identify("turned.jpg"), "24 32 JPEG")
        right, left = (subprocess.run(
            ["/usr/bin/convert", self.path("turned.jpg"), "-crop", f"1x1+{x}+16", "-depth", "8",
             "rgb:-"], check=True, capture_output=True).stdout for x in (23, 0))
        self.assertGreater(right[0], right[2] + 100)
        self.assertGreater(left[2], left[0] + 100)
        self.assertEqual(self.identify("full.jpg"), "64 48 JPEG")
        software = subprocess.run(["exiftool", "-s3", "-Software", self.path("full.jpg")],
                                  check=True, capture_output=True, text=True).stdout.strip()
        self.assertEqual(software, "Varnel File Plug-In 11.0.2")
        self.assertEqual(self.identify("through-alias.jpg"), "24 32 JPEG")

    def test_icons_of_a_file_and_a_folder(self):
        with open(self.path("notes.txt"), "w") as handle:
            handle.write("text\n")
        os.makedirs(self.path("folder"))
        output = self.run_lines([
            f'VnFile_ExportToFile(""; VnFile_GetIcon(""; "{hfs(self.path("notes.txt"))}"); '
            f'"{hfs(self.path("notes.png"))}")',
            f'VnFile_ExportToFile(""; VnFile_GetIcon("-size=128"; "{hfs(self.path("folder"))}"; '
            f'"Folder.png"); "{hfs(self.path("folder.png"))}")',
            f'VnFile_GetIcon(""; "{hfs(self.path("folder"))}"; "Folder.png")',
            f'VnFile_GetIcon(""; "{hfs(self.path("missing"))}")',
        ])
        self.assertEqual(output[:4], ["0", "0", "Folder.png", "$$-43"])
        self.assertEqual(self.identify("notes.png"), "64 64 PNG")
        self.assertEqual(self.identify("folder.png"), "128 128 PNG")


if __name__ == "__main__":
    unittest.main()
