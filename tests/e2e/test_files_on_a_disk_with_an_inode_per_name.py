"""Exchanges, backups and new files on a disk that takes no rename flags and shows each name of a
file with an inode number of its own, as an sshfs share does: each call answers as on a local disk
and leaves nothing behind (no temporary name, no second name, no staging folder). The disk is the
scratch folder seen through two preloaded seams: the network-share seam (no rename flags, no
locks) and the inode-per-name seam."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

SEAMS = [os.path.join(harness.BUILD_DIR, "lib", "test", name)
         for name in ("libtbx_inode_per_name_seam.so", "libtbx_network_share_seam.so")]


def tree_of(folder):
    """Every item under the folder: relative path -> bytes of a file, or None for a folder."""
    found = {}
    for parent, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(parent, name), folder)] = None
        for name in files:
            with open(os.path.join(parent, name), "rb") as handle:
                found[os.path.relpath(os.path.join(parent, name), folder)] = handle.read()
    return found


class FilesOnADiskWithAnInodePerNameTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        missing = [seam for seam in SEAMS if not os.path.exists(seam)]
        if missing:
            self.skipTest(f"{missing[0]} is not built")
        self.env = harness.with_preloaded(self.env, {"LD_PRELOAD": " ".join(SEAMS)})
        # The seams show a file's two names as sshfs does, or the rows prove nothing.
        probe = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import os, sys; os.link(sys.argv[1], sys.argv[2]); "
             "print(os.stat(sys.argv[1]).st_ino != os.stat(sys.argv[2]).st_ino); "
             "os.unlink(sys.argv[2])",
             self.write("probe", b""), self.path("probe second name")],
            env=self.env, capture_output=True, text=True, check=True)
        self.assertEqual(probe.stdout, "True\n", probe.stderr)
        os.unlink(self.path("probe"))

    def write(self, name, data):
        with open(self.path(name), "wb") as handle:
            handle.write(data)
        return self.path(name)

    def answer(self, calculation):
        return self.tabrix("eval", calculation).stdout[:-1]

    def test_each_call_answers_as_on_a_local_disk_and_leaves_nothing(self):
        rows = [
            ("VnFile_ExchangeFiles",
             {"one.txt": b"one\n", "two.txt": b"two\n"},
             lambda: f'VnFile_ExchangeFiles(""; "{hfs(self.path("one.txt"))}"; '
                     f'"{hfs(self.path("two.txt"))}")',
             "0", {"one.txt": b"two\n", "two.txt": b"one\n"}),
            ("Mailvane_File_Write with Backup over a file that is there",
             {"x.txt": b"old\n"},
             lambda: f'Mailvane_File_Write("new"; "{self.path("x.txt")}"; "Backup")',
             f"Wrote to file: {self.path('x.txt')}", {"x.txt": b"new", "x Backup.txt": b"old\n"}),
            ("VnFile_ExportToFile into a new file, through the staging road",
             {},
             lambda: f'VnFile_ExportToFile(""; "exported"; "{hfs(self.path("export.txt"))}")',
             "0", {"export.txt": b"exported"}),
        ]
        for name, before, calculation, answer, after in rows:
            with self.subTest(name):
                for entry in os.listdir(self.folder):
                    os.unlink(self.path(entry))
                for entry, data in before.items():
                    self.write(entry, data)
                self.assertEqual(self.answer(calculation()), answer)
                self.assertEqual(tree_of(self.folder), after)
                self.assertEqual(tree_of(self.env["TMPDIR"]), {})


if __name__ == "__main__":
    unittest.main()
