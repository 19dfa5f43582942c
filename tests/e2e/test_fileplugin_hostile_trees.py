"""Trees and archives that another user or an earlier archive made hostile, through tabrix: a
link planted by one archive is never written through by the next, a folder copy keeps links as
links, a delete removes a link to another folder and not that folder's files, zip archives links
as links, and names holding a line break or ":" neither forge nor lose entries. A sentinel folder
beside the scratch tree is checked unchanged after each."""

import hashlib
import os
import stat
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

MARKER = "@@@@"


def checksum(folder):
    """One digest of every item below the folder: names, link targets and file contents."""
    digest = hashlib.sha256()
    for path, folders, files in sorted(os.walk(folder)):
        folders.sort()
        for name in sorted(files + folders):
            full = os.path.join(path, name)
            digest.update(os.path.relpath(full, folder).encode() + b"\0")
            if os.path.islink(full):
                digest.update(b"link " + os.readlink(full).encode())
            elif os.path.isfile(full):
                with open(full, "rb") as handle:
                    digest.update(handle.read())
    return digest.hexdigest()


def write_zip(path, entries):
    """(name, bytes) pairs; a (name, target, "link") triple is a symbolic link."""
    with zipfile.ZipFile(path, "w") as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry[0])
            info.create_system = 3
            if len(entry) == 3:
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
            elif entry[0].endswith("/"):
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
            else:
                info.external_attr = (stat.S_IFREG | 0o644) << 16
            archive.writestr(info, entry[1])


