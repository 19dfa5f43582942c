"""VnFile_SetMovieMetaData and the step "Set MetaData of Movie" through tabrix: the requests a test
companion bundle receives and the files it writes, in place (through a temporary file with the
movie's extension that then takes the source's place) and into new files; the bundle's failures,
an old system and a missing bundle leaving the source as it was; and the shipped bundle writing a
title, a description, a creation date and a location that ffprobe reads back, and copying MPEG-4
Part 2, H.264, HEVC and audio-only movies with every stream kept."""

import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_fileplugin_contents import hfs  # noqa: E402
from test_fileplugin_set_metadata import quoted  # noqa: E402

MOVIE_COMPANION = os.path.join(harness.BUILD_DIR, "tests", "companion", "movies",
                               "Vn7_Glade11020.bundle")
FINDER_INFO = "user.com.apple.FinderInfo"
RESOURCE_FORK = "user.com.apple.ResourceFork"
MOVIE_BYTES = b"original movie bytes\n"


def format_tags(movie):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                            "json", movie], check=True, capture_output=True, text=True)
    return json.loads(probe.stdout)["format"].get("tags", {})


class SetMovieMetaDataTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        self.plugin = self.use_plugin_copy()
        self.companion = os.path.join(self.plugin, "Contents", "Resources",
                                      "Vn7_Glade11020.bundle")
        self.log = os.path.join(self.scratch, "requests.log")
        self.env["TBX_TEST_COMPANION_LOG"] = self.log
        self.movie = self.path("clip.mov")
        with open(self.movie, "wb") as handle:
            handle.write(MOVIE_BYTES)
        os.setxattr(self.movie, FINDER_INFO, b"MooVTVOD" + bytes(24))
        os.setxattr(self.movie, RESOURCE_FORK, b"movie fork")
        os.chmod(self.movie, 0o640)

    def use_test_companion(self):
        if not os.path.isdir(MOVIE_COMPANION):
            self.skipTest("the movie test companion bundle is not built")
        shutil.rmtree(self.companion)
        shutil.copytree(MOVIE_COMPANION, self.companion, symlinks=True)

    def run_lines(self, lines, system="10.15"):
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        result = subprocess.run([harness.TABRIX, "--plugins", self.plugins, "--api-version", "57",
                                 "run", script], env=dict(self.env, TBX_SYSTEM_VERSION=system),
                                capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8").split("\n")[:-1]

    def call(self, switches, source, destination, value):
        return (f"VnFile_SetMovieMetaData({quoted(switches)}; {quoted(hfs(source))}; "
                f"{quoted(hfs(destination) if destination else '')}; {quoted(value)})")

    def step(self, source, destination, value, action):
        return (f'Perform "Set MetaData of Movie" (""; {quoted(hfs(source))}; '
                f'{quoted(hfs(destination))}; {quoted(value)}; {action})')

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as handle:
            return [dict(field.split("=", 1) for field in line.rstrip("\n").split(" ", 4))
                    for line in handle]

    def state(self, path):
        with open(path, "rb") as handle:
            return (handle.read(), os.getxattr(path, FINDER_INFO),
                    os.getxattr(path, RESOURCE_FORK), os.stat(path).st_mode)

    def assert_no_temporary_file(self):
        for folder, _, names in os.walk(self.scratch):
            for name in names:
                self.assertNotIn("_VARNELTMP", name, os.path.join(folder, name))

    def test_requests_reach_the_bundle_and_its_file_takes_the_place_of_the_source(self):
        self.use_test_companion()
        kept = self.state(self.movie)
        lines = [
            self.call("-SetTitle", self.movie, self.path("titled.mov"), "A title"),
            self.call("", self.movie, self.path("none.mov"), "x"),
            self.call("-SetIPTC", self.movie, self.path("none.mov"), "x"),
            *[self.step(self.movie, self.path(f"step{action}.mov"), f"v{action}", action)
              for action in range(1, 7)],
            self.call("-SetDescription", self.movie, None, "In place"),
        ]
        output = self.run_lines(lines)
        self.assertEqual(output, ["0", "$$-50", "$$-50", "0", "error 0", "0", "error 0", "0",
                                  "error 0", "0", "error 0", "0", "error 0", "$$-50", "error 0",
                                  "0"])
        requests = self.requests()
        self.assertEqual(len(requests), 7)
        # A new destination, as the source in place, is written as a staged file reached through
        # its held folder, which takes the destination's name once the bundle has written it.
        def assert_staged(destination):
            self.assertTrue(destination.startswith("/proc/self/fd/"), destination)
            self.assertIn("_VARNELTMP", os.path.basename(destination))
            self.assertTrue(destination.endswith(".mov"), destination)

        self.assertEqual({key: value for key, value in requests[0].items() if key != "destination"},
                         {"code": "4320", "switches": "-SetTitle", "source": self.movie,
                          "value": "A title"})
        assert_staged(requests[0]["destination"])
        step_switches = ["-SetWithXML", "-SetTitle", "-SetDescription", "-SetCreationDate",
                         "-SetGPS"]
        for action, request in enumerate(requests[1:6], start=1):
            self.assertEqual(request["code"], "7320")
            self.assertEqual(request["switches"], step_switches[action - 1])
            assert_staged(request["destination"])
            self.assertEqual(request["value"], f"v{action}")
            with open(self.path(f"step{action}.mov"), "rb") as handle:
                self.assertTrue(handle.read().endswith(MOVIE_BYTES))
        in_place = requests[6]
        self.assertEqual(in_place["source"], self.movie)
        assert_staged(in_place["destination"])
        with open(self.path("titled.mov"), "rb") as handle:
            self.assertEqual(handle.read(), b"movie by test bundle: A title\n" + MOVIE_BYTES)
        # In place the bundle's file took the source's name with the source's information.
        data, *information = self.state(self.movie)
        self.assertEqual(data, b"movie by test bundle: In place\n" + MOVIE_BYTES)
        self.assertEqual(information, list(kept[1:]))
        self.assertFalse(os.path.exists(self.path("none.mov")))
        self.assert_no_temporary_file()

    def test_failures_of_the_bundle_leave_the_source_and_no_new_file(self):
        self.use_test_companion()
        kept = self.state(self.movie)
        new = self.path("new.mov")
        lines = [
            self.call("-SetTitle", self.movie, None, "answer -1"),
            self.call("-SetTitle", self.movie, None, "answer -4225"),
            self.call("-SetTitle", self.movie, None, "write nothing"),
            self.call("-SetTitle", self.movie, None, "write empty"),
            self.call("-SetTitle", self.movie, new, "answer -4225"),
            self.call("-SetTitle", self.movie, new, "write nothing"),
        ]
        self.assertEqual(self.run_lines(lines),
                         ["$$-1", "$$-4225", "$$-2003", "$$-2003", "$$-4225", "$$-2003"])
        self.assertEqual(len(self.requests()), 6)
        self.assertEqual(self.state(self.movie), kept)
        self.assertEqual(os.listdir(self.folder), ["clip.mov"])
        self.assert_no_temporary_file()

    def test_an_old_system_and_a_missing_bundle_answer_before_any_write(self):
        self.use_test_companion()
        kept = self.state(self.movie)
        line = self.call("-SetTitle", self.movie, None, "x")
        self.assertEqual(self.run_lines([line], system="10.9"), ["$$-4221"])
        self.assertEqual(self.requests(), [])
        shutil.rmtree(self.companion)
        self.assertEqual(self.run_lines([line, self.call("-SetTitle", self.movie,
                                                         self.path("new.mov"), "x")]),
                         ["$$-4235", "$$-4235"])
        self.assertEqual(self.state(self.movie), kept)
        self.assertEqual(os.listdir(self.folder), ["clip.mov"])
        self.assert_no_temporary_file()

    def test_the_shipped_bundle_writes_movies_in_place_and_into_new_files(self):
        movie = self.path("film.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-metadata", "title=Old Title", movie], check=True)
        os.setxattr(movie, FINDER_INFO, b"MooVTVOD" + bytes(24))
        copy = self.path("copy.mov")
        values = [("-SetTitle", "New Title"), ("-SetDescription", "Described"),
                  ("-SetCreationDate", "2020-05-06T07:08:09Z"), ("-SetGPS", "48.8584, 2.2945")]
        lines = [self.call(switch, movie, None, value) for switch, value in values]
        lines.append(self.call("-SetTitle", movie, copy, "Copied Title"))
        with open(self.movie, "wb") as handle:
            handle.write(b"plain text, not a movie")
        lines.append(self.call("-SetTitle", self.movie, None, "x"))
        output = self.run_lines(lines)
        self.assertEqual(output[:5], ["0"] * 5)
        self.assertRegex(output[5], r"^\$\$-\d+$")
        tags = format_tags(movie)
        self.assertEqual(tags.get("com.apple.quicktime.title"), "New Title")
        self.assertEqual(tags.get("com.apple.quicktime.description"), "Described")
        self.assertIn("2020-05-06", tags.get("com.apple.quicktime.creationdate", ""))
        # No altitude was given, so none is written.
        self.assertEqual(tags.get("com.apple.quicktime.location.ISO6709"), "+48.8584+002.2945/")
        self.assertEqual(os.getxattr(movie, FINDER_INFO), b"MooVTVOD" + bytes(24))
        self.assertEqual(format_tags(copy).get("com.apple.quicktime.title"), "Copied Title")
        with open(self.movie, "rb") as handle:
            self.assertEqual(handle.read(), b"plain text, not a movie")
        self.assertEqual(sorted(os.listdir(self.folder)), ["clip.mov", "copy.mov", "film.mov"])
        self.assert_no_temporary_file()

    def test_every_kind_of_stream_is_copied_with_the_new_title(self):
        # MPEG-4 Part 2 keeps the frame size out of its sample description: the copy must read it
        # from the stream itself, or the muxer refuses the video.
        video = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1"]
        audio = ["-f", "lavfi", "-i", "sine=frequency=440:duration=1"]
        cases = [
            ("mpeg4.mp4", video + ["-c:v", "mpeg4"]),
            ("mpeg4-audio.mov", video + audio + ["-c:v", "mpeg4", "-c:a", "aac"]),
            ("h264.mp4", video + ["-c:v", "libx264", "-pix_fmt", "yuv420p"]),
            ("hevc.mp4", video + ["-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params",
                                  "log-level=none"]),
            ("audio.m4a", audio + ["-c:a", "aac"]),
        ]
        lines = []
        for name, arguments in cases:
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments, "-shortest",
                            self.path(name)], check=True)
            lines.append(self.call("-SetTitle", self.path(name), self.path("copy-" + name),
                                   "Copied " + name))
            lines.append(self.call("-SetTitle", self.path(name), None, "In place " + name))
        self.assertEqual(self.run_lines(lines), ["0"] * (2 * len(cases)))

        def streams(movie):
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "json", movie],
                                   check=True, capture_output=True, text=True)
            return json.loads(probe.stdout)["streams"]

        for name, _ in cases:
            copy = self.path("copy-" + name)
            self.assertEqual(format_tags(copy).get("com.apple.quicktime.title"), "Copied " + name)
            self.assertEqual(format_tags(self.path(name)).get("com.apple.quicktime.title"),
                             "In place " + name)
            self.assertEqual(streams(copy), streams(self.path(name)), name)
        self.assert_no_temporary_file()


if __name__ == "__main__":
    unittest.main()
