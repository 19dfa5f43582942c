"""The catalogue copy engine behind "-UseCarbonCopy" through tabrix: folder trees copied with
forks, Finder information, permissions and dates, drop boxes and unreadable items (as an
unprivileged user through setpriv), moves through a temporary name, and the lock."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

FINDER_INFO = "user.com.apple.FinderInfo"
RESOURCE_FORK = "user.com.apple.ResourceFork"
CREATION_DATE = "user.creationdate"
NOBODY = 65534


def finder_info(file_type=b"TEXT", creator=b"ttxt", flags=0, locked=False):
    info = bytearray(32)
    info[0:4] = file_type
    info[4:8] = creator
    info[8:10] = flags.to_bytes(2, "big")
    if locked:
        info[25] = 0x01
    return bytes(info)


class FilepluginCatalogueCopyTest(harness.FilePluginTestCase):

    def write(self, relative, data, mode=0o644, info=None, resource=None, created=None):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
        os.chmod(path, mode)
        if resource is not None:
            os.setxattr(path, RESOURCE_FORK, resource)
        if created is not None:
            os.setxattr(path, CREATION_DATE, created)
        if info is not None:
            os.setxattr(path, FINDER_INFO, info)
        return path

    def evaluate(self, *calculations, user=None):
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "eval",
                   *calculations]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        result = subprocess.run(command, env=self.env, capture_output=True, text=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split("\n")[:-1]

    def call(self, function, switches, source, destination):
        return f'{function}("{switches}"; "{hfs(source)}"; "{hfs(destination)}")'

    def make_tree(self):
        """A source tree: forks and Finder information, a locked file, an empty file, nested
        folders, a creation date on the top folder."""
        self.write("tree/a.txt", b"alpha" * 1000, mode=0o640, info=finder_info(),
                   resource=b"\x00\x01resource", created=b"1200000000.000000")
        self.write("tree/empty", b"", mode=0o600)
        self.write("tree/locked.txt", b"locked data", info=finder_info(locked=True))
        self.write("tree/sub/inner/deep.bin", bytes(range(256)) * 300, mode=0o755,
                   info=finder_info(b"APPL", b"abcd", flags=0x0100))
        self.write("tree/sub/b.txt", b"beta")
        os.chmod(self.path("tree/sub/inner"), 0o750)
        os.setxattr(self.path("tree"), CREATION_DATE, b"1000000000.000000")
        for relative, when in (("tree/a.txt", 1_500_000_000), ("tree/sub/b.txt", 1_400_000_000)):
            os.utime(self.path(relative), (when, when))
        return self.path("tree")

    def assert_same_file(self, original, copy, check_times=True):
        with open(original, "rb") as first, open(copy, "rb") as second:
            self.assertEqual(first.read(), second.read(), copy)
        self.assertEqual(subprocess.run(["cmp", original, copy]).returncode, 0)
        for name in (RESOURCE_FORK, FINDER_INFO, CREATION_DATE):
            try:
                expected = os.getxattr(original, name)
            except OSError:
                expected = None
            if name == CREATION_DATE and expected is None:
                continue  # the birth time, which the copy keeps in the attribute
            try:
                got = os.getxattr(copy, name)
            except OSError:
                got = None
            if name == FINDER_INFO and expected is not None:
                # The initialised flag is cleared on every copy, as the Finder sets it anew.
                cleared = bytearray(expected)
                cleared[8] &= ~0x01
                expected = bytes(cleared)
            self.assertEqual(got, expected, f"{name} of {copy}")
        self.assertEqual(os.stat(copy).st_mode, os.stat(original).st_mode, copy)
        if check_times:
            self.assertEqual(int(os.stat(copy).st_mtime), int(os.stat(original).st_mtime), copy)

    def test_a_folder_tree_is_copied_with_forks_information_permissions_and_dates(self):
        source = self.make_tree()
        for relative, when in (("sub/inner", 1_300_000_000), ("sub", 1_200_000_000)):
            os.utime(os.path.join(source, relative), (when, when))
        copy = self.path("copy")
        self.assertEqual(self.evaluate(self.call("VnFile_CopyFile", "-UseCarbonCopy", source,
                                                 copy)), ["0"])
        names = sorted(os.path.relpath(os.path.join(folder, name), source)
                       for folder, folders, files in os.walk(source) for name in folders + files)
        copied = sorted(os.path.relpath(os.path.join(folder, name), copy)
                        for folder, folders, files in os.walk(copy) for name in folders + files)
        self.assertEqual(copied, names)
        for relative in ("a.txt", "empty", "locked.txt", "sub/inner/deep.bin", "sub/b.txt"):
            self.assert_same_file(os.path.join(source, relative), os.path.join(copy, relative))
        # Each folder gets its information once its contents are in: nothing made inside it
        # afterwards changes its modification date.
        for relative in ("sub", "sub/inner"):
            self.assertEqual(os.stat(os.path.join(copy, relative)).st_mode,
                             os.stat(os.path.join(source, relative)).st_mode)
            self.assertEqual(int(os.stat(os.path.join(copy, relative)).st_mtime),
                             int(os.stat(os.path.join(source, relative)).st_mtime))
        # The top folder gets the source's creation date once everything is in.
        self.assertEqual(os.getxattr(copy, CREATION_DATE), b"1000000000.000000")
        self.assertEqual(os.stat(copy).st_mode, os.stat(source).st_mode)
        # No file keeps the busy type it had while it was being copied.
        for folder, _, files in os.walk(copy):
            for name in files:
                try:
                    self.assertNotEqual(os.getxattr(os.path.join(folder, name), FINDER_INFO)[:4],
                                        b"bzy ")
                except OSError:
                    pass

    def test_a_single_file_and_the_failures(self):
        original = self.write("file.txt", b"one file\r\n", mode=0o604, info=finder_info(),
                              resource=b"forked")
        self.make_tree()
        self.write("there.txt", b"in the way")
        cases = [
            (self.call("VnFile_CopyFile", "-UseCarbonCopy", original, self.path("copied.txt")),
             "0"),
            (self.call("VnFile_CopyFile", "-UseCarbonCopy", self.path("tree"),
                       self.path("tree", "sub", "again")), "$$-1234"),
            (self.call("VnFile_CopyFile", "-UseCarbonCopy", self.path("tree"),
                       self.path("tree", "again")), "$$-1234"),
            (self.call("VnFile_CopyFile", "-UseCarbonCopy", original, self.path("there.txt")),
             "$$-48"),
            (self.call("VnFile_CopyFile", "-UseCarbonCopy -UseClassicCopyFunction", original,
                       self.path("never.txt")), "$$-4266"),
        ]
        self.assertEqual(self.evaluate(*(calculation for calculation, _ in cases)),
                         [expected for _, expected in cases])
        self.assert_same_file(original, self.path("copied.txt"))
        self.assertFalse(os.path.exists(self.path("tree", "sub", "again")))
        self.assertFalse(os.path.exists(self.path("tree", "again")))
        self.assertFalse(os.path.exists(self.path("never.txt")))

    def test_a_name_in_mac_roman_bytes_is_copied_by_its_hfs_path(self):
        # A folder named in Mac Roman bytes: its HFS path resolves through the second,
        # Mac Roman reading of the path.
        raw = os.path.join(os.fsencode(self.folder), b"caf\xe9")
        os.mkdir(raw)
        with open(os.path.join(raw, b"inside.txt"), "wb") as handle:
            handle.write(b"old name")
        answers = self.evaluate(
            f'VnFile_CopyFile("-UseCarbonCopy"; "{hfs(self.folder)}:cafÈ:inside.txt"; '
            f'"{hfs(self.path("plain.txt"))}")')
        self.assertEqual(answers, ["0"])
        with open(self.path("plain.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"old name")

    def unprivileged(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as another user")
        self.open_scratch_to_other_users()

    def test_a_drop_box_gets_every_item_with_the_information_it_was_created_with(self):
        self.write("drop/src/one.txt", b"first", info=finder_info(b"TEXT", b"ttxt"))
        self.write("drop/src/folder/two.txt", b"second", resource=b"fork")
        self.unprivileged()
        for folder, folders, files in os.walk(self.path("drop/src")):
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
            os.chmod(folder, 0o755)
        box = self.path("box")
        os.mkdir(box)
        os.chmod(box, 0o733)
        answers = self.evaluate(self.call("VnFile_CopyFile", "-UseCarbonCopy",
                                          self.path("drop/src"), os.path.join(box, "given")),
                                user=NOBODY)
        self.assertEqual(answers, ["0"])
        given = os.path.join(box, "given")
        with open(os.path.join(given, "one.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"first")
        with open(os.path.join(given, "folder", "two.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"second")
        self.assertEqual(os.getxattr(os.path.join(given, "folder", "two.txt"), RESOURCE_FORK),
                         b"fork")
        self.assertEqual(os.getxattr(os.path.join(given, "one.txt"), FINDER_INFO)[:8],
                         b"TEXTttxt")
        self.assertEqual(os.stat(os.path.join(given, "one.txt")).st_uid, NOBODY)

    def test_an_unreadable_file_is_left_out_and_its_error_answered(self):
        self.write("mixed/readable.txt", b"fine")
        self.write("mixed/secret.txt", b"hidden", mode=0o600)
        self.write("mixed/zzz/last.txt", b"after the failure")
        self.unprivileged()
        os.chmod(self.path("mixed/secret.txt"), 0o600)
        os.chmod(self.path("mixed/readable.txt"), 0o644)
        os.chmod(self.path("mixed/zzz/last.txt"), 0o644)
        target = self.path("out")
        os.mkdir(target)
        os.chmod(target, 0o777)
        answers = self.evaluate(self.call("VnFile_CopyFile", "-UseCarbonCopy",
                                          self.path("mixed"), os.path.join(target, "copy")),
                                user=NOBODY)
        self.assertEqual(answers, ["$$-5000"])
        # The walk went on past it, and then the partial copy was taken away.
        self.assertEqual(os.listdir(target), [])

    def test_an_unreadable_folder_is_left_out_and_its_error_answered(self):
        self.write("tree/readable.txt", b"fine")
        self.write("tree/closed/inside.txt", b"hidden")
        self.unprivileged()
        os.chmod(self.path("tree/readable.txt"), 0o644)
        os.chmod(self.path("tree/closed"), 0o700)
        target = self.path("out")
        os.mkdir(target)
        os.chmod(target, 0o777)
        answers = self.evaluate(self.call("VnFile_CopyFolder", "-UseCarbonCopy",
                                          self.path("tree"), os.path.join(target, "copy")),
                                user=NOBODY)
        self.assertEqual(answers, ["$$-5000"])
        self.assertEqual(os.listdir(target), [])

    def test_a_copy_that_fails_part_way_leaves_nothing(self):
        # A socket at the end of a chain of 100 folders, which no copy can hold, met after the copy
        # has made folders and files.
        self.write("chain/first.txt", b"first")
        folder = os.path.join(self.path("chain"), *(["level"] * 100))
        os.makedirs(folder)
        self.write(os.path.join(folder, "last.txt"), b"last")
        # Bound by a name relative to its folder, whose path is longer than a socket's address.
        here = os.getcwd()
        os.chdir(folder)
        try:
            with socket.socket(socket.AF_UNIX) as listener:
                listener.bind("zz socket")
        finally:
            os.chdir(here)
        os.makedirs(self.path("out"))
        for function in ("VnFile_CopyFolder", "VnFile_CopyFile"):
            with self.subTest(function=function):
                answers = self.evaluate(self.call(function, "-UseCarbonCopy", self.path("chain"),
                                                  self.path("out", "copy")))
                self.assertTrue(answers[0].startswith("$$-"), answers)
                self.assertEqual(os.listdir(self.path("out")), [])

    def owned_by_nobody(self, relative):
        """Gives the tree below the scratch folder's `relative` to the unprivileged user."""
        top = self.path(relative)
        os.chown(top, NOBODY, NOBODY)
        for folder, folders, files in os.walk(top):
            for name in folders + files:
                os.chown(os.path.join(folder, name), NOBODY, NOBODY, follow_symlinks=False)

    def test_a_copy_its_user_may_not_finish_leaves_nothing_with_either_engine(self):
        # Folders of the user's own that the user may not read (no permission at all, or write
        # and search only), met once the copy has finished a read-only folder (names are copied
        # in byte order): each engine answers the refusal and takes the whole copy back, the
        # read-only folder's included.
        cases = {"no permission": 0o000, "write and search": 0o300}
        for name in cases:
            self.write(f"{name}/a read-only/file.txt", b"copied first")
            self.write(f"{name}/a read-only/inner/deeper.txt", b"copied first")
            self.write(f"{name}/b.txt", b"readable")
            self.write(f"{name}/locked/inside.txt", b"never read")
        self.unprivileged()
        for name, mode in cases.items():
            self.owned_by_nobody(name)
            os.chmod(self.path(name, "a read-only", "inner"), 0o555)
            os.chmod(self.path(name, "a read-only"), 0o555)
            os.chmod(self.path(name, "locked"), mode)
        target = self.path("out")
        os.mkdir(target)
        os.chown(target, NOBODY, NOBODY)
        calls = [(name, engine, self.call("VnFile_CopyFolder", engine, self.path(name),
                                          os.path.join(target, f"{name} {engine or 'default'}")))
                 for name in cases for engine in ("", "-UseCarbonCopy")]
        answers = self.evaluate(*(call for _, _, call in calls), user=NOBODY)
        for (name, engine, _), answer in zip(calls, answers):
            with self.subTest(folder=name, engine=engine):
                self.assertEqual(answer, "$$-5000" if engine else "$$-47")
        self.assertEqual(os.listdir(target), [])

    def test_names_are_copied_as_their_bytes_by_either_engine(self):
        # Latin-1 names, control characters and a byte no UTF-8 holds, one name of 200 such
        # bytes (400 bytes once read as Mac Roman and written as UTF-8), and beside them the
        # UTF-8 names their Mac Roman reading gives, which must stay other items; one folder is
        # read-only, which its copy becomes once its contents are in.
        names = [b"\xe9t\xe9", "\u00c8t\u00c8".encode(), b"sub\x01\x02\x7f\xff",
                 b"tab\there\x1b", b"\xff" * 200]
        top = os.fsencode(self.path("names"))
        os.mkdir(top)
        for index, name in enumerate(names):
            with open(os.path.join(top, name), "wb") as handle:
                handle.write(b"file %d" % index)
            folder = os.path.join(top, b"folder " + name)
            os.mkdir(folder)
            with open(os.path.join(folder, b"caf\xe9 " + name[:40]), "wb") as handle:
                handle.write(b"inside %d" % index)
        self.unprivileged()
        self.owned_by_nobody("names")
        os.chmod(os.path.join(top, b"folder " + names[0]), 0o555)
        target = self.path("out")
        os.mkdir(target)
        os.chown(target, NOBODY, NOBODY)
        calls = [self.call(function, engine, self.path("names"),
                           os.path.join(target, f"{function} {engine or 'default'}"))
                 for function, engine in (("VnFile_CopyFolder", ""),
                                          ("VnFile_CopyFolder", "-UseCarbonCopy"),
                                          ("VnFile_CopyFile", "-UseCarbonCopy"))]
        self.assertEqual(self.evaluate(*calls, user=NOBODY), ["0"] * len(calls))

        def tree(folder):
            found = {}
            for path, folders, files in os.walk(folder):
                for name in folders + files:
                    item = os.path.join(path, name)
                    relative = os.path.relpath(item, folder)
                    if os.path.isdir(item):
                        found[relative] = os.stat(item).st_mode
                    else:
                        with open(item, "rb") as handle:
                            found[relative] = handle.read()
            return found

        expected = tree(top)
        self.assertEqual(len(expected), 3 * len(names))
        for copy in os.listdir(os.fsencode(target)):
            with self.subTest(copy=copy):
                self.assertEqual(tree(os.path.join(os.fsencode(target), copy)), expected)

    def test_a_destination_that_refuses_the_file_twice_answers_a_negative_code(self):
        original = self.write("given.txt", b"data")
        self.unprivileged()
        os.chmod(original, 0o644)
        closed = self.path("closed")
        os.mkdir(closed)
        os.chmod(closed, 0o755)
        answers = self.evaluate(self.call("VnFile_CopyFile", "-UseCarbonCopy", original,
                                          os.path.join(closed, "copy.txt")), user=NOBODY)
        self.assertEqual(answers, ["$$-4285"])
        self.assertEqual(os.listdir(closed), [])

    def test_moves_through_the_temporary_name(self):
        self.write("a/item.txt", b"the item")
        self.write("b/item.txt", b"of the same name")
        self.write("c/new.txt", b"the new name is taken")
        os.makedirs(self.path("c"), exist_ok=True)
        inode = os.stat(self.path("a/item.txt")).st_ino
        answers = self.evaluate(
            self.call("VnFile_MoveFile", "-UseCarbonCopy", self.path("a/item.txt"),
                      self.path("b/renamed.txt")),
            self.call("VnFile_MoveFile", "-UseCarbonCopy", self.path("b/renamed.txt"),
                      self.path("c/new.txt")))
        self.assertEqual(answers, ["0", "$$-48"])
        self.assertEqual(os.stat(self.path("b/renamed.txt")).st_ino, inode)
        self.assertEqual(sorted(os.listdir(self.path("b"))), ["item.txt", "renamed.txt"])
        self.assertEqual(os.listdir(self.path("c")), ["new.txt"])
        with open(self.path("c/new.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"the new name is taken")
        # A move into a folder that holds an item of the source's own name.
        self.write("d/renamed.txt", b"same name as the source")
        self.assertEqual(self.evaluate(self.call("VnFile_MoveFile", "-UseCarbonCopy",
                                                 self.path("b/renamed.txt"),
                                                 self.path("d/final.txt"))), ["0"])
        self.assertEqual(os.stat(self.path("d/final.txt")).st_ino, inode)
        self.assertEqual(sorted(os.listdir(self.path("d"))), ["final.txt", "renamed.txt"])

    def test_a_locked_file_and_another_file_system(self):
        locked = self.write("locked.txt", b"stays", info=finder_info(locked=True))
        answers = self.evaluate(
            self.call("VnFile_MoveFile", "-UseCarbonCopy", locked, self.path("moved.txt")),
            self.call("VnFile_MoveFile", "", locked, self.path("moved.txt")))
        self.assertEqual(answers, ["$$-45", "$$-54"])
        self.assertTrue(os.path.exists(locked))
        self.assertFalse(os.path.exists(self.path("moved.txt")))
        if os.stat("/dev/shm").st_dev == os.stat(self.folder).st_dev:
            self.skipTest("/dev/shm is on the scratch file system")
        other = tempfile.mkdtemp(prefix="tbx-e2e-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, other, True)
        plain = self.write("plain.txt", b"plain")
        self.assertEqual(self.evaluate(self.call("VnFile_MoveFile", "-UseCarbonCopy", plain,
                                                 os.path.join(other, "moved.txt"))),
                         ["$$-1303"])
        self.assertEqual(os.listdir(self.folder).count("plain.txt"), 1)
        self.assertEqual(os.listdir(other), [])


if __name__ == "__main__":
    unittest.main()
