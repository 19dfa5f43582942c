"""The image description of a large file reads its header only: a 3 GB sparse file that is no
image, asked for its description in a tabrix limited to about 1 GB of address space (ulimit -v
1000000), answers as a small file that is no image does; a picture grown to 2 GiB and more tells
its whole size."""

import os
import resource
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

# ulimit -v 1000000: KiB of address space.
ADDRESS_SPACE_LIMIT = 1000000 * 1024


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class ImageHeadersTest(harness.FilePluginTestCase):
    def describe(self, path, address_space=None):
        """The lines tabrix answers to the image description of the file, run in a process of its
        own under the address-space limit when one is given (not for a sanitized build, whose
        shadow memory alone exceeds it)."""
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

        if harness.is_sanitized(harness.TABRIX) or harness.is_sanitized(harness.FILE_PLUGIN_BINARY):
            address_space = None
        result = subprocess.run(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
             f'VnFile_GetMetaData("-GetImageDescription"; {quoted(hfs(path))})'],
            env=self.env, cwd=self.scratch, capture_output=True, timeout=120,
            preexec_fn=limited if address_space is not None else None)
        errors = result.stderr.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, errors)
        return result.stdout.decode("utf-8", "replace").split("\n")[:-1]

    def sparse(self, name, head, size):
        """A file of the head followed by a hole up to the size."""
        path = self.path(name)
        with open(path, "wb") as handle:
            handle.write(head)
            handle.truncate(size)
        return path

    def test_a_large_file_that_is_no_image_answers_as_a_small_one(self):
        # Named as a movie, and named as a picture, which is read a second way when the first
        # cannot tell its kind.
        head = b"\0\0\0\x14ftypqt  \0\0\0\0qt  " + b"\0" * 4076
        for extension in ("mov", "jpg", "tif"):
            with self.subTest(extension=extension):
                small = self.sparse(f"small.{extension}", head, 64 * 1024)
                large = self.sparse(f"large.{extension}", head, 3 * 1000 * 1000 * 1000)
                answer = self.describe(small)
                self.assertEqual(answer, ["$$-4247"])
                self.assertEqual(self.describe(large, ADDRESS_SPACE_LIMIT), answer)

    def test_the_size_of_a_picture_past_2_gib_is_told_whole(self):
        picture = self.path("picture.jpg")
        subprocess.run(["/usr/bin/convert", "-size", "64x48", "gradient:red-blue", picture],
                       check=True)
        with open(picture, "rb") as handle:
            head = handle.read()
        for size in (2**31, 2**32 + 5):
            with self.subTest(size=size):
                path = self.sparse(f"picture-{size}.jpg", head, size)
                answer = self.describe(path, ADDRESS_SPACE_LIMIT)
                self.assertEqual(answer[:2], ["Height: 48", "Width: 64"])
                self.assertIn(f"Data size: {size}", answer)


if __name__ == "__main__":
    unittest.main()
