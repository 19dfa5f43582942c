"""Every reader of both plug-ins reads a file to its end, until a read answers nothing, as cat
reads it, and never stops at the length the open file shows: a share's client shows the length it
last learned, and the server may hold more (a file renamed over or appended to there).

On a disk whose status shows half of each file while reads give it whole
(tests/support/shortstatusdisk), each reader (VnFile_GetContents in each of its ways of reading,
VnFile_GetFileHash, Mailvane_File_Read by bytes and by lines) answers what it answers of the same
file on the local disk, and each copy (VnFile_CopyFile with both engines, Mailvane_File_Copy, a
container of Mailvane_File_Import exported) is the whole file; cat reads it whole there. On a
real sshfs share, the readers and copies read a file whole right after the server appended to it
or renamed a longer one over it, once the client had learned its old length, as cat reads it."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402

# Lines ended by line feeds, as the readers by lines and by bytes both read them.
CONTENTS = b"".join(b"line %02d of a file read to its very end\n" % number for number in range(6))
# What the server makes of it: more lines appended, or a longer file renamed over it.
GROWN = CONTENTS + b"".join(b"line %02d the server added later on\n" % n for n in range(6, 10))


def readers(folder_hfs, folder):
    """(name, calculation) of each reader of the file long.txt in the folder."""
    h, p = folder_hfs, folder
    return [
        ("GetContents", f'VnFile_GetContents(""; "{h}:long.txt")'),
        ("GetContents UTF-8", f'VnFile_GetContents("-Encoding=UTF-8"; "{h}:long.txt")'),
        ("GetContents Shift JIS", f'VnFile_GetContents("-Encoding=shiftjis_win"; "{h}:long.txt")'),
        ("GetContents from past the length shown",
         f'VnFile_GetContents(""; "{h}:long.txt"; {len(CONTENTS) * 3 // 4})'),
        ("GetContents of a stretch ending past the length shown",
         f'VnFile_GetContents(""; "{h}:long.txt"; 10; {len(CONTENTS) - 20})'),
        ("GetFileHash", f'VnFile_GetFileHash("-MD5"; "{h}:long.txt")'),
        ("Mailvane_File_Read", f'Mailvane_File_Read("{p}/long.txt")'),
        ("Mailvane_File_Read from past the length shown",
         f'Mailvane_File_Read("{p}/long.txt"; {len(CONTENTS) * 3 // 4})'),
        ("Mailvane_File_Read by lines", f'Mailvane_File_Read("{p}/long.txt"; 0; 0; 1)'),
        ("Mailvane_File_Read of the last lines", f'Mailvane_File_Read("{p}/long.txt"; -2; 0; 1)'),
    ]


def copies(folder_hfs, folder):
    """(name, calculation, the copy's name) of each copy of long.txt in the folder."""
    h, p = folder_hfs, folder
    return [
        ("CopyFile", f'VnFile_CopyFile(""; "{h}:long.txt"; "{h}:copy.txt")', "copy.txt"),
        ("CopyFile -UseCarbonCopy",
         f'VnFile_CopyFile("-UseCarbonCopy"; "{h}:long.txt"; "{h}:copy.txt")', "copy.txt"),
        ("Mailvane_File_Copy", f'Mailvane_File_Copy("{p}/long.txt"; "{p}/copy.txt")', "copy.txt"),
        ("Mailvane_File_Import", f'Mailvane_File_Export(Mailvane_File_Import("{p}/long.txt"); '
                                 f'"{p}"; "imported.txt")', "imported.txt"),
    ]


class ReadersReadToTheEndTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        disk_rig.use_both_plugins(self)
        self.open_scratch_to_other_users()

    def local_answer(self, calculation_of, contents):
        """What the calculation (of a folder's HFS and POSIX paths) answers of long.txt holding
        `contents` on the local disk."""
        folder = self.path("local")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        with open(os.path.join(folder, "long.txt"), "wb") as handle:
            handle.write(contents)
        answer = self.tabrix("--api-version", "57", "eval", calculation_of(hfs(folder), folder),
                             plugins=self.plugins)
        # The disk rig strips every line break that ends an answer.
        return answer.stdout.rstrip("\n")

    def disk_or_skip(self, key):
        disk = disk_rig.DISKS_BY_KEY[key]
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        return disk

    def test_readers_on_a_disk_whose_status_shows_less(self):
        disk = self.disk_or_skip("short-status")
        prepare = {"long.txt": CONTENTS}
        reads = readers("H", "P")
        made = copies("H", "P")
        calls = [{"command": ["/bin/cat", "$CASE/long.txt"], "prepare": prepare},
                 {"command": ["/usr/bin/stat", "-c", "%s", "$CASE/long.txt"], "prepare": prepare}]
        for index in range(len(reads)):
            case = disk_rig.case_folder(self.scratch, len(calls))
            calls.append({"calculation": readers(hfs(case), case)[index][1], "prepare": prepare})
        for index in range(len(made)):
            case = disk_rig.case_folder(self.scratch, len(calls))
            calls.append({"calculation": copies(hfs(case), case)[index][1], "prepare": prepare})
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls)
        if "skip" in found:
            self.skipTest(found["skip"])
        cat, shown, *answers = found["calls"]
        # The disk shows less than it holds, and cat reads it whole all the same.
        self.assertEqual(shown["answer"], str(len(CONTENTS) // 2), shown["errors"])
        self.assertEqual(cat["answer"], CONTENTS.decode().rstrip("\n"), cat["errors"])
        for index, (name, _) in enumerate(reads):
            with self.subTest(reader=name):
                expected = self.local_answer(lambda h, p: readers(h, p)[index][1], CONTENTS)
                self.assertEqual(answers[index]["answer"], expected, answers[index]["errors"])
        for index, (name, _, copy) in enumerate(made):
            call = answers[len(reads) + index]
            with self.subTest(copy=name):
                self.assertEqual(call["tree"].get(copy), ("file", CONTENTS),
                                 (call["answer"], call["errors"]))
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")

    def test_readers_on_sshfs_after_the_server_made_a_file_longer(self):
        disk = self.disk_or_skip("sshfs")
        backing = os.path.join(self.scratch, "backing")
        # Each call reads the file through the share first, so that the client knows its length;
        # then the server appends to it, or renames a longer file over it; then the reader runs.
        script = ('cat "$1/long.txt" > /dev/null && stat -c %s "$1/long.txt" > /dev/null && '
                  'case "$3" in append) printf %s "$4" >> "$2/long.txt" ;; '
                  'rename) printf %s "$4" > "$2/.saved" && mv "$2/.saved" "$2/long.txt" ;; esac && '
                  'shift 4 && exec "$@"')
        changes = {"append": GROWN[len(CONTENTS):], "rename": GROWN}
        # (name, the reader's command line in a folder, what it is checked by: None for cat's
        # answer, a calculation of the folder for the answer on the local disk, or the copy's name).
        tabrix = [harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "eval"]
        checks = [("cat", lambda case: ["/bin/cat", os.path.join(case, "long.txt")], None)]
        checks += [(name, lambda case, i=i: [*tabrix, readers(hfs(case), case)[i][1]],
                    lambda h, p, i=i: readers(h, p)[i][1])
                   for i, (name, _) in enumerate(readers("H", "P"))
                   if "past the length" not in name]
        checks += [(name, lambda case, i=i: [*tabrix, copies(hfs(case), case)[i][1]], copy)
                   for i, (name, _, copy) in enumerate(copies("H", "P"))]
        rows = [(change, check) for change in changes for check in checks]
        calls = []
        for number, (change, (_, command, _)) in enumerate(rows):
            case = disk_rig.case_folder(self.scratch, number)
            calls.append({"command": ["/bin/sh", "-c", script, "sh", case,
                                      os.path.join(backing, f"case-{number}"), change,
                                      changes[change].decode(), *command(case)],
                          "prepare": {"long.txt": CONTENTS}})
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls)
        if "skip" in found:
            self.skipTest(found["skip"])
        for (change, (name, _, expected)), call in zip(rows, found["calls"]):
            with self.subTest(change=change, reader=name):
                if expected is None:
                    self.assertEqual(call["answer"], GROWN.decode().rstrip("\n"),
                                     call["errors"])
                elif isinstance(expected, str):
                    self.assertEqual(call["tree"].get(expected), ("file", GROWN),
                                     (call["answer"], call["errors"]))
                else:
                    self.assertEqual(call["answer"], self.local_answer(expected, GROWN),
                                     call["errors"])

if __name__ == "__main__":
    unittest.main()
