"""Existence, kinds, sizes, Finder attributes, type, creator, extension and Finder comments of
single items through tabrix: locks held by flock and by Python's lockf, sizes beside stat and a
Python walk of the tree, Finder information and comments beside getfattr, and a script that runs
every function and step."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

FINDER_INFO = "user.com.apple.FinderInfo"
RESOURCE_FORK = "user.com.apple.ResourceFork"
COMMENT = "user.xdg.comment"
MARKER = "@@@@"


def getfattr_hex(path, name):
    """The attribute's value as getfattr shows it in hex (without "0x"), or "" when absent."""
    result = subprocess.run(["getfattr", "--absolute-names", "-e", "hex", "-n", name, path],
                            capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.startswith(name + "="):
            return line.split("=", 1)[1][2:]
    return ""


def python_folder_size(folder):
    """The folder total as the walk counts it: every regular file and symbolic link below the
    folder at any depth (dot files and package contents included), its lstat size plus the size of
    its resource fork."""
    total = 0
    for path, folders, files in os.walk(folder):
        for name in folders + files:
            entry = os.path.join(path, name)
            status = os.lstat(entry)
            if not (os.path.stat.S_ISREG(status.st_mode) or os.path.stat.S_ISLNK(status.st_mode)):
                continue
            total += status.st_size
            try:
                total += len(os.getxattr(entry, RESOURCE_FORK, follow_symlinks=False))
            except OSError:
                pass
    return total


class HeldLock:
    """Another process that holds a lock on a file until the block ends."""

    def __init__(self, command):
        self.command = command

    def __enter__(self):
        # A session of its own, so that the shell flock starts dies with it.
        self.process = subprocess.Popen(self.command, stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        assert self.process.stdout.readline().strip() == "ready"
        return self

    def __exit__(self, *exception):
        os.killpg(self.process.pid, 9)
        self.process.wait()
        self.process.stdout.close()


class FilepluginItemsTest(harness.FilePluginTestCase):

    def write(self, relative, data=b"", flags=None, locked=False):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
        if flags is not None or locked:
            info = bytearray(32)
            info[8:10] = (flags or 0).to_bytes(2, "big")
            info[25] = 1 if locked else 0
            os.setxattr(path, FINDER_INFO, bytes(info))
        return path

    def answers(self, *calculations):
        """Each calculation's result, its carriage returns shown as line feeds."""
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "eval"]
        for calculation in calculations:
            command += [calculation, f'"{MARKER}"']
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        parts = result.stdout.decode("utf-8").split(MARKER + "\n")
        self.assertEqual(parts[-1], "")
        return [part[:-1] for part in parts[:-1]]

    def run_script(self, *lines):
        """The output lines of a tabrix script (a step prints its result, then "error N")."""
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        return self.tabrix("--api-version", "57", "run", script).stdout.split("\n")[:-1]

    def call(self, function, *parameters):
        quoted = "; ".join('"' + parameter.replace('"', '""') + '"' for parameter in parameters)
        return f"{function}({quoted})"

    def check_table(self, table):
        got = self.answers(*(self.call(*row[0]) for row in table))
        for row, answer in zip(table, got):
            self.assertEqual(answer, row[1], row[0])

    def test_existence_and_kinds(self):
        self.write("file.txt", b"x")
        self.write("alias file", flags=0x8000)
        self.write("Tool.app/Contents/Info.plist")
        os.makedirs(self.path("folder"))
        os.symlink(self.path("folder"), self.path("link to folder"))
        os.symlink(self.path("file.txt"), self.path("link to file"))
        self.check_table([
            (("VnFile_Exists", "", ""), "0"),
            (("VnFile_Exists", "", hfs(self.path("missing.txt"))), "0"),
            (("VnFile_Exists", "", "$$-43"), "0"),
            (("VnFile_Exists", "", hfs(self.path("file.txt"))), "1"),
            (("VnFile_Exists", "", hfs(self.path("folder"))), "1"),
            (("VnFile_Exists", "", "Macintosh HD:"), "1"),
            (("VnFile_GetTypeOfItem", "", hfs(self.path("file.txt"))), "file"),
            (("VnFile_GetTypeOfItem", "", hfs(self.path("folder"))), "folder"),
            (("VnFile_GetTypeOfItem", "", "Macintosh HD:"), "folder"),
            (("VnFile_GetTypeOfItem", "", hfs(self.path("Tool.app"))), "package folder"),
            (("VnFile_GetTypeOfItem", "", hfs(self.path("link to folder"))), "folder"),
            (("VnFile_GetTypeOfItem", "", hfs(self.path("link to file"))), "file"),
            (("VnFile_GetTypeOfItem", "", hfs(self.path("alias file"))), "file"),
            (("VnFile_GetTypeOfItem", "-AddIsAlias", hfs(self.path("alias file"))), "file (alias)"),
            (("VnFile_GetTypeOfItem", "-AddAliasInfo", hfs(self.path("alias file"))),
             "file (alias)"),
            (("VnFile_GetTypeOfItem", "-AddIsAlias", hfs(self.path("file.txt"))), "file"),
            (("VnFile_GetTypeOfItem", "", ""), "$$-50"),
        ])

    def test_free_means_no_other_process_holds_any_lock(self):
        target = self.write("held.txt", b"data")
        self.write("locked.txt", b"data", locked=True)
        os.makedirs(self.path("folder"))
        free = self.call("VnFile_IsFree", "", hfs(target))
        holders = [
            ["flock", "-x", target, "-c", "echo ready; sleep 60"],
            ["flock", "-s", target, "-c", "echo ready; sleep 60"],
            [sys.executable, "-c",
             "import fcntl, sys, time\n"
             "handle = open(sys.argv[1], 'r+')\n"
             "fcntl.lockf(handle, fcntl.LOCK_EX)\n"
             "print('ready', flush=True)\n"
             "time.sleep(60)\n", target],
        ]
        for holder in holders:
            with HeldLock(holder):
                self.assertEqual(self.answers(free), ["0"], holder[:2])
        self.check_table([
            (("VnFile_IsFree", "", hfs(target)), "1"),
            (("VnFile_IsFree", "", hfs(self.path("locked.txt"))), "0"),
            (("VnFile_IsFree", "", hfs(self.path("folder"))), "$$-43"),
            (("VnFile_IsFree", "", hfs(self.path("missing.txt"))), "$$-43"),
            (("VnFile_IsFree", "", ""), "$$-50"),
            (("VnFile_GetFileAttribute", "-IsFree", hfs(target)), "1"),
            (("VnFile_GetFileAttribute", "-IsFree", hfs(self.path("folder"))), "$$-43"),
        ])
        with HeldLock(holders[0]):
            self.assertEqual(self.answers(self.call("VnFile_GetFileAttribute", "-IsFree",
                                                    hfs(target))), ["0"])

    def test_sizes_beside_stat_and_a_walk_of_the_tree(self):
        self.write("empty.txt")
        one = self.write("one.txt", b"1")
        sparse = self.path("sparse.bin")
        subprocess.run(["truncate", "-s", "5G", sparse], check=True)
        forked = self.write("forked.txt", b"data")
        os.setxattr(forked, RESOURCE_FORK, bytes(1000))
        tree = self.path("tree")
        self.write("tree/.profile", b"dot file")
        self.write("tree/sub/deeper/a.txt", b"a" * 3000)
        self.write("tree/Tool.app/Contents/MacOS/Tool", b"tool" * 100)
        forked_in_tree = self.write("tree/sub/with fork", b"xyz")
        os.setxattr(forked_in_tree, RESOURCE_FORK, bytes(777))
        os.symlink("sub/deeper/a.txt", self.path("tree/a link"))
        os.makedirs(self.path("tree/.hidden folder"))
        self.write("tree/.hidden folder/inside", b"12345")
        os.makedirs(self.path("empty folder"))
        blocks = int(subprocess.run(["stat", "-c", "%b", one], capture_output=True, text=True,
                                    check=True).stdout)
        self.check_table([
            (("VnFile_GetDataSize", "", hfs(self.path("empty.txt"))), "0"),
            (("VnFile_GetDataSize", "", hfs(sparse)), "5368709120"),
            (("VnFile_GetDataSize", "", hfs(one)), "1"),
            (("VnFile_GetFileSize", "", hfs(one)), str(blocks * 512)),
            (("VnFile_GetResForkSize", "", hfs(one)), "0"),
            (("VnFile_GetResForkSize", "", hfs(forked)), "1000"),
            (("VnFile_GetDataSize", "", hfs(forked)), "4"),
            (("VnFile_GetDataSize", "", hfs(self.path("missing.txt"))), "$$-43"),
            (("VnFile_GetFolderSize", "", hfs(self.path("empty folder"))), "0"),
            (("VnFile_GetFolderSize", "", hfs(one)), "$$-1407"),
            (("VnFile_GetFolderSize", "", hfs(self.path("missing"))), "$$-120"),
            (("VnFile_GetFolderSize", "", hfs(tree)), str(python_folder_size(tree))),
        ])
        self.assertEqual(python_folder_size(tree), 8 + 3000 + 400 + 3 + 777 + 16 + 5)

    def test_reading_attributes(self):
        red = self.write("red.txt", flags=6 << 1)
        locked = self.write("locked.txt", locked=True)
        hidden = self.write("hidden.txt", flags=0x4000)
        self.write(".dotted")
        self.write("Tool.app/Contents/Info.plist")
        os.makedirs(self.path("folder"))
        self.check_table([
            (("VnFile_GetFileAttribute", "-lockAttr -hiddenAttr", hfs(red)), "$$-50"),
            (("VnFile_GetFileAttribute", "", hfs(red)), "$$-50"),
            (("VnFile_GetFileAttribute", "", hfs(self.path("missing"))), "$$-50"),
            (("VnFile_GetFileAttribute", "-lockAttr", hfs(self.path("missing"))), "$$-43"),
            (("VnFile_GetFileAttribute", "-archiveAttr", hfs(red)), "0"),
            (("VnFile_GetFileAttribute", "-archiveAttr", hfs(self.path("folder"))), "0"),
            (("VnFile_GetFileAttribute", "-labelNumAttr", hfs(red)), "6"),
            (("VnFile_GetFileAttribute", "-lockAttr", hfs(locked)), "1"),
            (("VnFile_GetFileAttribute", "-lockAttr", hfs(red)), "0"),
            (("VnFile_GetFileAttribute", "-hiddenAttr", hfs(hidden)), "1"),
            (("VnFile_GetFileAttribute", "-hiddenAttr", hfs(self.path(".dotted"))), "0"),
            (("VnFile_GetFileAttribute", "-PackageFolderAttr", hfs(self.path("Tool.app"))), "1"),
            (("VnFile_GetFileAttribute", "-PackageFolderAttr", hfs(self.path("folder"))), "0"),
            (("VnFile_GetFileAttribute", "-findercommentAttr", hfs(red)), ""),
        ])

    def test_setting_attributes_beside_getfattr(self):
        target = self.write("target.txt", b"x")
        locked = self.write("locked.txt", locked=True)
        before_locked = getfattr_hex(locked, FINDER_INFO)
        ctime_locked = os.stat(locked).st_ctime_ns
        label = self.call("VnFile_GetFileAttribute", "-labelNumAttr", hfs(target))
        creator = self.call("VnFile_GetFileCreator", "", hfs(target))
        got = self.answers(
            self.call("VnFile_SetFileAttribute", "-lock -unlock", hfs(target)),
            self.call("VnFile_GetFileAttribute", "-lockAttr", hfs(target)),
            self.call("VnFile_SetFileAttribute", "-lock", hfs(locked)),
            self.call("VnFile_SetFileAttribute", "-labelNum=12", hfs(target)), label,
            self.call("VnFile_SetFileAttribute", "-labelNum=3", hfs(target)), label,
            self.call("VnFile_SetFileAttribute", "-labelNum", hfs(target)), label,
            self.call("VnFile_SetFileAttribute", "-labelNum -hide", hfs(target)), label,
            self.call("VnFile_SetFileAttribute", "-unhide", hfs(target)),
            self.call("VnFile_SetFileAttribute", "-creator", hfs(target), "ABC"), creator,
            self.call("VnFile_SetFileAttribute", "-creator", hfs(target), "TEXT"), creator,
            self.call("VnFile_SetFileAttribute", "-creator", hfs(target), "0000"), creator,
            self.call("VnFile_SetFileAttribute", "-filetype", hfs(target), "TEXT"),
            self.call("VnFile_GetFileType", "", hfs(target)),
            self.call("VnFile_SetFileAttribute", "-creator", hfs(target), ""),
            self.call("VnFile_SetFileAttribute", "-creator -filetype", hfs(target), "ABCD"),
            self.call("VnFile_SetFileAttribute", "-hide -creator", hfs(target), "ABCD"),
            self.call("VnFile_SetFileAttribute", "-lock", ""),
        )
        self.assertEqual(got, ["$$-50", "0", "0", "0", "7", "0", "3", "0", "0", "0", "0", "0",
                               "$$-50", "\0\0\0\0", "0", "TEXT", "0", "\0\0\0\0", "0", "TEXT", "0",
                               "$$-50", "0", "$$-50"])
        self.assertEqual(getfattr_hex(locked, FINDER_INFO), before_locked)
        self.assertEqual(os.stat(locked).st_ctime_ns, ctime_locked)
        # Type TEXT, creator ABCD, flags: invisible, label 0.
        self.assertEqual(getfattr_hex(target, FINDER_INFO),
                         "54455854" "41424344" "4000" + "0" * 44)
        # The step: Finder label 4 sets label 3; every list at 0 changes nothing.
        step = self.write("step.txt")
        before = getfattr_hex(step, FINDER_INFO)
        got = self.run_script(
            f'Perform "Set File Attributes" (""; "{hfs(step)}"; ""; 0; 0; 0; 0)',
            f'VnFile_GetFileAttribute("-labelNumAttr"; "{hfs(step)}")')
        self.assertEqual(got, ["0", "error 0", "0"])
        self.assertEqual(getfattr_hex(step, FINDER_INFO), before)
        got = self.run_script(
            f'Perform "Set File Attributes" (""; "{hfs(step)}"; ""; 0; 2; 2; 4)',
            f'VnFile_GetFileAttribute("-labelNumAttr"; "{hfs(step)}")',
            f'Perform "Set File Attributes" (""; "{hfs(step)}"; ""; 2; 0; 0; 0)',
            f'VnFile_GetFileAttribute("-lockAttr"; "{hfs(step)}")',
            # A locked item takes no further change; the lock stays.
            f'Perform "Set File Attributes" (""; "{hfs(step)}"; ""; 0; 1; 0; 0)')
        self.assertEqual(got, ["0", "error 0", "3", "0", "error 0", "1", "$$-45", "error 0"])
        self.assertEqual(getfattr_hex(step, FINDER_INFO)[16:20], "4006")

    def test_extensions(self):
        self.check_table([
            (("VnFile_GetExtension", "", "HD:Pictures:photo.final.JPG"), "JPG"),
            (("VnFile_GetExtension", "", "HD:my.folder:file"), ""),
            (("VnFile_GetExtension", "", "HD:Tools.app:"), ""),
            (("VnFile_GetExtension", "", "HD:name ending in."), ""),
            (("VnFile_GetExtension", "", ".profile"), "profile"),
            (("VnFile_GetExtension", "", "HD:no extension"), ""),
            (("VnFile_GetExtension", "", "/posix/path.d/file"), ""),
        ])

    def test_comments_beside_getfattr(self):
        target = self.write("commented.txt", b"x")
        os.makedirs(self.path("a folder"))
        comment = "Réunion du 3 mars — 日本語のコメント"
        got = self.answers(
            self.call("VnFile_SetFinderComment", "", hfs(target), comment),
            self.call("VnFile_GetFileAttribute", "-findercommentAttr", hfs(target)),
            self.call("VnFile_SetFileAttribute", "-findercomment", hfs(self.path("a folder")),
                      "à la carte"),
            self.call("VnFile_GetFileAttribute", "-findercommentAttr", hfs(self.path("a folder"))),
            self.call("VnFile_SetFinderComment", "", "", "x"),
            self.call("VnFile_SetFinderComment", "", hfs(self.path("missing")), "x"),
        )
        self.assertEqual(got, ["0", comment, "0", "à la carte", "$$-50", "$$-43"])
        value = subprocess.run(["getfattr", "--only-values", "-n", COMMENT, target],
                               capture_output=True, check=True).stdout
        self.assertEqual(value.decode("utf-8"), comment)
        got = self.run_script(f'Perform "Set Finder Comment" (""; "{hfs(target)}"; "")',
                              self.call("VnFile_GetFileAttribute", "-findercommentAttr",
                                        hfs(target)))
        self.assertEqual(got, ["0", "error 0", ""])

    def test_a_script_runs_every_function_and_step(self):
        target = self.write("file.txt", b"hello")
        self.write("tree/a.txt", b"abc")
        tree = self.path("tree")
        lines = [
            self.call("VnFile_Exists", "", hfs(target)),
            self.call("VnFile_IsFree", "", hfs(target)),
            self.call("VnFile_GetTypeOfItem", "", hfs(tree)),
            self.call("VnFile_GetDataSize", "", hfs(target)),
            self.call("VnFile_GetFileSize", "", hfs(self.path("tree/a.txt"))),
            self.call("VnFile_GetResForkSize", "", hfs(target)),
            self.call("VnFile_GetFolderSize", "", hfs(tree)),
            self.call("VnFile_SetFileAttribute", "-filetype", hfs(target), "TEXT"),
            self.call("VnFile_GetFileType", "", hfs(target)),
            self.call("VnFile_GetFileCreator", "", hfs(target)),
            f'Perform "Set File Attributes" (""; "{hfs(target)}"; ""; 0; 0; 0; 7)',
            self.call("VnFile_GetFileAttribute", "-labelNumAttr", hfs(target)),
            self.call("VnFile_GetExtension", "", hfs(target)),
            self.call("VnFile_SetFinderComment", "", hfs(target), "one"),
            f'Perform "Set Finder Comment" (""; "{hfs(target)}"; "two")',
            self.call("VnFile_GetFileAttribute", "-findercommentAttr", hfs(target)),
        ]
        blocks = os.stat(self.path("tree/a.txt")).st_blocks
        self.assertEqual(self.run_script(*lines),
                         ["1", "1", "folder", "5", str(blocks * 512), "0", "3", "0", "TEXT",
                          "\0\0\0\0", "0", "error 0", "6", "txt", "0", "0", "error 0", "two"])


if __name__ == "__main__":
    unittest.main()
