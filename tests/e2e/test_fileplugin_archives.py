"""Zip archives through tabrix: VnFile_CreateZip, VnFile_GetZipInfo, VnFile_UnZip and their steps
run Info-ZIP's zip, zipinfo and unzip. Archives are read and made by Python's zipfile, listings
compared with zipinfo's own, names that a shell would act on passed through untouched, stand-in
tools put first on the search path, and AppleDouble entries of archives made on macOS merged
into the Finder information, resource forks and attributes of the expanded items."""

import os
import shutil
import stat
import struct
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

MARKER = "@@@@"
FINDER_INFO = "user.com.apple.FinderInfo"
RESOURCE_FORK = "user.com.apple.ResourceFork"
# Names a shell would act on: quotes, command substitution, a backquote, a backslash, a newline,
# a wildcard and a leading "-".
AWKWARD_NAMES = ["with blank.txt", 'double"quote.txt', "single'quote.txt", "$(touch pwned)",
                 "back`quote`.txt", "back\\slash.txt", "new\nline.txt", "star*.txt", "-leading.txt"]


def apple_double(finder_info=b"", fork=b"", attributes=()):
    """An AppleDouble file as macOS writes it: the Finder information entry (with an "ATTR" block
    of extended attributes after its 32 bytes when there are any) and the resource fork entry."""
    info_offset = 50
    attribute_block = b""
    if attributes:
        block_start = info_offset + 32 + 2
        names = [(name.encode() + b"\0", value) for name, value in attributes]
        entries_length = sum((11 + len(name) + 3) & ~3 for name, _ in names)
        data_start = block_start + 36 + entries_length
        offset = data_start
        entries = b""
        data = b""
        for name, value in names:
            entry = struct.pack(">IIHB", offset, len(value), 0, len(name)) + name
            entries += entry + b"\0" * (-len(entry) % 4)
            data += value
            offset += len(value)
        attribute_block = b"\0\0" + struct.pack(">IIIII12xHH", 0x41545452, 0, offset, data_start,
                                                len(data), 0, len(names)) + entries + data
    info_length = 32 + len(attribute_block)
    fork_offset = info_offset + info_length
    header = struct.pack(">II16xH", 0x00051607, 0x00020000, 2)
    header += struct.pack(">III", 9, info_offset, info_length)
    header += struct.pack(">III", 2, fork_offset, len(fork))
    return header + finder_info.ljust(32, b"\0") + attribute_block + fork


def write_zip(path, entries):
    """A Python-made archive: (name, bytes) pairs; a name ending with "/" is a folder entry, a
    (name, bytes, "link") triple a symbolic link to the bytes."""
    with zipfile.ZipFile(path, "w") as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry[0])
            if len(entry) == 3:
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                info.create_system = 3
            elif entry[0].endswith("/"):
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
            else:
                info.external_attr = (stat.S_IFREG | 0o644) << 16
            info.create_system = 3
            archive.writestr(info, entry[1])


def contents_of(folder):
    """Every item below the folder: a file's relative path with its bytes, a folder's with a
    final "/" and None."""
    found = {}
    for path, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(path, name), folder) + "/"] = None
        for name in files:
            with open(os.path.join(path, name), "rb") as handle:
                found[os.path.relpath(os.path.join(path, name), folder)] = handle.read()
    return found


def tree_of(folder):
    """Every item below the folder as a relative path, folders with a final "/"."""
    found = set()
    for path, folders, files in os.walk(folder):
        for name in folders:
            found.add(os.path.relpath(os.path.join(path, name), folder) + "/")
        for name in files:
            found.add(os.path.relpath(os.path.join(path, name), folder))
    return found


