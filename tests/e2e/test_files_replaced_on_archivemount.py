"""Files put in the place of others by rename on an archive through archivemount, which answers a
rename of a file over another with success, keeps the old file at the name and drops the one
renamed (as mv finds there), and on FAT through fusefat beside it. Each call of both plug-ins that
puts a file in place of another (VnFile_UnZip -OverwriteExisting onto a file that is there,
VnFile_SetContentsOfFile, VnFile_ExportToFile -OverwriteExisting, Mailvane_File_Write over a file
that is there) and each move onto a file that is there (VnFile_MoveFile, Mailvane_File_Move) runs
through tabrix as the disk's user (uid 4242) in a fresh folder of its own, as the folder renames
there run: it answers success with the new contents at the name and nothing else beside them, or
an error with the old contents there; never success with the old ones."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import test_folder_renames_on_fuse_disks as folder_renames  # noqa: E402
from harness import hfs  # noqa: E402

OLD = b"the old words\n"
MOVED = {"a.txt": b"the moved words\n", "b.txt": OLD}


class FilesReplacedOnFuseDisksTest(folder_renames.CallsOnFuseDisks, harness.FilePluginTestCase):
    """The rows of the folder renames' runner (its archive expands to folder_renames.EXPANDED)."""

    def rows(self):
        archive = hfs(self.archive)
        return [
            ("UnZip -OverwriteExisting onto a file that is there",
             lambda h, p: f'VnFile_UnZip("-OverwriteExisting"; "{archive}"; "{h}")',
             {"docs/a.txt": OLD}, lambda p: "0", folder_renames.EXPANDED),
            ("SetContentsOfFile",
             lambda h, p: f'VnFile_SetContentsOfFile(""; "{h}:a.txt"; "new words")',
             {"a.txt": OLD}, lambda p: "0", {"a.txt": b"new words"}),
            ("ExportToFile -OverwriteExisting",
             lambda h, p: f'VnFile_ExportToFile("-OverwriteExisting"; "new words"; "{h}:a.txt")',
             {"a.txt": OLD}, lambda p: "0", {"a.txt": b"new words"}),
            ("Mailvane_File_Write over a file that is there",
             lambda h, p: f'Mailvane_File_Write("new words"; "{p}/a.txt"; "Overwrite")',
             {"a.txt": OLD}, lambda p: f"Wrote to file: {p}/a.txt", {"a.txt": b"new words"}),
            ("MoveFile onto a file that is there",
             lambda h, p: f'VnFile_MoveFile(""; "{h}:a.txt"; "{h}:b.txt")', MOVED,
             lambda p: "0", {"b.txt": MOVED["a.txt"]}),
            ("Mailvane_File_Move onto a file that is there",
             lambda h, p: f'Mailvane_File_Move("{p}/a.txt"; "{p}/b.txt")', MOVED,
             lambda p: f"Moved: {p}/a.txt to: {p}/b.txt", {"b.txt": MOVED["a.txt"]}),
        ]


if __name__ == "__main__":
    unittest.main()
