"""VnFile_GetFileStructure through tabrix: the box listings of movies made by ffmpeg, compared with
an independent walk in Python and with ffprobe's view of the same files, and its failures."""

import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

MARKER = "@@@@"
CONTAINERS = {b"moov", b"trak", b"udta", b"mdia", b"minf", b"stbl", b"edts", b"dinf", b"ilst",
              b"meta"}


def python_boxes(path):
    """(depth, type, size) of every box, descending into the containers ffmpeg writes."""
    with open(path, "rb") as handle:
        data = handle.read()
    boxes = []

    def walk(start, end, depth):
        position = start
        while position + 8 <= end:
            size, kind = struct.unpack(">I4s", data[position:position + 8])
            boxes.append((depth, kind.decode("latin-1"), size))
            body = position + 8
            if kind == b"meta":
                body += 4
            if kind in CONTAINERS:
                walk(body, position + size, depth + 1)
            position += size

    walk(0, len(data), 0)
    return boxes


def listed_boxes(listing):
    boxes = []
    for line in listing.split("\n"):
        name = line.lstrip("\t")
        if name.startswith("Moviebox "):
            kind, size = name[len("Moviebox "):].split(" of size: ")
            boxes.append((len(line) - len(name), kind, int(size)))
    return boxes


class FilepluginFileStructureTest(harness.FilePluginTestCase):

    def ffmpeg(self, name, *arguments):
        path = os.path.join(self.folder, name)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x48:rate=5:duration=1", *arguments, path], check=True)
        return path

    def answers(self, *calls):
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval"]
        for switches, path in calls:
            command += [f'VnFile_GetFileStructure("{switches}"; "{hfs(path)}")', f'"{MARKER}"']
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        parts = result.stdout.decode("utf-8").split(MARKER + "\n")
        return [part[:-1] for part in parts[:-1]]

    def test_listings_of_an_ffmpeg_movie(self):
        movie = self.ffmpeg("movie.mp4", "-c:v", "mpeg4", "-metadata", "title=Hello")
        plain, xml, verbose, decimal, both = self.answers(
            ("-GetMovieBoxes", movie), ("-GetMovieBoxes -Format=XML", movie),
            ("-GetMovieBoxes -Verbose", movie), ("-GetMovieBoxes -Format=Decimal", movie),
            ("-getmovieboxes -verbose -format=decimal", movie))
        self.assertEqual(listed_boxes(plain), python_boxes(movie))
        # ffprobe agrees on the brand and that the file is one MP4 movie.
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                "format=format_name:format_tags=major_brand,title",
                                "-of", "default=nw=1", movie],
                               capture_output=True, text=True, check=True).stdout
        self.assertIn("TAG:major_brand=isom", probe)
        self.assertIn("\tMayor brand: isom\n", verbose)
        self.assertIn("Handler type: ", verbose)
        self.assertEqual(listed_boxes(verbose), python_boxes(movie))
        self.assertTrue(xml.startswith("<movie>\n   <box>\n"), xml)
        self.assertTrue(xml.endswith("</movie>\n"), xml)
        self.assertEqual(xml.count("<box>"), len(python_boxes(movie)))
        # A location format replaces the listing form: no verbose plain-form lines.
        self.assertEqual(listed_boxes(decimal), python_boxes(movie))
        self.assertNotIn("Handler type: ", both)
        self.assertIn("\tMayor brand: isom\n", both)

    def test_failures(self):
        movie = self.ffmpeg("movie.mp4", "-c:v", "mpeg4")
        picture = self.ffmpeg("picture.jpg", "-frames:v", "1")
        missing = os.path.join(self.folder, "missing.mp4")
        self.assertEqual(
            self.answers(("-Verbose", movie), ("", movie), ("-GetMovieBoxes", picture),
                         ("-GetMovieBoxes", missing)),
            ["$$-50", "$$-50", "$$-4290", "$$-43"])


if __name__ == "__main__":
    unittest.main()