class HostileTreesTest(harness.SandboxedTestCase):
    def setUp(self):
        super().setUp()
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        self.root = os.path.realpath(os.path.join(self.scratch, "work"))
        self.sentinel = os.path.realpath(os.path.join(self.scratch, "sentinel"))
        os.makedirs(self.root)
        for index in range(20):
            self.write(os.path.join(self.sentinel, f"file {index}"), f"precious {index}")
        self.write(os.path.join(self.sentinel, "inner", "deep.txt"), "deep")
        self.sentinel_before = checksum(self.sentinel)
        self.addCleanup(self.assert_sentinel_unchanged)

    def assert_sentinel_unchanged(self):
        self.assertEqual(checksum(self.sentinel), self.sentinel_before)

    def path(self, *names):
        return os.path.join(self.root, *names)

    @staticmethod
    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as handle:
            handle.write(text)

    def answers(self, *calculations):
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "eval"]
        for calculation in calculations:
            command += [calculation, f'"{MARKER}"']
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=240,
                                cwd=self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        parts = result.stdout.decode("utf-8").split(MARKER + "\n")
        return [part[:-1] for part in parts[:-1]]

    @staticmethod
    def call(function, *parameters):
        quoted = "; ".join('"' + parameter.replace('"', '""') + '"' for parameter in parameters)
        return f"{function}({quoted})"

    def test_a_link_planted_by_one_archive_is_not_written_through_by_the_next(self):
        write_zip(self.path("one.zip"), [("docs", self.sentinel, "link")])
        write_zip(self.path("two.zip"), [("docs/", b""), ("docs/file 0", b"overwritten"),
                                         ("docs/x", b"planted")])
        os.makedirs(self.path("dest"))
        got = self.answers(
            self.call("VnFile_UnZip", "", hfs(self.path("one.zip")), hfs(self.path("dest"))),
            self.call("VnFile_UnZip", "-OverwriteExisting", hfs(self.path("two.zip")),
                      hfs(self.path("dest"))),
            self.call("VnFile_UnZip", "", hfs(self.path("two.zip")), hfs(self.path("dest"))))
        # Without -OverwriteExisting the folder the link leads to already counts as there.
        self.assertEqual(got, ["0", "$$-1407", "$$-48"])
        self.assertEqual(os.readlink(self.path("dest", "docs")), self.sentinel)
        # Nothing of the refused archive was left half-written.
        self.assertEqual(sorted(os.listdir(self.path("dest"))), ["docs"])

    def test_a_name_with_a_colon_unzips(self):
        write_zip(self.path("colon.zip"), [("report 10:30.txt", b"r")])
        os.makedirs(self.path("dest"))
        self.assertEqual(self.answers(self.call("VnFile_UnZip", "", hfs(self.path("colon.zip")),
                                                hfs(self.path("dest")))), ["0"])
        self.assertEqual(os.listdir(self.path("dest")), ["report 10:30.txt"])

    def test_copies_keep_links_as_links(self):
        source = self.path("source")
        self.write(os.path.join(source, "a.txt"), "a")
        os.symlink("/etc/passwd", os.path.join(source, "passwd"))
        os.symlink(self.sentinel, os.path.join(source, "to sentinel"))
        os.symlink("missing", os.path.join(source, "dangling"))
        os.makedirs(os.path.join(source, "sub"))
        os.symlink("..", os.path.join(source, "sub", "up"))
        got = self.answers(
            self.call("VnFile_CopyFolder", "", hfs(source), hfs(self.path("plain copy"))),
            self.call("VnFile_CopyFolder", "-UseCarbonCopy", hfs(source),
                      hfs(self.path("catalogue copy"))))
        self.assertEqual(got, ["0", "0"])
        for copy in ("plain copy", "catalogue copy"):
            for name, target in (("passwd", "/etc/passwd"), ("to sentinel", self.sentinel),
                                 ("dangling", "missing"), ("sub/up", "..")):
                self.assertEqual(os.readlink(self.path(copy, name)), target, (copy, name))
            self.assertEqual(checksum(self.path(copy)), checksum(source), copy)

    def test_a_delete_removes_a_link_to_another_folder_and_not_its_files(self):
        tree = self.path("shared")
        self.write(os.path.join(tree, "own.txt"), "own")
        os.symlink(self.sentinel, os.path.join(tree, "sub"))
        os.symlink(os.path.join(self.sentinel, "file 1"), os.path.join(tree, "file link"))
        got = self.answers(self.call("VnFile_DeleteFolder",
                                     "-deleteAllSubFoldersAndAllContents noWarning", hfs(tree)))
        self.assertEqual(got, ["0"])
        self.assertFalse(os.path.lexists(tree))

    def test_zip_archives_links_as_links(self):
        source = self.path("zip source")
        self.write(os.path.join(source, "a.txt"), "a")
        os.symlink("/etc/passwd", os.path.join(source, "passwd"))
        os.symlink("..", os.path.join(source, "up"))
        os.symlink(self.sentinel, os.path.join(source, "sentinel"))
        got = self.answers(self.call("VnFile_CreateZip", "", hfs(source),
                                     hfs(self.path("links.zip"))))
        self.assertEqual(got, ["0"])
        with zipfile.ZipFile(self.path("links.zip")) as archive:
            entries = {info.filename: info for info in archive.infolist()}
            self.assertEqual(sorted(entries), ["zip source/", "zip source/a.txt",
                                               "zip source/passwd", "zip source/sentinel",
                                               "zip source/up"])
            for name, target in (("passwd", "/etc/passwd"), ("up", ".."),
                                 ("sentinel", self.sentinel)):
                info = entries["zip source/" + name]
                self.assertTrue(stat.S_ISLNK(info.external_attr >> 16), name)
                self.assertEqual(archive.read(info).decode(), target)

    def test_line_breaks_in_names_neither_forge_nor_lose_entries(self):
        folder = self.path("names")
        for name in ("a\rb", "c\nd", "e%0Df", "plain"):
            self.write(os.path.join(folder, name), "x")
        write_zip(self.path("names.zip"), [("a\rb", b"x"), ("c\nd", b"y"), ("plain", b"z")])
        got = self.answers(self.call("VnFile_ListFolder", "files", hfs(folder)),
                           self.call("VnFile_GetZipInfo", "", hfs(self.path("names.zip"))))
        self.assertEqual(got[0].split("\n"), ["a%0Db", "c%0Ad", "e%250Df", "plain"])
        self.assertEqual(len(got[1].rstrip("\n").split("\n")), 3, got[1])

    def test_a_deep_chain_lists_in_memory_of_its_depth(self):
        top = self.path("deep")
        os.makedirs(top)
        # Deeper than Python's own tree removal can go.
        self.addCleanup(subprocess.run, ["rm", "-rf", top], check=True)
        folder = os.open(top, os.O_RDONLY)
        for _ in range(2000):
            os.mkdir("d", dir_fd=folder)
            deeper = os.open("d", os.O_RDONLY, dir_fd=folder)
            os.close(folder)
            folder = deeper
        os.close(folder)
        calculation = self.call("VnFile_ListFolder", "files folders -recursive", hfs(top))
        # The peak of the listing process alone, measured in a process of its own.
        measure = ("import resource, subprocess, sys\n"
                   "done = subprocess.run(sys.argv[1:], capture_output=True)\n"
                   "lines = done.stdout.decode().count('\\n')\n"
                   "print(done.returncode, lines, "
                   "resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        result = subprocess.run(
            [sys.executable, "-c", measure, harness.TABRIX, "--plugins", harness.PLUGINS_DIR,
             "eval", calculation], env=self.env, capture_output=True, text=True, timeout=240)
        status, lines, peak_kilobytes = (int(word) for word in result.stdout.split())
        self.assertEqual((status, lines), (0, 2000))
        # The listing text alone holds about 8 MB; a walk that kept its batches at every level
        # needed well over a gigabyte. A sanitized build holds freed memory back in quarantine,
        # so its peak says nothing about the walk.
        if not harness.is_sanitized(harness.TABRIX):
            self.assertLess(peak_kilobytes, 300 * 1024)


if __name__ == "__main__":
    unittest.main()
