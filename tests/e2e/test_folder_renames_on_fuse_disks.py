"""Folder renames on FUSE disks that answer a folder's rename with success and lose what it held:
an archive through archivemount (refuses no-replace renames; a folder it renames still lists its
entries at the new name, and none of them can be found there by name, as mv finds there) and FAT
through fusefat (a renamed folder is empty at its new name, as mv finds there). Each call of both
plug-ins that renames a folder (VnFile_MoveFolder with both engines, Mailvane_Folder_Rename,
VnFile_UnZip, which moves the folders it expanded into place) runs through tabrix as the disk's
user (uid 4242) in a fresh folder of its own: it answers success only with every file of the
folder at its new name, and otherwise an error."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402

FOLDER = {"f/a.txt": b"a, at the top\n", "f/sub/b.txt": b"b, one folder down\n"}
RENAMED = {"g/a.txt": b"a, at the top\n", "g/sub/b.txt": b"b, one folder down\n"}
EXPANDED = {"docs/a.txt": b"one a\n", "docs/inner/b.txt": b"one b\n"}


def files_of(tree):
    return {path: data for path, (kind, data) in tree.items() if kind == "file"}


class FolderRenamesOnFuseDisksTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        disk_rig.use_both_plugins(self)
        self.archive = self.path("one-folder.zip")
        with open(self.archive, "wb") as handle:
            handle.write(disk_rig.zip_of({"docs/": b"", **EXPANDED}))
        self.open_scratch_to_other_users()

    def rows(self):
        """(key, calculation of the call's folder (HFS path, POSIX path), files made first, what
        its success answers, the files it leaves then)."""
        return [
            ("MoveFolder", lambda h, p: f'VnFile_MoveFolder(""; "{h}:f"; "{h}:g")', FOLDER,
             lambda p: "0", RENAMED),
            ("MoveFolder -UseCarbonCopy",
             lambda h, p: f'VnFile_MoveFolder("-UseCarbonCopy"; "{h}:f"; "{h}:g")', FOLDER,
             lambda p: "0", RENAMED),
            ("Mailvane_Folder_Rename", lambda h, p: f'Mailvane_Folder_Rename("{p}/f"; "g")',
             FOLDER, lambda p: f"Renamed: {p}/f to: g", RENAMED),
            ("UnZip", lambda h, p: f'VnFile_UnZip(""; "{hfs(self.archive)}"; "{h}")', {},
             lambda p: "0", EXPANDED),
        ]

    def run_rows(self, key):
        disk = disk_rig.DISKS_BY_KEY[key]
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        rows = self.rows()
        calls = []
        for number, (_, calculation, prepare, _, _) in enumerate(rows):
            case = disk_rig.case_folder(self.scratch, number)
            calls.append({"calculation": calculation(hfs(case), case), "prepare": prepare})
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls)
        if "skip" in found:
            self.skipTest(found["skip"])
        # What the disk lost of a folder it renamed stays on it out of reach, where no call can
        # take it away.
        unreachable = set()
        for number, ((row, _, _, success, result), call) in enumerate(zip(rows, found["calls"])):
            case = disk_rig.case_folder(self.scratch, number)
            with self.subTest(call=row, disk=disk["name"]):
                if call["answer"] == success(case):
                    self.assertEqual(files_of(call["tree"]), result, call["answer"])
                else:
                    self.assertTrue(call["answer"].startswith(("$$-", "ERROR")),
                                    (call["answer"], call["errors"]))
                    unreachable.add(os.path.basename(case))
        self.assertEqual([path for path in found["after"]
                          if path.split("/")[0] not in unreachable], found["before"],
                         "the calls left items on the disk")

    def test_archivemount(self):
        self.run_rows("archivemount")

    def test_fusefat(self):
        self.run_rows("fat")


if __name__ == "__main__":
    unittest.main()
