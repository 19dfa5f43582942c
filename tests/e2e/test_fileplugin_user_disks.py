"""The file plug-in's calls that make folders, archives, copies, moves and rewrites, and the e-mail
plug-in's file functions, on every kind
of disk users keep their files on (disk_rig.DISKS: NTFS and exFAT through FUSE, shares with a
forced owner and fixed permissions, a local disk seen as an NFS share sees it), run through tabrix as the disk's user (uid 4242). Each call works in a
fresh folder of its own on the disk and must give its usual answer, leave its usual result, and
leave nothing else there or anywhere on the disk; an UnZip and a CreateZip that run out of room on
a small exFAT disk leave nothing at all."""

import io
import json
import os
import struct
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402

TREE = {"tree/a.txt": b"a, at the top\n", "tree/sub/b.txt": b"b, one folder down\n"}
# A file with Finder information (type and creator) and a resource fork, kept in extended
# attributes where it comes from.
FINDER_INFO = b"TEXTttxt" + bytes(24)
RESOURCE_FORK = b"resource fork bytes " * 50
# Disks that keep no extended attributes: what a copied item keeps in them goes into "._name".
WITHOUT_ATTRIBUTES = ("exfat", "exfat-private")
# Disks that hold no symbolic links.
WITHOUT_LINKS = ("exfat", "exfat-private")
# Disks that fold case: two names differing only in case are one item.
FOLDING_CASE = ("exfat", "exfat-private")


def apple_double_entries(data):
    """The Finder information and resource fork of an AppleDouble file, read as macOS lays it out:
    a table of (id, offset, length) entries after a 26-byte header."""
    magic, version, count = struct.unpack(">II16xH", data[:26])
    if (magic, version) != (0x00051607, 0x00020000):
        return None
    entries = {}
    for index in range(count):
        entry, offset, length = struct.unpack(">III", data[26 + 12 * index:38 + 12 * index])
        entries[entry] = data[offset:offset + length]
    return entries.get(9, b"")[:32], entries.get(2, b"")


def files_of(tree, prefix=""):
    """The files of a findings tree below `prefix`, by path relative to it, with their bytes."""
    return {path[len(prefix):]: data for path, (kind, data) in tree.items()
            if kind == "file" and path.startswith(prefix)}


def folders_of(tree):
    return {path for path, (kind, _) in tree.items() if kind == "folder"}


def movie_title(data, scratch):
    path = os.path.join(scratch, "probed.mov")
    with open(path, "wb") as handle:
        handle.write(data)
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json",
                            path], capture_output=True, text=True)
    os.unlink(path)
    if probe.returncode != 0:
        return None
    return json.loads(probe.stdout)["format"].get("tags", {}).get("com.apple.quicktime.title")


class UserDisksTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        disk_rig.use_both_plugins(self)
        self.sources = self.path("sources")
        os.makedirs(self.sources)
        for relative, data in TREE.items():
            os.makedirs(os.path.join(self.sources, os.path.dirname(relative)), exist_ok=True)
            with open(os.path.join(self.sources, relative), "wb") as handle:
                handle.write(data)
        self.write_source("one-folder.zip",
                          disk_rig.zip_of({"docs/": b"", "docs/a.txt": b"one a\n",
                                           "docs/inner/b.txt": b"one b\n"}))
        self.write_source("several.zip", disk_rig.zip_of({"x.txt": b"several x\n", "y/": b"",
                                                          "y/z.txt": b"several z\n"}))
        self.write_source("linked.zip",
                          disk_rig.zip_with_link({"linked/a.txt": b"linked a\n"}, "linked/to-a",
                                                 "a.txt"))
        self.write_source("cased.zip", disk_rig.zip_of({"d/Readme.txt": b"first\n",
                                                        "d/README.txt": b"second\n"}))
        typed = self.write_source("typed.txt", b"typed words\n")
        os.setxattr(typed, "user.com.apple.FinderInfo", FINDER_INFO)
        os.setxattr(typed, "user.com.apple.ResourceFork", RESOURCE_FORK)
        self.disk_key = None
        self.open_scratch_to_other_users()

    def write_source(self, name, data):
        with open(os.path.join(self.sources, name), "wb") as handle:
            handle.write(data)
        return os.path.join(self.sources, name)

    def movie(self):
        source = os.path.join(self.sources, "film.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x48:rate=10:duration=0.5", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-metadata", "title=Old Title", source], check=True)
        os.chmod(source, 0o644)
        return source

    def rows(self):
        """The table's calls: key, calculation in the call's folder, files made there first, the
        answer (or a function of the call's folder that gives it), and a check of what the folder then holds (which must hold nothing else)."""
        source = hfs(os.path.join(self.sources, "tree"))
        movie = hfs(self.movie())

        def copied(tree, top):
            self.assertEqual(files_of(tree, top + "/"),
                             {path[len("tree/"):]: data for path, data in TREE.items()})
            self.assertEqual(folders_of(tree), {top, top + "/sub"})

        def kept_typed(tree, name):
            # The file's bytes; on a disk without attributes, its Finder information and fork in
            # its companion (elsewhere they stay in attributes, which the listing does not show).
            self.assertEqual(files_of(tree).get(name), b"typed words\n")
            companion = "._" + name
            if self.disk_key in WITHOUT_ATTRIBUTES:
                self.assertEqual(set(tree), {name, companion})
                self.assertEqual(apple_double_entries(tree[companion][1]),
                                 (FINDER_INFO, RESOURCE_FORK))
            else:
                self.assertEqual(set(tree), {name})

        typed = hfs(os.path.join(self.sources, "typed.txt"))

        def zipped(tree):
            self.assertEqual(set(tree), {"out.zip"})
            with zipfile.ZipFile(io.BytesIO(tree["out.zip"][1])) as archive:
                self.assertEqual({name: archive.read(name) for name in archive.namelist()
                                  if not name.endswith("/")}, TREE)

        return [
            ("UnZip of one folder",
             lambda case: f'VnFile_UnZip(""; "{hfs(self.sources)}:one-folder.zip"; "{hfs(case)}")',
             {}, "0",
             lambda tree: self.assertEqual(
                 (files_of(tree), folders_of(tree)),
                 ({"docs/a.txt": b"one a\n", "docs/inner/b.txt": b"one b\n"},
                  {"docs", "docs/inner"}))),
            ("UnZip into a folder named after the archive",
             lambda case: f'VnFile_UnZip(""; "{hfs(self.sources)}:several.zip"; "{hfs(case)}")',
             {}, "0",
             lambda tree: self.assertEqual(
                 (files_of(tree), folders_of(tree)),
                 ({"several/x.txt": b"several x\n", "several/y/z.txt": b"several z\n"},
                  {"several", "several/y"}))),
            # exFAT holds no links: unzip leaves the link out without a word, and the call says
            # that an entry was left out.
            ("UnZip of a folder with a link",
             lambda case: f'VnFile_UnZip(""; "{hfs(self.sources)}:linked.zip"; "{hfs(case)}")',
             {}, "$$-4282" if self.disk_key in WITHOUT_LINKS else "0",
             lambda tree: self.assertEqual(
                 tree, {"linked": ("folder", None), "linked/a.txt": ("file", b"linked a\n"),
                        **({} if self.disk_key in WITHOUT_LINKS
                           else {"linked/to-a": ("link", b"a.txt")})})),
            # A disk that folds case writes both entries into one item, without a word from
            # unzip: the call says that an entry was left out, the rest in place.
            ("UnZip of two names differing only in case",
             lambda case: f'VnFile_UnZip(""; "{hfs(self.sources)}:cased.zip"; "{hfs(case)}")',
             {}, "$$-4282" if self.disk_key in FOLDING_CASE else "0",
             lambda tree: self.assertEqual(
                 (len(files_of(tree, "d/")), folders_of(tree)),
                 (1 if self.disk_key in FOLDING_CASE else 2, {"d"}))),
            ("CreateFolder",
             lambda case: f'VnFile_CreateFolder(""; "{hfs(case)}:made")', {}, "0",
             lambda tree: self.assertEqual(tree, {"made": ("folder", None)})),
            ("CopyFolder",
             lambda case: f'VnFile_CopyFolder(""; "{source}"; "{hfs(case)}:copy")', {}, "0",
             lambda tree: copied(tree, "copy")),
            ("CopyFolder -UseCarbonCopy",
             lambda case: f'VnFile_CopyFolder("-UseCarbonCopy"; "{source}"; "{hfs(case)}:copy")',
             {}, "0", lambda tree: copied(tree, "copy")),
            ("CreateZip",
             lambda case: f'VnFile_CreateZip(""; "{source}"; "{hfs(case)}:out.zip")', {}, "0",
             zipped),
            ("SetContentsOfFile",
             lambda case: f'VnFile_SetContentsOfFile("-Encoding=UTF8"; "{hfs(case)}:notes.txt"; '
                          '"new words")',
             {"notes.txt": b"old words\n"}, "0",
             lambda tree: self.assertEqual(tree, {"notes.txt": ("file", b"new words")})),
            ("Substitute",
             lambda case: f'VnFile_Substitute(""; "{hfs(case)}:notes.txt"; ""; "old"; "new")',
             {"notes.txt": b"old words\n"}, "0",
             lambda tree: self.assertEqual(tree, {"notes.txt": ("file", b"new words\n")})),
            ("CopyFile -UseCarbonCopy of a file with Finder information and a fork",
             lambda case: f'VnFile_CopyFile("-UseCarbonCopy"; "{typed}"; "{hfs(case)}:typed.txt")',
             {}, "0", lambda tree: kept_typed(tree, "typed.txt")),
            ("CopyFile of a file with Finder information and a fork",
             lambda case: f'VnFile_CopyFile(""; "{typed}"; "{hfs(case)}:typed.txt")',
             {}, "0", lambda tree: kept_typed(tree, "typed.txt")),
            ("CopyFile onto a name that is there",
             lambda case: f'VnFile_CopyFile(""; "{typed}"; "{hfs(case)}:there.txt")',
             {"there.txt": b"there\n"}, "$$-48",
             lambda tree: self.assertEqual(tree, {"there.txt": ("file", b"there\n")})),
            ("MoveFile to a free name",
             lambda case: f'VnFile_MoveFile(""; "{hfs(case)}:a.txt"; "{hfs(case)}:moved.txt")',
             {"a.txt": b"a\n"}, "0",
             lambda tree: self.assertEqual(tree, {"moved.txt": ("file", b"a\n")})),
            ("MoveFile onto a name that is there",
             lambda case: f'VnFile_MoveFile(""; "{hfs(case)}:a.txt"; "{hfs(case)}:there.txt")',
             {"a.txt": b"a\n", "there.txt": b"there\n"}, "$$-48",
             lambda tree: self.assertEqual(tree, {"a.txt": ("file", b"a\n"),
                                                  "there.txt": ("file", b"there\n")})),
            ("ExchangeFiles",
             lambda case: f'VnFile_ExchangeFiles(""; "{hfs(case)}:one.txt"; "{hfs(case)}:two.txt")',
             {"one.txt": b"one\n", "two.txt": b"two\n"}, "0",
             lambda tree: self.assertEqual(tree, {"one.txt": ("file", b"two\n"),
                                                  "two.txt": ("file", b"one\n")})),
            ("UnZip -OverwriteExisting onto a file that is there",
             lambda case: (f'VnFile_UnZip("-OverwriteExisting"; "{hfs(self.sources)}:'
                           f'one-folder.zip"; "{hfs(case)}")'),
             {"docs/a.txt": b"old a\n"}, "0",
             lambda tree: self.assertEqual(
                 (files_of(tree), folders_of(tree)),
                 ({"docs/a.txt": b"one a\n", "docs/inner/b.txt": b"one b\n"},
                  {"docs", "docs/inner"}))),
            ("SetMovieMetaData",
             lambda case: f'VnFile_SetMovieMetaData("-SetTitle"; "{movie}"; "{hfs(case)}:out.mov"; '
                          '"New Title")',
             {}, "0",
             lambda tree: (self.assertEqual(set(tree), {"out.mov"}),
                           self.assertEqual(movie_title(tree["out.mov"][1], self.scratch),
                                            "New Title"))),
            # The e-mail plug-in's file functions take POSIX paths and answer texts naming them.
            ("Mailvane_Folder_Create",
             lambda case: f'Mailvane_Folder_Create("{case}/made")', {},
             lambda case: f"Created: {case}/made",
             lambda tree: self.assertEqual(tree, {"made": ("folder", None)})),
            ("Mailvane_File_Write -Backup over a file that is there",
             lambda case: f'Mailvane_File_Write("new"; "{case}/x.txt"; "Backup")',
             {"x.txt": b"old\n"}, lambda case: f"Wrote to file: {case}/x.txt",
             lambda tree: self.assertEqual(tree, {"x.txt": ("file", b"new"),
                                                  "x Backup.txt": ("file", b"old\n")})),
            ("Mailvane_File_Copy",
             lambda case: f'Mailvane_File_Copy("{case}/x.txt"; "{case}/y.txt")',
             {"x.txt": b"x\n"}, lambda case: f"Copied: {case}/x.txt to: {case}/y.txt",
             lambda tree: self.assertEqual(tree, {"x.txt": ("file", b"x\n"),
                                                  "y.txt": ("file", b"x\n")})),
            ("Mailvane_File_Move",
             lambda case: f'Mailvane_File_Move("{case}/x.txt"; "{case}/y.txt")',
             {"x.txt": b"x\n"}, lambda case: f"Moved: {case}/x.txt to: {case}/y.txt",
             lambda tree: self.assertEqual(tree, {"y.txt": ("file", b"x\n")})),
            ("Mailvane_File_Export",
             lambda case: f'Mailvane_File_Export("text"; "{case}"; "out.txt")', {},
             lambda case: f"Exported file to: {case}",
             lambda tree: self.assertEqual(tree, {"out.txt": ("file", b"text")})),
        ]

    def run_table(self, disk):
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        self.disk_key = disk["key"]
        rows = self.rows()
        calls = [{"calculation": calculation(disk_rig.case_folder(self.scratch, number)),
                  "prepare": prepare}
                 for number, (_, calculation, prepare, _, _) in enumerate(rows)]
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls)
        if "skip" in found:
            self.skipTest(found["skip"])
        for number, ((key, _, _, answer, check), call) in enumerate(zip(rows, found["calls"])):
            with self.subTest(call=key, disk=disk["name"]):
                if callable(answer):
                    answer = answer(disk_rig.case_folder(self.scratch, number))
                self.assertEqual(call["answer"], answer, call["errors"])
                check(call["tree"])
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")

    def test_a_full_small_exfat_disk_keeps_nothing_of_a_failed_unzip_or_createzip(self):
        disk = dict(disk_rig.DISKS_BY_KEY["exfat"], size_mb=16)
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        # More than the disk holds, and nothing zip can make smaller; two items at the top, so
        # that UnZip makes a folder named after the archive first.
        big = {f"big/{number}.bin": os.urandom(4 << 20) for number in range(5)}
        archive = self.write_source("big.zip",
                                    disk_rig.zip_of({**big, "readme.txt": b"five parts\n"}))
        for relative, data in big.items():
            os.makedirs(os.path.join(self.sources, os.path.dirname(relative)), exist_ok=True)
            with open(os.path.join(self.sources, relative), "wb") as handle:
                handle.write(data)
        self.open_scratch_to_other_users()
        rows = [
            lambda case: f'VnFile_UnZip(""; "{hfs(archive)}"; "{hfs(case)}")',
            lambda case: (f'VnFile_CreateZip(""; "{hfs(self.sources)}:big"; '
                          f'"{hfs(case)}:big.zip")'),
        ]
        found = disk_rig.run_calls(
            disk, self.scratch, harness.TABRIX, self.plugins, self.env,
            [{"calculation": row(disk_rig.case_folder(self.scratch, number))}
             for number, row in enumerate(rows)])
        if "skip" in found:
            self.skipTest(found["skip"])
        for name, call in zip(("UnZip", "CreateZip"), found["calls"]):
            with self.subTest(call=name):
                self.assertNotEqual(call["answer"], "0", call["errors"])
                self.assertEqual(call["tree"], {}, f"{name} answered {call['answer']}")
        self.assertEqual(found["after"], found["before"])


# One test a kind of disk, on the kinds this table was written for (every file function runs on
# every kind of the rig in test_file_functions_on_every_disk.py).
TABLE_DISKS = ("ntfs", "exfat", "exfat-private", "share-other-owner", "share-caller-owner",
               "network-share-seam")
for _disk in (disk_rig.DISKS_BY_KEY[key] for key in TABLE_DISKS):
    setattr(UserDisksTest, "test_every_call_on_" + _disk["key"].replace("-", "_"),
            lambda self, disk=_disk: self.run_table(disk))


if __name__ == "__main__":
    unittest.main()
