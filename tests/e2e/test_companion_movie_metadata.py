"""Movie metadata written by the shipped companion bundle, called through its dispatcher as the
file plug-in calls it: a title read back by ffprobe, and the destination kept whole when the
user may not write beside it or the disk fills up."""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_companion_bundle import dispatch_command, dispatch_environment  # noqa: E402

NOBODY = "65534"


def md5(path):
    with open(path, "rb") as stream:
        return hashlib.md5(stream.read()).hexdigest()


def format_tags(movie):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                            "json", movie], check=True, capture_output=True, text=True)
    return json.loads(probe.stdout)["format"].get("tags", {})


class CompanionMovieMetadataTest(harness.SandboxedTestCase):

    def setUp(self):
        super().setUp()
        self.movies = os.path.join(self.scratch, "movies")
        os.makedirs(self.movies)
        self.source = os.path.join(self.movies, "source.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                        "sine=duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                        "-timecode", "01:00:00:00", "-metadata", "title=Old Title", "-metadata",
                        "comment=Old Comment", self.source], check=True)

    def dispatch(self, requests, prefix=()):
        result = subprocess.run([*prefix, *dispatch_command(requests)],
                                env=dispatch_environment(self.env), capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [answer for answer, _ in json.loads(result.stdout.splitlines()[-1])]

    def test_a_title_is_written_into_a_new_movie_and_the_source_is_never_the_destination(self):
        target = os.path.join(self.movies, "titled.mov")
        not_a_movie = os.path.join(self.movies, "notes.mov")
        with open(not_a_movie, "w") as stream:
            stream.write("plain text")
        before = md5(self.source)
        answers = self.dispatch([
            [4320, "-SetTitle", self.source, target, "Through the bundle"],
            [7320, "-SetWithXML", self.source, os.path.join(self.movies, "listed.mov"),
             "<metadata><comment>Both</comment><year>1999</year></metadata>"],
            [4320, "-SetTitle", self.source, self.source, "Lost?"],
            [4320, "-SetTitle", self.source, os.path.join(self.movies, ".", "source.mov"), "x"],
            [4320, "-SetTitle", self.source, self.movies, "x"],
            [4320, "-SetTitle", not_a_movie, target, "x"],
            [4320, "-SetTitle", os.path.join(self.movies, "missing.mov"), target, "x"],
        ])
        self.assertEqual(answers, [0, 0, -50, -50, -1302, -11828, -43])
        self.assertEqual(md5(self.source), before)
        tags = format_tags(target)
        self.assertEqual(tags.get("com.apple.quicktime.title"), "Through the bundle")
        self.assertNotIn("title", tags)
        self.assertEqual(tags.get("comment"), "Old Comment")
        listed = format_tags(os.path.join(self.movies, "listed.mov"))
        self.assertEqual(listed.get("com.apple.quicktime.comment"), "Both")
        self.assertEqual(listed.get("comment"), "Both")
        self.assertEqual(listed.get("com.apple.quicktime.year"), "1999")
        self.assertEqual(listed.get("title"), "Old Title")
        self.assertEqual(sorted(os.listdir(self.movies)),
                         ["listed.mov", "notes.mov", "source.mov", "titled.mov"])

    def test_a_folder_the_user_may_not_write_keeps_its_destination(self):
        self.open_scratch_to_other_users()
        closed = os.path.join(self.scratch, "closed")
        os.makedirs(closed)
        existing = os.path.join(closed, "existing.mov")
        with open(existing, "w") as stream:
            stream.write("an earlier destination")
        os.chmod(existing, 0o666)
        os.chmod(closed, 0o755)
        answers = self.dispatch(
            [[4320, "-SetTitle", self.source, existing, "Denied"]],
            prefix=["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"])
        self.assertLess(answers[0], 0)
        with open(existing) as stream:
            self.assertEqual(stream.read(), "an earlier destination")
        self.assertEqual(os.listdir(closed), ["existing.mov"])

    def test_a_full_disk_keeps_the_destination_and_leaves_no_temporary_file(self):
        if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace for a small tmpfs")
        small = os.path.join(self.scratch, "small")
        os.makedirs(small)
        existing = os.path.join(small, "existing.mov")
        requests = json.dumps([[4320, "-SetTitle", self.source, existing, "Too big"]])
        command = dispatch_command(json.loads(requests))
        # The tmpfs lives only in the namespace: the check of what is left runs there too.
        script = ('mount -t tmpfs -o size=48k tmpfs "$1" && printf old > "$1/existing.mov" && '
                  'shift && "$@" && ls -A "$(dirname "$0")" && cat "$0"')
        result = subprocess.run(["unshare", "--mount", "sh", "-c", script, existing, small,
                                 *command], env=dispatch_environment(self.env),
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        answers_line, listing, contents = result.stdout.splitlines()
        self.assertEqual(json.loads(answers_line), [[-11807, ""]])
        self.assertEqual(listing, "existing.mov")
        self.assertEqual(contents, "old")


if __name__ == "__main__":
    unittest.main()
