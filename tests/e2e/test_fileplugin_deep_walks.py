"""Folder walks of trees of any depth and on disks without inode numbers, through tabrix as a user
runs it, each call in its own process: a chain of 3,000 folders (a path of 33,000 bytes) listed,
sized, copied by both engines and deleted, under the usual descriptor limits (soft 1,024, hard
4,096) as du, cp and rm work there; and the walks of a tree listed as a FUSE disk without inode
numbers lists it (the preloaded seam gives every entry the inode 4294967295, with or without its
type), where the item's status gives its real number."""

import os
import resource
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

INODELESS_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_inodeless_disk_seam.so")
DEPTH = 3000
# Level names of ten bytes, so that the deepest path is about 33,000 bytes long.
LEVEL_NAME = "level-{:04}"
# The levels that hold a file, and the file's size there.
FILES_AT = {1: 11, 1000: 1000, 2000: 2000, 2999: 2999, 3000: 3000}
# The descriptor limits of a usual login.
DESCRIPTOR_LIMITS = (1024, 4096)


def make_chain(top, depth):
    """`depth` nested folders under `top`, made through descriptors, with a file at each level of
    FILES_AT within the depth; answers the names of every entry, relative to `top`, and the total
    size of the files."""
    os.mkdir(top)
    folder = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    relative, names, total = "", [], 0
    try:
        for level in range(1, depth + 1):
            name = LEVEL_NAME.format(level)
            os.mkdir(name, dir_fd=folder)
            deeper = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
            os.close(folder)
            folder = deeper
            relative = f"{relative}{name}" if not relative else f"{relative}/{name}"
            names.append(relative)
            if level in FILES_AT:
                made = os.open("file.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder)
                os.write(made, b"x" * FILES_AT[level])
                os.close(made)
                names.append(f"{relative}/file.txt")
                total += FILES_AT[level]
    finally:
        os.close(folder)
    return names, total


def chain_entries(top):
    """Every entry below `top`, relative to it, walked through descriptors (deeper than Python's
    own walks go)."""
    found = subprocess.run(["find", top, "-mindepth", "1", "-printf", "%P\n"], check=True,
                           capture_output=True, text=True).stdout.split("\n")[:-1]
    return sorted(found)


class DeepWalksTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        # Deeper than Python's own tree removal can go.
        self.addCleanup(subprocess.run, ["rm", "-rf", self.folder], check=True)

    def answer(self, calculation, limits=None, extra_env=None):
        def limited():
            resource.setrlimit(resource.RLIMIT_NOFILE, limits)

        env = harness.with_preloaded(self.env, extra_env or {})
        result = subprocess.run(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval", calculation], env=env,
            capture_output=True, timeout=600, preexec_fn=limited if limits else None)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8")[:-1]

    @staticmethod
    def call(function, *parameters):
        return f"{function}(" + "; ".join(f'"{parameter}"' for parameter in parameters) + ")"

    def test_a_chain_of_3000_folders_is_walked_whole_under_the_usual_descriptor_limits(self):
        top = self.path("chain")
        names, total = make_chain(top, DEPTH)
        listing = self.answer(self.call("VnFile_ListFolder", "files folders -recursive -dontencodeslash",
                                        hfs(top)), DESCRIPTOR_LIMITS)
        self.assertEqual(sorted(listing.split("\n")), sorted(names))
        self.assertEqual(self.answer(self.call("VnFile_GetFolderSize", "", hfs(top)), DESCRIPTOR_LIMITS),
                         str(total))
        for switches in ("", "-UseCarbonCopy"):
            with self.subTest(copy=switches):
                copy = self.path(f"copy {switches}")
                self.assertEqual(self.answer(self.call("VnFile_CopyFolder", switches, hfs(top), hfs(copy)),
                                             DESCRIPTOR_LIMITS), "0")
                self.assertEqual(chain_entries(copy), sorted(names))
        self.assertEqual(self.answer(self.call("VnFile_DeleteFolder", "-deleteAllSubFoldersAndAllContents noWarning",
                                               hfs(top)), DESCRIPTOR_LIMITS), "0")
        self.assertFalse(os.path.lexists(top))

    def test_walks_of_a_disk_without_inode_numbers(self):
        for types in ("given", "unknown"):
            extra = {"LD_PRELOAD": INODELESS_SEAM,
                     "TBX_SEAM_TYPES_UNKNOWN": "1" if types == "unknown" else "0"}
            with self.subTest(types=types):
                top = self.path(f"tree {types}")
                os.makedirs(os.path.join(top, "inner", "deeper"))
                for name, size in (("a.txt", 3), ("inner/b.txt", 5), ("inner/deeper/c.txt", 7)):
                    with open(os.path.join(top, name), "wb") as handle:
                        handle.write(b"x" * size)
                expected = sorted(["a.txt", "inner", "inner/b.txt", "inner/deeper", "inner/deeper/c.txt"])
                listing = self.answer(self.call("VnFile_ListFolder", "files folders -recursive -dontencodeslash",
                                                hfs(top)), extra_env=extra)
                self.assertEqual(sorted(listing.split("\n")), expected)
                self.assertEqual(self.answer(self.call("VnFile_GetFolderSize", "", hfs(top)), extra_env=extra),
                                 "15")
                for switches in ("", "-UseCarbonCopy"):
                    copy = self.path(f"copy {types} {switches}")
                    self.assertEqual(self.answer(self.call("VnFile_CopyFolder", switches, hfs(top), hfs(copy)),
                                                 extra_env=extra), "0", switches)
                    self.assertEqual(chain_entries(copy), expected)
                self.assertEqual(self.answer(self.call("VnFile_DeleteFolder",
                                                       "-deleteAllSubFoldersAndAllContents noWarning", hfs(top)),
                                             extra_env=extra), "0")
                self.assertFalse(os.path.lexists(top))


if __name__ == "__main__":
    unittest.main()
