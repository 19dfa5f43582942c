"""VnFile_ListFolder, VnFile_DeleteFolder and VnFile_DeleteFile, VnFile_CopyFolder and
VnFile_MoveFolder with their steps through tabrix: listings against a walk of the same tree in
Python, unreadable subfolders (setpriv), trees copied as diff, getfattr and the links say, moves
by rename, and a script that runs every function and step."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

FINDER_INFO = "user.com.apple.FinderInfo"
MARKER = "@@@@"
PACKAGE_EXTENSIONS = {"app", "bundle", "framework", "plugin", "kext", "pkg", "mpkg", "tbplugin",
                      "xpc", "appex", "component", "prefpane", "qlgenerator", "mdimporter",
                      "saver", "wdgt", "rtfd"}


def finder_flags(path):
    try:
        info = os.getxattr(path, FINDER_INFO, follow_symlinks=False)
    except OSError:
        return 0
    return int.from_bytes(info[8:10], "big")


def hfs_name(raw):
    """A name as the catalogue gives it: UTF-8, else Mac Roman, with ":" shown as "/"."""
    try:
        name = raw.decode("utf-8")
    except UnicodeDecodeError:
        name = raw.decode("mac_roman")
    return name.replace(":", "/")


def python_listing(folder, switches):
    """The listing the lister writes, walked in Python from its rules."""
    lower = switches.lower()
    files = "files" in lower
    folders = "folders" in lower.replace("-addfoldersuffix", "-add***dersuffix", 1)
    invisibles = "showinvisibles" in lower
    aliases = "showaliases" in lower or "showshortcuts" in lower
    recursive = "-recursive" in lower
    packages = "-showpackagecontents" in lower
    encode = recursive and "-dontencodeslash" not in lower
    suffix = "-addfoldersuffix" in lower
    lines = []

    def walk(path, prefix):
        for raw in sorted(os.listdir(path)):
            entry = os.path.join(path, raw)
            is_folder = os.path.isdir(entry) and not os.path.islink(entry)
            flags = finder_flags(entry)
            if flags & 0x8000 and not aliases:
                continue
            if not invisibles and (flags & 0x4000 or raw.startswith(b".")):
                continue
            if not (folders or recursive if is_folder else files):
                continue
            name = hfs_name(raw)
            if encode:
                name = name.replace("/", "%2F")
            if not (is_folder and not folders and recursive):
                lines.append(prefix + name + ("/" if is_folder and suffix else ""))
            if recursive and is_folder:
                extension = name.rsplit(".", 1)[-1].lower() if "." in name[1:] else ""
                if not packages and (extension in PACKAGE_EXTENSIONS or flags & 0x2000):
                    continue
                walk(entry, prefix + name + "/")

    walk(os.fsencode(folder), "")
    text = "\n".join(lines)
    return text + "\n" if lines and "-returnatend" in lower else text


class FilepluginFoldersTest(harness.FilePluginTestCase):

    def write(self, relative, data=b"", flags=None):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
        if flags is not None:
            info = bytearray(32)
            info[8:10] = flags.to_bytes(2, "big")
            os.setxattr(path, FINDER_INFO, bytes(info))
        return path

    def answers(self, *calculations, user=None):
        """Each calculation's result, its carriage returns shown as line feeds."""
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "eval"]
        for calculation in calculations:
            command += [calculation, f'"{MARKER}"']
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        output = result.stdout.decode("utf-8")
        parts = output.split(MARKER + "\n")
        self.assertEqual(parts[-1], "")
        return [part[:-1] for part in parts[:-1]]

    def fixture(self):
        self.write("plain.txt", b"plain")
        self.write("Sub/Inner/Notes.txt", b"notes")
        self.write("Sub/other.txt")
        self.write(".DS_Store")
        self.write("hidden.txt", flags=0x4000)
        self.write("alias file", flags=0x8000)
        self.write("Tool.app/Contents/Info.plist")
        self.write("Bundled/inside.txt")
        os.setxattr(self.path("Bundled"), FINDER_INFO,
                    bytes(8) + (0x2000).to_bytes(2, "big") + bytes(22))
        self.write("A:B")
        self.write("Sub/x:y/deep.txt")
        os.makedirs(self.path("Empty"))
        with open(os.path.join(os.fsencode(self.folder), b"caf\xe9.txt"), "wb"):
            pass

    def test_listings_equal_a_python_walk_of_the_same_tree(self):
        self.fixture()
        switch_sets = [
            "files", "folders", "files folders", "folders -AddFolderSuffix",
            "files -recursive", "folders -recursive", "files folders -recursive",
            "files folders -recursive -AddFolderSuffix", "files showinvisibles",
            "files folders -recursive showinvisibles", "files showaliases", "files showshortcuts",
            "files folders -recursive -showpackagecontents", "files -recursive -dontencodeslash",
            "-Files -ReturnAtEnd", "files folders -recursive showinvisibles showaliases",
        ]
        got = self.answers(*(f'VnFile_ListFolder("{switches}"; "{hfs(self.folder)}")'
                             for switches in switch_sets))
        for switches, text in zip(switch_sets, got):
            self.assertEqual(text, python_listing(self.folder, switches), switches)
        by_switches = dict(zip(switch_sets, got))
        self.assertIn("Sub/Inner/Notes.txt", by_switches["files -recursive"].split("\n"))
        self.assertIn("A/B", by_switches["files"].split("\n"))
        self.assertIn("A%2FB", by_switches["files -recursive"].split("\n"))
        self.assertIn("A/B", by_switches["files -recursive -dontencodeslash"].split("\n"))
        self.assertIn("Tool.app/", by_switches["folders -AddFolderSuffix"].split("\n"))
        self.assertNotIn("Tool.app/Contents/Info.plist", by_switches["files -recursive"])
        self.assertIn("Tool.app/Contents/Info.plist",
                      by_switches["files folders -recursive -showpackagecontents"])
        self.assertNotIn("Bundled/inside.txt", by_switches["files -recursive"])
        self.assertIn("caf\u00c8.txt", by_switches["files"].split("\n"))
        self.assertTrue(by_switches["-Files -ReturnAtEnd"].endswith("\n"))

    def test_listing_failures_and_empty_folders(self):
        self.fixture()
        empty = hfs(self.path("Empty"))
        cases = [
            (f'VnFile_ListFolder("-AddFolderSuffix"; "{hfs(self.folder)}")', "$$-50"),
            (f'VnFile_ListFolder("files shortnames"; "{hfs(self.folder)}")', "$$-4266"),
            (f'VnFile_ListFolder("files shortnames"; "{empty}")', ""),
            (f'VnFile_ListFolder("files"; "{hfs(self.path("plain.txt"))}")', "$$-1407"),
            (f'VnFile_ListFolder("files"; "{hfs(self.path("missing"))}")', "$$-120"),
            (f'VnFile_ListFolder("files folders"; "{empty}")', ""),
            (f'VnFile_ListFolder("files folders -ReturnAtEnd"; "{empty}")', ""),
            (f'VnFile_ListFolder("files"; "{empty}:")', ""),
        ]
        self.assertEqual(self.answers(*(calculation for calculation, _ in cases)),
                         [expected for _, expected in cases])

    def test_a_name_longer_than_255_bytes_of_utf8_is_cut_at_a_character(self):
        # Mac Roman names of 200 bytes: each "\xe9" is "È", two bytes of UTF-8, so 127 of them
        # fit in 255 bytes; after one ASCII letter, so does the letter.
        folder = os.fsencode(self.path("Long"))
        os.makedirs(folder)
        for raw in (b"\xe9" * 200, b"a" + b"\xe9" * 200 + b"%0D"):
            os.makedirs(os.path.join(folder, raw))
            open(os.path.join(folder, raw, b"inner.txt"), "wb").close()
        got = self.answers(
            f'VnFile_ListFolder("files folders -recursive"; "{hfs(self.path("Long"))}")')
        self.assertEqual(got[0].split("\n"), [
            "a" + "\u00c8" * 127, "a" + "\u00c8" * 127 + "/inner.txt",
            "\u00c8" * 127, "\u00c8" * 127 + "/inner.txt"])

    def test_a_subfolder_that_may_not_be_read_is_left_out(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as another user")
        self.fixture()
        self.write("Closed/secret.txt")
        self.open_scratch_to_other_users()
        os.chmod(self.path("Closed"), 0o700)
        got = self.answers(f'VnFile_ListFolder("files folders -recursive"; "{hfs(self.folder)}")',
                           f'VnFile_ListFolder("files"; "{hfs(self.path("Closed"))}")',
                           user=65534)
        expected = python_listing(self.folder, "files folders -recursive").split("\n")
        expected.remove("Closed/secret.txt")
        self.assertEqual(got, ["\n".join(expected), "$$-5000"])

    def tree(self, name="src"):
        self.write(f"{name}/a.txt", b"alpha")
        self.write(f"{name}/sub/b.txt", b"beta", flags=0x0400)
        os.setxattr(self.path(f"{name}/sub/b.txt"), "user.note", b"kept")
        os.symlink("a.txt", self.path(f"{name}/link"))
        os.symlink("/nonexistent/target", self.path(f"{name}/sub/dangling"))
        os.chmod(self.path(f"{name}/sub"), 0o750)
        os.utime(self.path(f"{name}/a.txt"), (1_400_000_000, 1_400_000_000))
        return self.path(name)

    def getfattr(self, folder):
        output = subprocess.run(["getfattr", "-R", "-d", "-m", "-", "-e", "hex", "--absolute-names",
                                 "-h", folder], capture_output=True, text=True, check=True).stdout
        # One block per item; the order is the file system's, so the blocks are compared as a set.
        return {block for block in output.replace(folder, "ROOT").split("\n\n") if block}

    def test_folder_copies_and_moves(self):
        source = self.tree()
        self.write("src/sub/carbon src/c.txt", b"gamma")
        self.write("file.txt", b"a file")
        self.write("into/a.txt", b"already here")
        os.makedirs(self.path("empty target"))
        self.write("full target/x.txt")
        nested = self.path("out") + source
        os.makedirs(os.path.dirname(nested))
        call = lambda function, switches, src, dst: \
            f'{function}("{switches}"; "{hfs(src)}"; "{hfs(dst)}")'  # noqa: E731
        cases = [
            (call("VnFile_CopyFolder", "", self.path("file.txt"), self.path("c1")), "$$-1407"),
            (call("VnFile_CopyFolder", "", source, os.path.join(source, "sub", "in")), "$$-122"),
            (call("VnFile_CopyFolder", "", source, source), "$$-122"),
            (call("VnFile_MoveFolder", "", source, os.path.join(source, "sub", "in")), "$$-122"),
            (call("VnFile_CopyFolder", "", source, self.path("copy")), "0"),
            (call("VnFile_CopyFolder", "", source, nested), "0"),
            (call("VnFile_CopyFolder", "", source, self.path("into")), "$$-48"),
            (call("VnFile_CopyFolder", "-UseCarbonCopy", source, self.path("copy")), "$$-50"),
            (call("VnFile_MoveFolder", "-UseCarbonCopy", source, self.path("copy")), "$$-50"),
            (call("VnFile_CopyFolder", "-UseClassicCopyFunction", source, self.path("c2")),
             "$$-4266"),
            (call("VnFile_MoveFolder", "-UseClassicCopyFunction", source, self.path("c2")),
             "$$-4266"),
            (call("VnFile_CopyFolder", "-UseCarbonCopy", self.path("src", "sub", "carbon src"),
                  self.path("carbon")), "0"),
            (call("VnFile_CopyFolder", "", self.path("missing"), self.path("c3")), "$$-43"),
            (call("VnFile_CopyFolder", "", source, self.path("nowhere", "c4")), "$$-120"),
        ]
        self.assertEqual(self.answers(*(calculation for calculation, _ in cases)),
                         [expected for _, expected in cases])
        for copy in (self.path("copy"), nested):
            self.assertEqual(subprocess.run(["diff", "-r", "--no-dereference", source, copy],
                                            capture_output=True).returncode, 0, copy)
            self.assertEqual(self.getfattr(copy), self.getfattr(source))
            self.assertEqual(os.readlink(os.path.join(copy, "link")), "a.txt")
            self.assertEqual(os.readlink(os.path.join(copy, "sub", "dangling")),
                             "/nonexistent/target")
            self.assertEqual(os.stat(os.path.join(copy, "sub")).st_mode,
                             os.stat(os.path.join(source, "sub")).st_mode)
            self.assertEqual(os.stat(os.path.join(copy, "a.txt")).st_mtime, 1_400_000_000)
        with open(self.path("carbon", "c.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"gamma")
        with open(self.path("into/a.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"already here")
        self.assertFalse(os.path.exists(os.path.join(source, "sub", "in")))

        inode = os.stat(source).st_ino
        self.assertEqual(self.answers(call("VnFile_MoveFolder", "", source, self.path("renamed")),
                                      call("VnFile_MoveFolder", "", self.path("renamed"),
                                           self.path("full target")),
                                      call("VnFile_MoveFolder", "", self.path("renamed"),
                                           self.path("empty target"))),
                         ["0", "$$-47", "0"])
        self.assertEqual(os.stat(self.path("empty target")).st_ino, inode)
        self.assertTrue(os.path.exists(self.path("full target/x.txt")))
        if os.stat("/dev/shm").st_dev == os.stat(self.folder).st_dev:
            self.skipTest("/dev/shm is on the scratch file system")
        other = tempfile.mkdtemp(prefix="tbx-e2e-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, other, True)
        away = os.path.join(other, "moved")
        self.assertEqual(self.answers(
            call("VnFile_MoveFolder", "", self.path("empty target"), away),
            call("VnFile_MoveFolder", "-UseCarbonCopy", self.path("empty target"), away)),
            ["$$-1303", "$$-1303"])
        self.assertTrue(os.path.exists(self.path("empty target", "a.txt")))

    def test_the_call_trace_names_a_file_given_as_folder(self):
        self.write("file.txt")
        got = self.answers('VnFile_Version("-AddToDebugLog=true")',
                           f'VnFile_CopyFolder(""; "{hfs(self.path("file.txt"))}"; '
                           f'"{hfs(self.path("x"))}")',
                           'VnFile_Version("-GetAndClearDebugLog")')
        self.assertEqual(got[1], "$$-1407")
        trace = [line.split(" ", 1)[1] for line in got[2].split("\n") if line]
        self.assertEqual(trace, ["Log started.", "DoCopyFolder001A errFSNotAFolder "])

    def test_a_script_runs_every_function_and_step(self):
        source = self.tree()
        self.write("doomed.txt")
        self.write("doomed2.txt")
        os.makedirs(self.path("bin1"))
        self.tree("bin2")
        lines = [
            f'VnFile_ListFolder("files -recursive"; "{hfs(source)}")',
            f'VnFile_CopyFolder(""; "{hfs(source)}"; "{hfs(self.path("c1"))}")',
            f'Perform "Copy Folder" (""; "{hfs(source)}"; "{hfs(self.path("c2"))}")',
            f'VnFile_MoveFolder(""; "{hfs(self.path("c1"))}"; "{hfs(self.path("m1"))}")',
            f'Perform "Move Folder" (""; "{hfs(self.path("c2"))}"; "{hfs(self.path("m2"))}")',
            f'VnFile_DeleteFile(""; "{hfs(self.path("doomed.txt"))}")',
            f'Perform "Delete File" (""; "{hfs(self.path("doomed2.txt"))}")',
            f'VnFile_DeleteFolder(""; "{hfs(self.path("bin1"))}")',
            f'VnFile_DeleteFolder("-deleteAllSubFoldersAndAllContents noWarning"; '
            f'"{hfs(self.path("m1"))}")',
            f'Perform "Delete Folder" (""; "{hfs(self.path("bin2"))}"; 0)',
        ]
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        result = self.tabrix("--api-version", "57", "run", script)
        output = result.stdout.split("\n")
        listing = python_listing(source, "files -recursive").split("\n")
        self.assertEqual(output[:len(listing)], listing)
        self.assertEqual(output[len(listing):], ["0", "0", "error 0", "0", "0", "error 0", "0", "0",
                                      "error 0", "0", "0", "$$-47", "error 0", ""])
        self.assertTrue(os.path.exists(self.path("m2", "sub", "b.txt")))
        for gone in ("c1", "c2", "m1", "doomed.txt", "doomed2.txt", "bin1"):
            self.assertFalse(os.path.exists(self.path(gone)), gone)
        self.assertTrue(os.path.exists(self.path("bin2", "a.txt")))


if __name__ == "__main__":
    unittest.main()
