"""Items at the edges of what a machine holds, through tabrix as a user runs it, each call in its own
process: a file dated 1901 read in three time zones and copied by the catalogue engine, a FIFO and
a socket under both copy engines, a tree 600 folders deep (beyond PATH_MAX) listed and deleted, and
a file that keeps its identity rewritten with a temporary folder too small for its contents."""

import datetime
import os
import shutil
import socket
import stat
import subprocess
import sys
import unittest
import zoneinfo

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

# 20 December 1901 12:00:00 UTC: before 1904, and within the 32 bits of seconds that every Linux
# file system keeps (ext4 with small inodes cuts earlier dates to 13 December 1901).
EARLY = int(datetime.datetime(1901, 12, 20, 12, tzinfo=datetime.timezone.utc).timestamp())
ZONES = ("UTC", "Pacific/Chatham", "America/Sao_Paulo")
DEPTH = 600
LEVEL_NAME = "level-{:04}"
FILES_AT = (1, 2, 300, 599, 600, 600, 600)


def host_timestamp(moment):
    return f"{moment.month}/{moment.day}/{moment.year} {moment.hour}:{moment.minute:02}:{moment.second:02}"


def make_deep_tree(top):
    """600 nested folders under `top`, made through descriptors (the path of the deepest is far
    beyond PATH_MAX), with seven files among them: 607 entries."""
    os.mkdir(top)
    folder = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    file_number = 0
    try:
        for level in range(1, DEPTH + 1):
            name = LEVEL_NAME.format(level)
            os.mkdir(name, dir_fd=folder)
            deeper = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
            os.close(folder)
            folder = deeper
            for _ in range(FILES_AT.count(level)):
                file_number += 1
                made = os.open(f"file-{file_number}.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder)
                os.write(made, b"deep\n")
                os.close(made)
    finally:
        os.close(folder)


class ItemLimitsTest(harness.FilePluginTestCase):

    def answer(self, calculation, zone=None, prefix=()):
        env = dict(self.env)
        if zone:
            env["TZ"] = zone
        command = [*prefix, harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57",
                   "eval", calculation]
        result = subprocess.run(command, env=env, capture_output=True, timeout=280)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8")[:-1]

    @staticmethod
    def call(function, *parameters):
        return f"{function}(" + "; ".join(f'"{parameter}"' for parameter in parameters) + ")"

    def early_item(self, name, folder=False):
        path = self.path(name)
        if folder:
            os.makedirs(path)
        else:
            with open(path, "wb") as handle:
                handle.write(b"old\n")
        return path

    def test_a_date_before_1904(self):
        source = self.early_item("early.txt")
        tree = self.early_item("early tree", folder=True)
        inner = os.path.join(tree, "inner")
        os.makedirs(inner)
        with open(os.path.join(inner, "early.txt"), "wb") as handle:
            handle.write(b"old\n")
        for item in (source, os.path.join(inner, "early.txt"), inner):
            os.utime(item, (EARLY, EARLY))
        for zone in ZONES:
            with self.subTest(zone=zone):
                local = datetime.datetime.fromtimestamp(EARLY, zoneinfo.ZoneInfo(zone))
                self.assertEqual(self.answer(self.call("VnFile_GetTimestampModified", "", hfs(source)), zone),
                                 host_timestamp(local))
                self.assertEqual(self.answer(self.call("VnFile_GetDateModified", "", hfs(source)), zone),
                                 f"{local.month}/{local.day}/{local.year}")
                file_copy = self.path(f"copy {zone.replace('/', ' ')}.txt")
                self.assertEqual(self.answer(self.call("VnFile_CopyFile", "-UseCarbonCopy", hfs(source),
                                                       hfs(file_copy)), zone), "0")
                self.assertEqual(os.stat(file_copy).st_mtime, EARLY)
                folder_copy = self.path(f"tree {zone.replace('/', ' ')}")
                self.assertEqual(self.answer(self.call("VnFile_CopyFolder", "-UseCarbonCopy", hfs(tree),
                                                       hfs(folder_copy)), zone), "0")
                self.assertEqual(os.stat(os.path.join(folder_copy, "inner", "early.txt")).st_mtime, EARLY)
                self.assertEqual(os.stat(os.path.join(folder_copy, "inner")).st_mtime, EARLY)
                self.assertEqual(self.answer(self.call("VnFile_GetTimestampModified", "", hfs(file_copy)), zone),
                                 host_timestamp(local))

    def special_files(self):
        fifo = self.path("pipe")
        os.mkfifo(fifo, 0o640)
        sock = self.path("socket")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(sock)
        listener.close()
        return {"FIFO": fifo, "socket": sock}

    def test_special_files_under_both_engines(self):
        items = self.special_files()
        for kind, item in items.items():
            # A folder holding only the special file.
            holder = self.path(f"holder {kind}")
            os.makedirs(holder)
            shutil.move(item, os.path.join(holder, os.path.basename(item)))
            items[kind] = os.path.join(holder, os.path.basename(item))
        for kind, item in items.items():
            answers = {}
            for switches in ("", "-UseCarbonCopy"):
                with self.subTest(kind=kind, switches=switches, function="CopyFile"):
                    destination = self.path(f"file copy {kind} {switches}")
                    answers["file", switches] = self.answer(
                        self.call("VnFile_CopyFile", switches, hfs(item), hfs(destination)))
                    self.assertTrue(answers["file", switches].startswith("$$"), answers)
                    self.assertFalse(os.path.lexists(destination))
                with self.subTest(kind=kind, switches=switches, function="CopyFolder"):
                    destination = self.path(f"folder copy {kind} {switches}")
                    answers["folder", switches] = self.answer(
                        self.call("VnFile_CopyFolder", switches, hfs(os.path.dirname(item)), hfs(destination)))
                    copied = os.path.join(destination, os.path.basename(item))
                    if kind == "FIFO":
                        # Made anew, as mkfifo would, with its mode.
                        self.assertEqual(answers["folder", switches], "0")
                        self.assertTrue(stat.S_ISFIFO(os.lstat(copied).st_mode))
                        self.assertEqual(stat.S_IMODE(os.lstat(copied).st_mode), 0o640)
                    else:
                        self.assertEqual(answers["folder", switches], "$$-50")
                        self.assertFalse(os.path.lexists(destination))
            self.assertEqual(answers["file", ""], answers["file", "-UseCarbonCopy"])
            self.assertEqual(answers["folder", ""], answers["folder", "-UseCarbonCopy"])

    def test_a_tree_deeper_than_a_path_reaches(self):
        top = self.path("deep")
        make_deep_tree(top)
        expected = subprocess.run(["find", top, "-mindepth", "1", "-printf", "%P\n"], capture_output=True,
                                  check=True, text=True).stdout.splitlines()
        self.assertEqual(len(expected), DEPTH + len(FILES_AT))
        listing = self.answer(self.call("VnFile_ListFolder", "files folders -recursive", hfs(top)))
        self.assertFalse(listing.startswith("$$"), listing[:40])
        self.assertEqual(sorted(listing.splitlines()), sorted(expected))
        copy = self.path("deep copy")
        self.assertEqual(self.answer(self.call("VnFile_CopyFolder", "-UseCarbonCopy", hfs(top), hfs(copy))), "0")
        copied = subprocess.run(["find", copy, "-mindepth", "1", "-printf", "%P\n"], capture_output=True,
                                check=True, text=True).stdout.splitlines()
        self.assertEqual(sorted(copied), sorted(expected))
        for doomed in (top, copy):
            self.assertEqual(self.answer(self.call("VnFile_DeleteFolder", "-deleteAllSubFoldersAndAllContents noWarning",
                                                   hfs(doomed))), "0")
            self.assertFalse(os.path.lexists(doomed))

    def test_a_temporary_folder_too_small_for_the_contents(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("mounting a small private temporary folder needs root and unshare")
        # A file with a second name keeps its identity: its new contents are staged in the
        # temporary folder, a 64 KB file system of this process's own, and copied into it.
        path = self.path("linked.txt")
        with open(path, "wb") as handle:
            handle.write(b"old contents\n")
        os.link(path, self.path("second name.txt"))
        os.chmod(self.env["TMPDIR"], 0o700)
        mounted = ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                   'mount -t tmpfs -o size=64k,mode=0700 tmpfs "$TMPDIR" && exec "$@"', "sh"]
        probe = subprocess.run([*mounted, "true"], env=self.env, capture_output=True)
        if probe.returncode != 0:
            self.skipTest(f"cannot mount a private temporary folder here: {probe.stderr.decode()}")
        text = "line of the new contents\n" * 4000  # 100,000 bytes, within one argument's limit
        old = "old contents\n" * 8000  # 104,000 bytes
        rows = {
            "VnFile_SetContentsOfFile": (self.call("VnFile_SetContentsOfFile", "", hfs(path), text), text),
            "VnFile_ExportToFile": (self.call("VnFile_ExportToFile", "-OverwriteExisting", text, hfs(path)), text),
            "VnFile_Substitute": (self.call("VnFile_Substitute", "", hfs(path), "", "old", "new"),
                                  old.replace("old", "new")),
        }
        for function, (calculation, expected) in rows.items():
            with self.subTest(function=function):
                with open(path, "w") as handle:
                    handle.write(old)
                before = os.stat(path)
                self.assertEqual(self.answer(calculation, prefix=mounted), "0")
                with open(self.path("second name.txt"), "rb") as handle:
                    self.assertEqual(handle.read(), expected.encode())
                after = os.stat(path)
                self.assertEqual((after.st_ino, after.st_nlink), (before.st_ino, 2))
                self.assertEqual(sorted(os.listdir(self.folder)), ["linked.txt", "second name.txt"])

if __name__ == "__main__":
    unittest.main()
