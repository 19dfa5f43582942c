"""Folder renames on FUSE disks that lose what a folder holds when they rename the folder: an
archive through archivemount (a folder it renames still lists its entries at the new name, and
none of them can be found there by name, as mv finds there) and FAT through fusefat (a renamed
folder is empty at its new name, its entries gone for good, as mv finds there); both keep a file
they rename. Each call of both plug-ins that renames a folder (VnFile_MoveFolder with both
engines, Mailvane_Folder_Rename, VnFile_UnZip, which moves the folders it expanded into place)
runs through tabrix as the disk's user (uid 4242) in a fresh folder of its own, on a folder with
files and a subfolder: it answers success with every entry readable at the new name, or an error
with every entry readable at the old name; it never loses one."""

import os
import shlex
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402

# A folder with files, a subfolder of two levels and an empty folder; None is a folder.
FOLDER = {"f/a.txt": b"a, at the top\n", "f/z.txt": b"z, at the top\n",
          "f/sub/b.txt": b"b, one folder down\n", "f/sub/deeper/c.txt": b"c, two down\n",
          "f/empty": None}
RENAMED = {"g" + path[1:]: data for path, data in FOLDER.items()}
EXPANDED = {"docs/a.txt": b"one a\n", "docs/inner/b.txt": b"one b\n"}


def made_then_run(files, command):
    """A command that makes `files` (relative path -> bytes of text) in the call's folder by the
    shell's builtins, as many as they are, then runs `command` there."""
    folders = sorted({os.path.dirname(path) for path in files} - {""})
    script = ["cd \"$1\"", "shift", *(f"mkdir -p {shlex.quote(folder)}" for folder in folders),
              *(f"printf %s {shlex.quote(data.decode())} > {shlex.quote(path)}"
                for path, data in files.items()), "exec \"$@\""]
    return ["/bin/sh", "-ec", "\n".join(script), "sh", "$CASE", *command]


def many_entries(count):
    """A folder f of `count` files, under names FAT writes in two entries of a folder (fusefat
    cuts a name of more entries apart where they cross a block of the folder, as mv finds)."""
    return {f"f/e{number:04}.txt": f"{number}\n".encode() for number in range(count)}


class CallsOnFuseDisks:
    """The runner of calls on FUSE disks, each row (rows() of the test case) in a case folder of
    its own, and the rows run on archivemount and fusefat."""

    def setUp(self):
        super().setUp()
        disk_rig.use_both_plugins(self)
        self.archive = self.path("one-folder.zip")
        with open(self.archive, "wb") as handle:
            handle.write(disk_rig.zip_of({"docs/": b"", **EXPANDED}))
        self.open_scratch_to_other_users()

    def run_rows(self, disk, rows=None, filled=False, lost_by_the_disk=False):
        """Runs `rows` (by default rows()) on the disk (a disk rig's key, or a disk); with
        `filled`, the disk comes with each row's files in its case folder. On a disk whose
        renames lose a folder's entries unknown to the calls (`lost_by_the_disk`), a call that
        renamed the folder answers -36 (the e-mail plug-in its error); one the disk refused
        answers that refusal with every entry where it was."""
        disk = disk_rig.DISKS_BY_KEY[disk] if isinstance(disk, str) else disk
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        rows = rows or self.rows()
        calls = []
        for number, (_, calculation, prepare, _, _) in enumerate(rows):
            case = disk_rig.case_folder(self.scratch, number)
            # Files made one process each would take minutes on fusefat: many are made by a shell.
            if filled or len(prepare) < 100:
                calls.append({"calculation": calculation(hfs(case), case),
                              "prepare": {} if filled else prepare})
                continue
            command = [harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "eval",
                       calculation(hfs(case), case)]
            calls.append({"command": made_then_run(prepare, command)})
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls, timeout=1800)
        if "skip" in found:
            self.skipTest(found["skip"])
        for number, ((row, _, prepared, success, result), call) in enumerate(
                zip(rows, found["calls"])):
            case = disk_rig.case_folder(self.scratch, number)
            with self.subTest(call=row, disk=disk["name"]):
                if lost_by_the_disk and call["tree"] != disk_rig.tree_of(prepared):
                    self.assertTrue(call["answer"].startswith(("$$-36", "ERROR")),
                                    (call["answer"], call["errors"]))
                elif call["answer"] == success(case):
                    self.assertEqual(call["tree"], disk_rig.tree_of(result), call["answer"])
                else:
                    self.assertTrue(call["answer"].startswith(("$$-", "ERROR")),
                                    (call["answer"], call["errors"]))
                    self.assertEqual(call["tree"], disk_rig.tree_of(prepared),
                                     ("an entry is not readable where it was after an error",
                                      call["answer"]))
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")

    def test_archivemount(self):
        self.run_rows("archivemount")

    def test_fusefat(self):
        self.run_rows("fat")


