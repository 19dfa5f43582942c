"""VnFile_CopyFile, VnFile_MoveFile and their steps through tabrix: the failure table, copies
that keep data, extended attributes, mode and times, moves in place and across file systems, the
lock, and the call trace."""

import filecmp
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


class FilepluginCopyMoveTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        self.use_plugin_copy()
        os.makedirs(self.path("sub"))
        self.source = self.write("source.txt", b"some data\r\nmore\x00bytes")

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def evaluate(self, *calculations):
        result = subprocess.run([harness.TABRIX, "--plugins", self.plugins, "--api-version", "57",
                                 "eval", *calculations], env=self.env, capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split("\n")[:-1]

    def run_script(self, *lines):
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        result = subprocess.run([harness.TABRIX, "--plugins", self.plugins, "--api-version", "57",
                                 "run", script], env=self.env, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()

    def call(self, function, switches, source, destination):
        return f'{function}("{switches}"; "{source}"; "{destination}")'

    def test_failure_table(self):
        missing_folder = hfs(self.path("nowhere")) + ":x.txt"
        deep = self.folder
        for letter in "abcd":
            deep = os.path.join(deep, letter * 200)
        os.makedirs(deep)
        too_long = hfs(deep) + ":" + "f" * min(250, 1024 - len(deep))
        cases = [
            (self.call("VnFile_CopyFile", "", hfs(self.path("missing.txt")),
                       hfs(self.path("x.txt"))), "$$-43"),
            (self.call("VnFile_CopyFile", "", missing_folder, hfs(self.path("x.txt"))), "$$-120"),
            (self.call("VnFile_CopyFile", "", hfs(self.source), missing_folder), "$$-120"),
            (self.call("VnFile_CopyFile", "", "$$-43", hfs(self.path("x.txt"))), "$$-4299"),
            (self.call("VnFile_CopyFile", "", hfs(self.source), hfs(self.source)), "$$-48"),
            (self.call("VnFile_CopyFile", "", hfs(self.source), hfs(self.path("sub"))), "$$-48"),
            (self.call("VnFile_MoveFile", "", hfs(self.source), hfs(self.path("sub"))), "$$-48"),
            (self.call("VnFile_CopyFile", "", hfs(self.source), too_long), "$$-4241"),
            (self.call("VnFile_CopyFile", "", hfs(self.path("sub")), hfs(self.path("x.txt"))),
             "$$-50"),
            (self.call("VnFile_MoveFile", "", hfs(self.path("sub")), hfs(self.path("x.txt"))),
             "$$-50"),
            (self.call("VnFile_CopyFile", "-UseClassicCopyFunction", hfs(self.path("none.txt")),
                       hfs(self.path("x.txt"))), "$$-43"),
            (self.call("VnFile_CopyFile", "-UseClassicCopyFunction", hfs(self.source),
                       hfs(self.path("x.txt"))), "$$-4266"),
        ]
        answers = self.evaluate(*(calculation for calculation, _ in cases))
        self.assertEqual(answers, [expected for _, expected in cases])
        self.assertFalse(os.path.exists(self.path("x.txt")))
        self.assertEqual(self.evaluate(self.call("VnFile_MoveFile", "-UseClassicCopyFunction",
                                                 hfs(self.source), hfs(self.path("x.txt")))),
                         ["0"])
        self.assertTrue(os.path.exists(self.path("x.txt")))
        self.assertEqual(self.run_script('Perform "Copy File" ("")'), ["$$-50", "error 0"])

    def test_anything_but_a_file_is_refused_at_once_by_either_engine(self):
        # A FIFO without a writer once held the copy for ever, a socket answered a raw errno.
        os.mkfifo(self.path("pipe"))
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(self.path("socket"))
        sources = [self.path("pipe"), self.path("socket"), "/dev/null"]
        calculations = [self.call("VnFile_CopyFile", switches, hfs(source),
                                  hfs(self.path(f"copy {index}")))
                        for index, (switches, source) in enumerate(
                            (switches, source) for switches in ("", "-UseCarbonCopy")
                            for source in sources)]
        # The subprocess's time-out bounds a hang; the answers come at once.
        self.assertEqual(self.evaluate(*calculations), ["$$-23"] * len(calculations))
        self.assertEqual(sorted(os.listdir(self.folder)), ["pipe", "socket", "source.txt", "sub"])

    def test_a_copy_keeps_data_attributes_mode_and_times(self):
        finder_info = b"TEXTttxt" + bytes(24)
        os.setxattr(self.source, FINDER_INFO, finder_info)
        os.setxattr(self.source, RESOURCE_FORK, b"\x00\x01resource bytes")
        os.setxattr(self.source, "user.note", b"kept")
        os.chmod(self.source, 0o640)
        os.utime(self.source, ns=(1_600_000_000_123_456_789, 1_500_000_000_987_654_321))
        sparse = self.write("sparse.bin", b"")
        with open(sparse, "r+b") as handle:
            handle.seek(50_000_000)
            handle.write(b"end")
        answers = self.evaluate(
            self.call("VnFile_CopyFile", "", hfs(self.source), hfs(self.path("copy.txt"))),
            self.call("VnFile_CopyFile", "", hfs(sparse), hfs(self.path("sparse copy.bin"))))
        self.assertEqual(answers, ["0", "0"])
        copy = self.path("copy.txt")
        # The times first: comparing the contents reads both files.
        original, copied = os.stat(self.source), os.stat(copy)
        self.assertTrue(filecmp.cmp(self.source, copy, shallow=False))
        for name in (FINDER_INFO, RESOURCE_FORK, "user.note"):
            self.assertEqual(os.getxattr(copy, name), os.getxattr(self.source, name))
        self.assertEqual(copied.st_mode, original.st_mode)
        self.assertEqual(copied.st_mtime_ns, original.st_mtime_ns)
        # Reading the source may move its access time on; the copy has the one it had before.
        self.assertEqual(copied.st_atime_ns, 1_600_000_000_123_456_789)
        self.assertNotEqual(copied.st_ino, original.st_ino)
        self.assertEqual(subprocess.run(["cmp", sparse, self.path("sparse copy.bin")]).returncode, 0)
        self.assertLess(os.stat(self.path("sparse copy.bin")).st_blocks * 512, 10_000_000)

    def test_a_copy_keeps_its_access_control_list(self):
        if shutil.which("setfacl") is None or shutil.which("getfattr") is None:
            self.skipTest("acl and attr are not installed")
        os.chmod(self.source, 0o640)
        subprocess.run(["setfacl", "-m", "u:nobody:r,g:nogroup:rw", self.source], check=True)
        os.setxattr(self.source, RESOURCE_FORK, b"fork")
        os.setxattr(self.source, FINDER_INFO, b"TEXTttxt" + bytes(24))
        self.assertEqual(self.evaluate(self.call("VnFile_CopyFile", "", hfs(self.source),
                                                 hfs(self.path("acl copy.txt")))), ["0"])
        copy = self.path("acl copy.txt")

        def listing(command, path):
            # The tools name the file in their first line; everything after it must be equal.
            output = subprocess.run(command + [path], capture_output=True, text=True,
                                    check=True).stdout
            return [line for line in output.splitlines() if not line.startswith("# file:")]
        acl = listing(["getfacl", "-p"], self.source)
        self.assertIn("user:nobody:r--", acl)
        self.assertEqual(listing(["getfacl", "-p"], copy), acl)
        attributes = listing(["getfattr", "-d", "-m", "-", "-e", "hex"], self.source)
        self.assertTrue(any(line.startswith("system.posix_acl_access=") for line in attributes))
        self.assertEqual(listing(["getfattr", "-d", "-m", "-", "-e", "hex"], copy), attributes)
        self.assertEqual(subprocess.run(["cmp", self.source, copy]).returncode, 0)
        status = [subprocess.run(["stat", "-c", "%a %U %G %Y", path], capture_output=True,
                                 text=True, check=True).stdout for path in (self.source, copy)]
        self.assertEqual(status[0], status[1])

    def test_a_failed_delete_after_a_copy_across_file_systems_leaves_both_files(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as another user")
        if os.stat("/dev/shm").st_dev == os.stat(self.folder).st_dev:
            self.skipTest("/dev/shm is on the scratch file system")
        other = tempfile.mkdtemp(prefix="tbx-e2e-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, other, True)
        os.chmod(other, 0o777)
        self.open_scratch_to_other_users()
        # The other user may read the file but not remove it from its folder.
        os.chmod(self.folder, 0o755)
        target = os.path.join(other, "moved.txt")
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", harness.TABRIX,
                   "--plugins", self.plugins, "--api-version", "57", "eval",
                   self.call("VnFile_MoveFile", "-AllowDifferentVolumes", hfs(self.source),
                             hfs(target))]
        result = subprocess.run(command, env=self.env, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split("\n")[:-1], ["$$-5000"])
        self.assertTrue(os.path.exists(self.source))
        self.assertEqual(subprocess.run(["cmp", self.source, target]).returncode, 0)

    def test_moves_in_place_and_across_file_systems(self):
        inode = os.stat(self.source).st_ino
        self.assertEqual(self.evaluate(self.call("VnFile_MoveFile", "", hfs(self.source),
                                                 hfs(self.path("renamed.txt")))), ["0"])
        self.assertEqual(os.stat(self.path("renamed.txt")).st_ino, inode)
        self.assertFalse(os.path.exists(self.source))
        if os.stat("/dev/shm").st_dev == os.stat(self.folder).st_dev:
            self.skipTest("/dev/shm is on the scratch file system")
        other = tempfile.mkdtemp(prefix="tbx-e2e-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, other, True)
        target = os.path.join(other, "moved.txt")
        renamed = self.path("renamed.txt")
        self.assertEqual(self.evaluate(self.call("VnFile_MoveFile", "", hfs(renamed),
                                                 hfs(target))), ["$$-1303"])
        self.assertTrue(os.path.exists(renamed))
        self.assertFalse(os.path.exists(target))
        self.assertEqual(self.evaluate(self.call("VnFile_MoveFile", "-AllowDifferentVolumes",
                                                 hfs(renamed), hfs(target))), ["0"])
        self.assertFalse(os.path.exists(renamed))
        with open(target, "rb") as handle:
            self.assertEqual(handle.read(), b"some data\r\nmore\x00bytes")
        # The step's check box: 0 forbids, 1 allows, anything else leaves it to the switches,
        # which a step never carries.
        back = self.path("back.txt")
        lines = self.run_script(f'Perform "Move File" (""; "{hfs(target)}"; "{hfs(back)}"; 0)',
                                f'Perform "Move File" (""; "{hfs(target)}"; "{hfs(back)}"; 2)',
                                f'Perform "Move File" (""; "{hfs(target)}"; "{hfs(back)}"; 1)')
        self.assertEqual(lines, ["$$-1303", "error 0", "$$-1303", "error 0", "0", "error 0"])
        self.assertTrue(os.path.exists(back))
        self.assertFalse(os.path.exists(target))

    def test_a_locked_file_is_not_moved(self):
        finder_info = bytearray(32)
        finder_info[25] = 0x01  # the lock in the extended Finder flags
        os.setxattr(self.source, FINDER_INFO, bytes(finder_info))
        self.assertEqual(self.evaluate(self.call("VnFile_MoveFile", "", hfs(self.source),
                                                 hfs(self.path("moved.txt")))), ["$$-54"])
        self.assertTrue(os.path.exists(self.source))
        self.assertFalse(os.path.exists(self.path("moved.txt")))

    def test_call_trace(self):
        lines = self.evaluate(
            'VnFile_Version("-AddToDebugLog=true")',
            self.call("VnFile_CopyFile", "", hfs(self.source), hfs(self.path("traced.txt"))),
            self.call("VnFile_CopyFile", "", "$$-1", hfs(self.path("other.txt"))),
            'VnFile_Version("-GetAndClearDebugLog")')
        trace = [line.split(" ", 1)[1] for line in lines[3:] if line]
        self.assertEqual(trace, ["Log started.", "IN CopyMoveFile",
                                 "CopyMoveFile sourceFileTxt NOERR ", "IN CopyMoveFile",
                                 "CopyMoveFile Error in TxtToParentFSSpecAndFileName "])
        quiet = self.evaluate(
            self.call("VnFile_CopyFile", "", hfs(self.source), hfs(self.path("quiet.txt"))),
            'VnFile_Version("-GetAndClearDebugLog")')
        self.assertEqual(quiet, ["0", ""])


if __name__ == "__main__":
    unittest.main()