class ZipArchivesTest(harness.SandboxedTestCase):
    def setUp(self):
        super().setUp()
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        self.root = os.path.realpath(os.path.join(self.scratch, "work"))
        os.makedirs(self.root)

    def path(self, *names):
        return os.path.join(self.root, *names)

    def write(self, relative, data=b"x"):
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as handle:
            handle.write(data if isinstance(data, bytes) else data.encode())
        return full

    def answers(self, *calculations, timeout=300):
        """Each calculation's result, its carriage returns shown as line feeds."""
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "eval"]
        for calculation in calculations:
            command += [calculation, f'"{MARKER}"']
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=timeout,
                                cwd=self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        parts = result.stdout.decode("utf-8").split(MARKER + "\n")
        self.assertEqual(parts[-1], "")
        return [part[:-1] for part in parts[:-1]]

    def call(self, function, *parameters):
        quoted = "; ".join('"' + parameter.replace('"', '""') + '"' for parameter in parameters)
        return f"{function}({quoted})"

    def answer(self, function, *parameters):
        return self.answers(self.call(function, *parameters))[0]

    def assert_no_pwned(self):
        for folder in (self.scratch, os.path.dirname(__file__)):
            for path, _, files in os.walk(folder):
                self.assertNotIn("pwned", files, path)

    # Create Zip

    def test_names_reach_zip_literally_and_the_entries_are_the_commands(self):
        source = self.path("source folder")
        contents = {}
        for index, name in enumerate(AWKWARD_NAMES):
            relative = os.path.join("nested", name) if index % 2 else name
            contents[relative] = f"contents of {name}\n".encode()
            self.write(os.path.join("source folder", relative), contents[relative])
        single = self.write("-single file.txt", "alone\n")
        got = self.answers(
            self.call("VnFile_CreateZip", "", hfs(source), hfs(self.path("whole.zip"))),
            self.call("VnFile_CreateZip", "-DontAddEnclosingFolder", hfs(source),
                      hfs(self.path("contents.zip"))),
            self.call("VnFile_CreateZip", "", hfs(single), hfs(self.path("single.zip"))),
            self.call("VnFile_CreateZip", "-DontAddEnclosingFolder", hfs(single),
                      hfs(self.path("single2.zip"))))
        self.assertEqual(got, ["0", "0", "0", "0"])
        folders = {"nested/"}
        expected = set(contents) | folders
        with zipfile.ZipFile(self.path("whole.zip")) as archive:
            self.assertEqual(set(archive.namelist()),
                             {"source folder/"} | {"source folder/" + name for name in expected})
            for relative, data in contents.items():
                self.assertEqual(archive.read("source folder/" + relative), data)
        with zipfile.ZipFile(self.path("contents.zip")) as archive:
            self.assertEqual(set(archive.namelist()), expected)
        for name in ("single.zip", "single2.zip"):
            with zipfile.ZipFile(self.path(name)) as archive:
                self.assertEqual(archive.namelist(), ["-single file.txt"])
                self.assertEqual(archive.read("-single file.txt"), b"alone\n")
        # Info-ZIP agrees the archives are sound.
        for name in ("whole.zip", "contents.zip", "single.zip"):
            check = subprocess.run(["unzip", "-tq", self.path(name)], capture_output=True)
            self.assertEqual(check.returncode, 0, check.stdout)
        self.assert_no_pwned()

    def test_destinations(self):
        source = self.write("src.txt", "data")
        os.makedirs(self.path("my.folder"))
        existing = self.write("existing.zip", "keep me")
        got = self.answers(
            self.call("VnFile_CreateZip", "", hfs(source), hfs(self.path("plain"))),
            self.call("VnFile_CreateZip", "", hfs(source), hfs(self.path("my.folder", "archive"))),
            self.call("VnFile_CreateZip", "", hfs(source), hfs(existing)),
            self.call("VnFile_CreateZip", "", hfs(source), hfs(self.path("missing", "a.zip"))),
            self.call("VnFile_CreateZip", "", hfs(self.path("nothing.txt")),
                      hfs(self.path("n.zip"))))
        self.assertEqual(got, ["0", "0", "$$-48", "$$-120", "$$-43"])
        self.assertTrue(zipfile.is_zipfile(self.path("plain.zip")))
        self.assertFalse(os.path.exists(self.path("plain")))
        self.assertTrue(zipfile.is_zipfile(self.path("my.folder", "archive")))
        self.assertEqual(os.listdir(self.path("my.folder")), ["archive"])
        with open(existing) as handle:
            self.assertEqual(handle.read(), "keep me")
        self.assertFalse(os.path.exists(self.path("missing")))

    def test_time_limits_end_the_tool(self):
        source = self.write("src.txt", "data")
        self.stand_in_tool("zip", "sleep 60")
        started = time.monotonic()
        got = self.answers(
            self.call("VnFile_CreateZip", "-TimeoutSecs=1", hfs(source), hfs(self.path("a.zip"))),
            self.call("VnFile_CreateZip", "-TimeoutSecs=86401", hfs(source),
                      hfs(self.path("b.zip"))),
            self.call("VnFile_CreateZip", "-TimeoutTicks=5184001", hfs(source),
                      hfs(self.path("c.zip"))),
            'VnFile_CreateZip(""; "x"; "y")')
        # Far below the stand-in's sleep, however busy the machine.
        self.assertLess(time.monotonic() - started, 50)
        self.assertEqual(got[:3], ["$$-4230", "$$-4239", "$$-4239"])
        self.assertEqual(sorted(os.listdir(self.root)), ["src.txt"])

    def test_a_stopped_zip_leaves_no_archive_and_no_temporary_file(self):
        # Random data keeps zip busy far longer than one tick.
        for index in range(40):
            self.write(f"big/file{index}.bin", os.urandom(1 << 20))
        os.makedirs(self.path("out"))
        got = self.answer("VnFile_CreateZip", "-TimeoutTicks=1", hfs(self.path("big")),
                          hfs(self.path("out", "big.zip")))
        self.assertEqual(got, "$$-4230")
        self.assertEqual(os.listdir(self.path("out")), [])

    def deep_tree(self, top, levels, name_length):
        """A chain of folders named by name_length "d"s, levels deep, with a file at its end and
        one at its top; made relative to each folder, as the chain outgrows a path."""
        os.makedirs(top)
        self.write(os.path.join(os.path.relpath(top, self.root), "top.txt"))
        folder = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(levels):
            os.mkdir("d" * name_length, dir_fd=folder)
            inner = os.open("d" * name_length, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
            os.close(folder)
            folder = inner
        os.close(os.open("deep.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder))
        os.close(folder)

    def test_an_archive_that_would_leave_a_name_out_is_refused_and_not_kept(self):
        # zip answers success for names past 4,095 bytes (cut or left out) and for a FIFO it
        # passes over; each is refused and no archive is left.
        self.deep_tree(self.path("deep"), 21, 200)
        self.deep_tree(self.path("fits"), 19, 200)
        self.write("fifo/a.txt")
        os.mkfifo(self.path("fifo", "pipe"))
        cases = [("deep", "", "$$-37"), ("deep", "-DontAddEnclosingFolder", "$$-37"),
                 ("fifo", "", "$$-23"), ("fits", "", "0")]
        os.makedirs(self.path("out"))
        for index, (source, switches, expected) in enumerate(cases):
            archive = self.path("out", f"{index}.zip")
            with self.subTest(source=source, switches=switches):
                self.assertEqual(self.answer("VnFile_CreateZip", switches, hfs(self.path(source)),
                                             hfs(archive)), expected)
                self.assertEqual(os.path.exists(archive), expected == "0")
        self.assertEqual(os.listdir(self.path("out")), ["3.zip"])
        with zipfile.ZipFile(self.path("out", "3.zip")) as archive:
            names = archive.namelist()
        self.assertEqual(len(names), 19 + 3)
        self.assertTrue(any(name.endswith("/deep.txt") for name in names))
        # An archive made inside the tree it holds is counted with the tree as zip sees it.
        self.assertEqual(self.answer("VnFile_CreateZip", "", hfs(self.path("fits")),
                                     hfs(self.path("fits", "self.zip"))), "0")
        with zipfile.ZipFile(self.path("fits", "self.zip")) as archive:
            self.assertIn("fits/top.txt", archive.namelist())

    def test_unreadable_items_and_failed_runs_leave_no_archive(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as another user")
        self.write("closed folder/readable.txt")
        self.write("closed folder/closed/inside.txt")
        self.write("closed file/readable.txt")
        self.write("closed file/closed.txt")
        os.makedirs(self.path("out"))
        self.open_scratch_to_other_users()
        os.chmod(self.path("closed folder", "closed"), 0o700)
        os.chmod(self.path("closed file", "closed.txt"), 0o600)
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval"]
        for index, source in enumerate(("closed folder", "closed file")):
            command.append(self.call("VnFile_CreateZip", "", hfs(self.path(source)),
                                     hfs(self.path("out", f"{index}.zip"))))
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] +
                                command, env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        # A folder zip would pass over in silence is refused before it runs; a file it cannot
        # read ends its run with exit status 18, answered as an I/O error.
        self.assertEqual(result.stdout.split("\n")[:-1], ["$$-47", "$$-36"])
        self.assertEqual(os.listdir(self.path("out")), [])

    def test_read_only_folders_of_an_archive_are_expanded_by_a_user(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as another user")
        archive = self.path("kept.zip")
        with zipfile.ZipFile(archive, "w") as writer:
            for name, mode in (("kept/", 0o555), ("kept/inner/", 0o500)):
                info = zipfile.ZipInfo(name)
                info.external_attr = (stat.S_IFDIR | mode) << 16 | 0x10
                info.create_system = 3
                writer.writestr(info, b"")
            writer.writestr("kept/inner/file.txt", b"inside\n")
        for destination in ("fresh", "merged"):
            os.makedirs(self.path(destination))
        os.makedirs(self.path("merged", "kept"))
        self.open_scratch_to_other_users()
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                   self.call("VnFile_UnZip", "", hfs(archive), hfs(self.path("fresh"))),
                   self.call("VnFile_UnZip", "-OverwriteExisting", hfs(archive),
                             hfs(self.path("merged")))]
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] +
                                command, env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        # A folder moved into place keeps the mode the archive gives it; one merged into a folder
        # that is there leaves that folder's own.
        self.assertEqual(result.stdout.split("\n")[:-1], ["0", "0"])
        self.assertEqual(stat.S_IMODE(os.stat(self.path("fresh", "kept")).st_mode), 0o555)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("fresh", "kept", "inner")).st_mode), 0o500)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("merged", "kept")).st_mode), 0o777)
        for destination in ("fresh", "merged"):
            with open(self.path(destination, "kept", "inner", "file.txt"), "rb") as handle:
                self.assertEqual(handle.read(), b"inside\n")
        self.assertEqual(sorted(os.listdir(self.root)), ["fresh", "kept.zip", "merged"])

    def test_zip_exit_statuses_are_mac_os_codes(self):
        source = self.write("src.txt", "data")
        got = []
        for status in (4, 12, 16, 18, 9):
            self.stand_in_tool("zip", f"exit {status}")
            got.append(self.answer("VnFile_CreateZip", "", hfs(source),
                                   hfs(self.path(f"{status}.zip"))))
        self.assertEqual(got, ["$$-108", "$$-43", "$$-50", "$$-36", "$$-128"])
        self.assertEqual(sorted(os.listdir(self.root)), ["src.txt"])

    # Get Zip Info

    def test_listings(self):
        names = ["a.DS_Store", ".DS_Store", "x/", "x/.DS_Store", "x/a.DS_Store", "__MACOSX/",
                 "__MACOSX/._a", "a/", "a/__MACOSX/", "b.txt"]
        write_zip(self.path("list.zip"), [(name, b"" if name.endswith("/") else b"1")
                                         for name in names])
        write_zip(self.path("a.zip"), [("from a.txt", b"a")])
        write_zip(self.path("[ab].zip"), [("from brackets.txt", b"b")])
        self.write("not an archive.zip", "plain text, no archive")
        os.makedirs(self.path("folder.zip"))
        zipinfo_exit = subprocess.run(["zipinfo", "-1", self.path("not an archive.zip")],
                                      capture_output=True).returncode
        self.assertNotEqual(zipinfo_exit, 0)
        got = self.answers(
            self.call("VnFile_GetZipInfo", "", hfs(self.path("list.zip"))),
            self.call("VnFile_GetZipInfo", "-SkipDS_Store", hfs(self.path("list.zip"))),
            self.call("VnFile_GetZipInfo", "-SkipHiddenMacOSXItems", hfs(self.path("list.zip"))),
            self.call("VnFile_GetZipInfo", "", hfs(self.path("folder.zip"))),
            self.call("VnFile_GetZipInfo", "", hfs(self.path("not an archive.zip"))),
            self.call("VnFile_GetZipInfo", "", hfs(self.path("[ab].zip"))),
            self.call("VnFile_GetZipInfo", "-TimeoutSecs=90000", hfs(self.path("a.zip"))))
        self.assertEqual(got[0], "\n".join(names) + "\n")
        self.assertEqual(got[1], "\n".join(n for n in names if n not in (".DS_Store",
                                                                          "x/.DS_Store")) + "\n")
        self.assertEqual(got[2], "\n".join(n for n in names if not n.startswith("__MACOSX/")) + "\n")
        # zipinfo's own failure on the plain file is answered as an archive that cannot be read.
        self.assertEqual(got[3:], ["$$-43", "$$-4282", "from brackets.txt\n", "$$-4239"])

    def test_the_tools_warnings_name_the_archive_given(self):
        # zipinfo reads the archive through a descriptor it is handed and names the archive in its
        # warnings by the path it was given: the warnings reach the user naming the archive as
        # the user did, never by the descriptor's path.
        write_zip(self.path("good.zip"), [("a.txt", b"a" * 100), ("b.txt", b"b")])
        with open(self.path("good.zip"), "rb") as handle:
            good = handle.read()
        inside_a = good.find(b"a" * 100)
        rows = {"stub.zip": (b"#!/bin/sh\n" + good,
                             "warning [{path}]:  10 extra bytes at beginning or within zipfile"),
                "bytes missing.zip": (good[:inside_a] + good[inside_a + 10:],
                                      "error [{path}]:  missing 10 bytes in zipfile")}
        for name, (data, warning) in rows.items():
            with self.subTest(name):
                archive = self.write(name, data)
                result = self.tabrix("--api-version", "57", "eval",
                                     self.call("VnFile_GetZipInfo", "", hfs(archive)))
                self.assertEqual(result.stdout, "$$-4282\n", result.stderr)
                self.assertIn(warning.format(path=archive), result.stderr.splitlines())
                self.assertNotIn("/proc/self/fd", result.stderr)

    # UnZip

    def test_where_items_go(self):
        write_zip(self.path("one folder.zip"), [("top/", b""), ("top/a.txt", b"a"),
                                                ("__MACOSX/", b""), ("__MACOSX/top/", b"")])
        write_zip(self.path("two.items.zip"), [("a.txt", b"a"), ("b/", b""), ("b/c.txt", b"c")])
        for name in ("d1", "d2", "d3"):
            os.makedirs(self.path(name))
        got = self.answers(
            self.call("VnFile_UnZip", "", hfs(self.path("one folder.zip")), hfs(self.path("d1"))),
            self.call("VnFile_UnZip", "", hfs(self.path("two.items.zip")), hfs(self.path("d2"))),
            self.call("VnFile_UnZip", "-DontCreateArchiveFolder", hfs(self.path("two.items.zip")),
                      hfs(self.path("d3"))),
            self.call("VnFile_UnZip", "", hfs(self.path("two.items.zip")), hfs(self.path("d2"))),
            self.call("VnFile_UnZip", "-OverwriteExisting", hfs(self.path("two.items.zip")),
                      hfs(self.path("d2"))))
        self.assertEqual(got, ["0", "0", "0", "$$-48", "0"])
        self.assertEqual(tree_of(self.path("d1")), {"top/", "top/a.txt"})
        self.assertEqual(tree_of(self.path("d2")), {"two.items/", "two.items/a.txt",
                                                    "two.items/b/", "two.items/b/c.txt"})
        self.assertEqual(tree_of(self.path("d3")), {"a.txt", "b/", "b/c.txt"})

    def test_nothing_is_made_in_the_temporary_folder(self):
        # The tools are handed the archive, and zip its work folder, as descriptors: nothing of
        # theirs lies in the temporary folder, which others may share, nor stays anywhere else.
        write_zip(self.path("mac.zip"), [("a.txt", b"a"), ("b.txt", b"b"),
                                         ("__MACOSX/._a.txt", apple_double(b"TEXTttxt"))])
        self.write("src/inner.txt", "inner")
        os.makedirs(self.path("dest"))
        temporary = self.env["TMPDIR"]
        before = sorted(os.listdir(temporary))
        got = self.answers(
            self.call("VnFile_GetZipInfo", "", hfs(self.path("mac.zip"))),
            self.call("VnFile_UnZip", "", hfs(self.path("mac.zip")), hfs(self.path("dest"))),
            self.call("VnFile_CreateZip", "", hfs(self.path("src")), hfs(self.path("src.zip"))))
        self.assertEqual(got, ["a.txt\nb.txt\n__MACOSX/._a.txt\n", "0", "0"])
        self.assertEqual(sorted(os.listdir(temporary)), before)
        self.assertEqual(tree_of(self.path("dest")), {"mac/", "mac/a.txt", "mac/b.txt"})
        self.assertEqual(sorted(os.listdir(self.root)), ["dest", "mac.zip", "src", "src.zip"])

    def test_existing_items_and_bad_paths(self):
        write_zip(self.path("single.zip"), [("s.txt", b"new")])
        write_zip(self.path("folder.zip"), [("f/", b""), ("f/x", b"x")])
        os.makedirs(self.path("dest"))
        self.write("dest/s.txt", "old")
        os.makedirs(self.path("dest2/s.txt"))
        os.makedirs(self.path("dest3/f"))
        os.makedirs(self.path("archive folder.zip"))
        got = self.answers(
            self.call("VnFile_UnZip", "", hfs(self.path("single.zip")), hfs(self.path("dest"))),
            self.call("VnFile_UnZip", "-OverwriteExisting", hfs(self.path("single.zip")),
                      hfs(self.path("dest"))),
            self.call("VnFile_UnZip", "", hfs(self.path("single.zip")), hfs(self.path("dest2"))),
            self.call("VnFile_UnZip", "-OverwriteExisting", hfs(self.path("single.zip")),
                      hfs(self.path("dest2"))),
            self.call("VnFile_UnZip", "", hfs(self.path("folder.zip")), hfs(self.path("dest3"))),
            self.call("VnFile_UnZip", "", hfs(self.path("single.zip")),
                      hfs(self.path("dest", "s.txt"))),
            self.call("VnFile_UnZip", "", hfs(self.path("archive folder.zip")),
                      hfs(self.path("dest"))),
            self.call("VnFile_UnZip", "", hfs(self.path("single.zip"))))
        self.assertEqual(got[:7], ["$$-48", "0", "$$-48", "$$-48", "$$-48", "$$-1407", "$$-1302"])
        self.assertTrue(got[7].startswith("$$-"), got[7])
        with open(self.path("dest", "s.txt")) as handle:
            self.assertEqual(handle.read(), "new")
        self.assertEqual(tree_of(self.path("dest3")), {"f/"})

    def test_archives_that_cannot_be_listed_whole_are_refused(self):
        write_zip(self.path("good.zip"), [("a.txt", b"a"), ("b.txt", b"b")])
        with open(self.path("good.zip"), "rb") as handle:
            good = handle.read()
        end = good.rfind(b"PK\x05\x06")
        directory = good.find(b"PK\x01\x02")
        lying_count = bytearray(good)
        struct.pack_into("<HH", lying_count, end + 8, 3, 3)
        split = bytearray(good)
        struct.pack_into("<HH", split, end + 4, 1, 1)
        hostile = {"not an archive": b"plain text, no archive", "cut": good[:end + 10],
                   "count": bytes(lying_count), "stub": b"#!/bin/sh\n" + good,
                   "directory cut": good[:directory + 20] + good[end:], "split": bytes(split)}
        for name, data in hostile.items():
            self.write(name + ".zip", data)
        os.makedirs(self.path("dest"))
        got = self.answers(*(self.call("VnFile_UnZip", "", hfs(self.path(name + ".zip")),
                                       hfs(self.path("dest"))) for name in hostile))
        self.assertEqual(got, ["$$-4282"] * len(hostile))
        self.assertEqual(os.listdir(self.path("dest")), [])

    def test_names_beyond_ascii_are_checked_as_unzip_creates_them(self):
        write_zip(self.path("accents.zip"), [("caf\u00e9.txt", b"new")])
        write_zip(self.path("folder.zip"), [("\u65e5\u672c/", b""), ("\u65e5\u672c/a", b"new")])
        self.write("dest/caf\u00e9.txt", "old")
        self.write("dest/\u65e5\u672c/a", "old")
        got = self.answers(
            self.call("VnFile_UnZip", "", hfs(self.path("accents.zip")), hfs(self.path("dest"))),
            self.call("VnFile_UnZip", "", hfs(self.path("folder.zip")), hfs(self.path("dest"))))
        self.assertEqual(got, ["$$-48", "$$-48"])
        with open(self.path("dest", "caf\u00e9.txt")) as handle:
            self.assertEqual(handle.read(), "old")

    def test_steps(self):
        write_zip(self.path("two.zip"), [("a.txt", b"a"), ("b.txt", b"b")])
        source = self.write("src/inner.txt", "inner")
        os.makedirs(self.path("d1"))
        os.makedirs(self.path("d2"))
        lines = [
            f'Perform "Create Zip" (""; "{hfs(os.path.dirname(source))}"; "{hfs(self.path("s"))}"; 0)',
            f'Perform "Create Zip" (""; "{hfs(source)}"; "{hfs(self.path("t.zip"))}"; 90000)',
            f'Perform "UnZip" (""; "{hfs(self.path("two.zip"))}"; "{hfs(self.path("d1"))}"; 1; 0; 0)',
            f'Perform "UnZip" (""; "{hfs(self.path("two.zip"))}"; "{hfs(self.path("d1"))}"; 1; 0; 0)',
            f'Perform "UnZip" (""; "{hfs(self.path("two.zip"))}"; "{hfs(self.path("d1"))}"; 1; 1; 2)',
            f'Perform "UnZip" (""; "{hfs(self.path("two.zip"))}"; "{hfs(self.path("d2"))}"; 0; 0; 90000)',
            f'Perform "UnZip" (""; "{hfs(self.path("s.zip"))}"; "{hfs(self.path("d2"))}"; 0; 0; 0)',
            self.call("VnFile_GetZipInfo", "", hfs(self.path("s.zip"))),
        ]
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        output = self.tabrix("--api-version", "57", "run", script).stdout
        self.assertEqual(output.split("\n")[:-1],
                         ["0", "error 0", "$$-4239", "error 0", "0", "error 0", "$$-48", "error 0",
                          "0", "error 0", "$$-4239", "error 0", "0", "error 0",
                          "src/", "src/inner.txt", ""])
        self.assertEqual(tree_of(self.path("d1")), {"a.txt", "b.txt"})
        self.assertEqual(tree_of(self.path("d2")), {"src/", "src/inner.txt"})
        self.assertFalse(os.path.exists(self.path("t.zip")))

    def test_stand_in_unzip_exit_statuses(self):
        write_zip(self.path("a.zip"), [("a.txt", b"a")])
        os.makedirs(self.path("dest"))
        got = []
        for status in (2, 50, 3, 4, 80, 99):
            self.stand_in_tool("unzip", f"exit {status}")
            got.append(self.answer("VnFile_UnZip", "", hfs(self.path("a.zip")),
                                   hfs(self.path("dest"))))
        self.assertEqual(got, ["$$-4282", "$$-4281", "$$-4282", "$$-108", "$$-128", "$$-36"])
        # zipinfo's statuses alike: a file that is no archive, and a listing's warnings.
        self.write("not.zip", "not an archive")
        self.assertEqual(self.answer("VnFile_GetZipInfo", "", hfs(self.path("not.zip"))),
                         "$$-4282")

    # Archives made on macOS

    def getfattr(self, path, name):
        try:
            return os.getxattr(path, name, follow_symlinks=False)
        except OSError:
            return None

    def test_apple_double_entries_become_type_creator_and_fork(self):
        info = b"TEXTttxt" + b"\0" * 24
        fork = bytes(range(100))
        double = apple_double(info, fork, [("com.example.note", b"kept note")])
        write_zip(self.path("mac.zip"), [("a.txt", b"text"), ("__MACOSX/._a.txt", double)])
        os.makedirs(self.path("dest"))
        got = self.answers(
            self.call("VnFile_UnZip", "", hfs(self.path("mac.zip")), hfs(self.path("dest"))),
            self.call("VnFile_GetFileType", "", hfs(self.path("dest", "a.txt"))),
            self.call("VnFile_GetFileCreator", "", hfs(self.path("dest", "a.txt"))),
            self.call("VnFile_GetResForkSize", "", hfs(self.path("dest", "a.txt"))))
        self.assertEqual(got, ["0", "TEXT", "ttxt", "100"])
        self.assertEqual(tree_of(self.path("dest")), {"a.txt"})
        self.assertEqual(self.getfattr(self.path("dest", "a.txt"), RESOURCE_FORK), fork)
        self.assertEqual(self.getfattr(self.path("dest", "a.txt"), "user.com.example.note"),
                         b"kept note")

    def test_existing_items_are_replaced_only_when_asked(self):
        # Each archive over a folder holding items of the names unzip writes for its entries (a
        # newline or another control character left out, a version ";1" cut off, "../" dropped),
        # with and without "__MACOSX/" entries; the items go straight into the destination or,
        # for several top-level items without -DontCreateArchiveFolder, into the archive folder.
        double = apple_double(b"TEXTttxt")
        archives = {
            "mac one": ([("vic\ntim.txt", b"EVIL\n"), ("__MACOSX/._x", b"")],
                        {"victim.txt": b"ORIGINAL\n"}, False),
            "plain one": ([("vic\ntim.txt", b"EVIL\n")], {"victim.txt": b"ORIGINAL\n"}, False),
            "mac several": ([("new.txt", b"new"), ("notes.txt", b"archive notes"),
                             ("__MACOSX/._new.txt", double)],
                            {"notes.txt": b"my notes"}, True),
            "plain several": ([("a\x01b.txt", b"archive a"), ("ver.txt;1", b"archive ver"),
                               ("../up.txt", b"archive up"), ("listed/", b""),
                               ("listed/in.txt", b"archive in")],
                              {"ab.txt": b"mine a", "ver.txt": b"mine ver", "up.txt": b"mine up",
                               "listed/in.txt": b"mine in"}, True),
            "mac listed folder": ([("top/", b""), ("top/x.txt", b"archive x"),
                                   ("__MACOSX/", b""), ("__MACOSX/top/._x.txt", double)],
                                  {"top/x.txt": b"mine x"}, False),
            # A folder only implied by the entries inside it is merged into the one there.
            "implied folder": ([("top/x.txt", b"archive x"), ("top/y.txt", b"archive y")],
                               {"top/x.txt": b"mine x"}, False),
        }
        # What each expansion writes, relative to where it goes.
        written = {
            "mac one": {"victim.txt": b"EVIL\n"},
            "plain one": {"victim.txt": b"EVIL\n"},
            "mac several": {"new.txt": b"new", "notes.txt": b"archive notes"},
            "plain several": {"ab.txt": b"archive a", "ver.txt": b"archive ver",
                              "up.txt": b"archive up", "listed/": None,
                              "listed/in.txt": b"archive in"},
            "mac listed folder": {"top/": None, "top/x.txt": b"archive x"},
            "implied folder": {"top/": None, "top/x.txt": b"archive x", "top/y.txt": b"archive y"},
        }
        for index, (name, (entries, existing, several)) in enumerate(archives.items()):
            write_zip(self.path(f"{name}.zip"), entries)
            for switches in ("", "-DontCreateArchiveFolder", "-OverwriteExisting",
                             "-DontCreateArchiveFolder -OverwriteExisting"):
                with self.subTest(archive=name, switches=switches):
                    destination = self.path(f"dest {name} {switches}")
                    target = destination
                    if several and "-DontCreateArchiveFolder" not in switches:
                        target = os.path.join(destination, name)
                    for relative, data in existing.items():
                        self.write(os.path.relpath(os.path.join(target, relative), self.root),
                                   data)
                    before = contents_of(destination)
                    overwrite = "-OverwriteExisting" in switches
                    got = self.answer("VnFile_UnZip", switches, hfs(self.path(f"{name}.zip")),
                                      hfs(destination))
                    if not overwrite and name != "implied folder":
                        self.assertEqual(got, "$$-48")
                        self.assertEqual(contents_of(destination), before)
                        continue
                    self.assertEqual(got, "0")
                    expected = dict(existing)
                    expected.update({relative: data for relative, data in written[name].items()
                                     if overwrite or relative not in existing})
                    for relative in list(expected):
                        folder = os.path.dirname(relative)
                        while folder:
                            expected.setdefault(folder + "/", None)
                            folder = os.path.dirname(folder)
                    self.assertEqual(contents_of(target), expected)
        # The Finder information of "__MACOSX/" goes to the items expanded.
        self.assertEqual(self.getfattr(self.path("dest mac several -OverwriteExisting",
                                                 "mac several", "new.txt"), FINDER_INFO)[:8],
                         b"TEXTttxt")

    def test_apple_double_entries_never_reach_outside_the_target(self):
        outside = self.write("outside/victim.txt", "victim")
        double = apple_double(b"EVILevil", b"fork")
        write_zip(self.path("hostile.zip"), [
            ("a.txt", b"a"),
            ("link", os.path.dirname(outside).encode(), "link"),
            ("__MACOSX/._a.txt", double),
            ("__MACOSX/../._victim.txt", double),
            ("__MACOSX/link/._victim.txt", double),
            ("__MACOSX/._link", double),
        ])
        os.makedirs(self.path("dest"))
        got = self.answer("VnFile_UnZip", "-DontCreateArchiveFolder", hfs(self.path("hostile.zip")),
                          hfs(self.path("dest")))
        self.assertIn(got, ("0", "$$-4282"))
        self.assertEqual(self.getfattr(self.path("dest", "a.txt"), FINDER_INFO)[:8], b"EVILevil")
        self.assertIsNone(self.getfattr(outside, FINDER_INFO))
        self.assertIsNone(self.getfattr(outside, RESOURCE_FORK))
        self.assertIsNone(self.getfattr(self.root, FINDER_INFO))
        self.assertNotIn("__MACOSX", os.listdir(self.path("dest")))
        self.assertNotIn("__MACOSX", os.listdir(self.root))


if __name__ == "__main__":
    unittest.main()