class FolderRenamesOnFuseDisksTest(CallsOnFuseDisks, harness.FilePluginTestCase):

    def rows(self):
        """(key, calculation of the call's folder (HFS path, POSIX path), files made first, what
        its success answers, the files it leaves then)."""
        return [
            ("MoveFolder", lambda h, p: f'VnFile_MoveFolder(""; "{h}:f"; "{h}:g")', FOLDER,
             lambda p: "0", RENAMED),
            ("MoveFolder over an empty folder",
             lambda h, p: f'VnFile_MoveFolder(""; "{h}:f"; "{h}:g")', {**FOLDER, "g": None},
             lambda p: "0", RENAMED),
            ("MoveFolder -UseCarbonCopy",
             lambda h, p: f'VnFile_MoveFolder("-UseCarbonCopy"; "{h}:f"; "{h}:g")', FOLDER,
             lambda p: "0", RENAMED),
            ("Mailvane_Folder_Rename", lambda h, p: f'Mailvane_Folder_Rename("{p}/f"; "g")',
             FOLDER, lambda p: f"Renamed: {p}/f to: g", RENAMED),
            ("UnZip", lambda h, p: f'VnFile_UnZip(""; "{hfs(self.archive)}"; "{h}")', {},
             lambda p: "0", EXPANDED),
        ]

    def many_entry_rows(self, counts):
        """Rows of rows()'s form renaming folders of `counts` entries, each rebuilt entry by entry
        where the disk loses a renamed folder's contents."""
        rows = []
        for count in counts:
            entries = many_entries(count)
            renamed = {"g" + path[1:]: data for path, data in entries.items()}
            rows.append((f"MoveFolder of {count} entries",
                         lambda h, p: f'VnFile_MoveFolder(""; "{h}:f"; "{h}:g")', entries,
                         lambda p: "0", renamed))
        rows.append(("Mailvane_Folder_Rename of 250 entries",
                     lambda h, p: f'Mailvane_Folder_Rename("{p}/f"; "g")', many_entries(250),
                     lambda p: f"Renamed: {p}/f to: g",
                     {"g" + path[1:]: data for path, data in many_entries(250).items()}))
        return rows

    # fusefat under a name no list holds (as a card reader's own client may show): nothing tells
    # that its renames lose a folder's entries, so each folder is renamed and found emptied, as mv
    # finds it; the calls say so. (It refuses a folder renamed over another, as mv finds too.)
    def test_fusefat_under_a_name_no_list_holds(self):
        fat = disk_rig.DISKS_BY_KEY["fat"]
        unknown = {**fat, "name": fat["name"] + ",subtype=cardreader",
                   "setup": [step.replace("rw+,", "rw+,subtype=cardreader,")
                             for step in fat["setup"]]}
        self.assertNotEqual(unknown["setup"], fat["setup"])
        rows = [row for row in self.rows() if row[0] != "UnZip"]
        self.run_rows(unknown, rows, lost_by_the_disk=True)

    def test_folders_of_many_entries_on_fusefat(self):
        self.run_rows("fat", self.many_entry_rows((250,)))

    # fusefat makes each entry of a folder in a time that grows with the folder (a thousand take
    # tens of minutes on a busy machine): the folder of a thousand is written into FAT's image
    # before it is mounted, under names mtools writes in two entries of a folder, as fusefat does.
    def test_a_folder_of_a_thousand_entries_on_fusefat(self):
        entries = {f"f/entry{number:04}.md": f"{number}\n".encode() for number in range(1000)}
        filled = self.path("filled")
        for path, data in entries.items():
            target = os.path.join(filled, "case-0", path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as handle:
                handle.write(data)
        row = ("MoveFolder of 1000 entries",
               lambda h, p: f'VnFile_MoveFolder(""; "{h}:f"; "{h}:g")', entries, lambda p: "0",
               {"g" + path[1:]: data for path, data in entries.items()})
        self.run_rows(disk_rig.fat_filled_with(filled), [row], filled=True)

    def test_folders_of_many_entries_on_archivemount(self):
        self.run_rows("archivemount", self.many_entry_rows((250, 1000)))



if __name__ == "__main__":
    unittest.main()
