"""What a folder walk costs the system, through tabrix under strace: a plain listing reads each
entry of the folder with at most two system calls (the directory gives names and types; the
Finder information is one read), whatever the folder's depth below the root; a folder copy onto a
disk without extended attributes, which writes a companion for each file, asks what the disk is
(statfs, its record in the mount table) once for the call, never once a file: on a FUSE disk each
question is a round trip to its driver."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

ENTRIES = 2000
NO_ATTRIBUTES_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_no_attributes_seam.so")
COPIED_FILES = 200


class WalkCostsTest(harness.SandboxedTestCase):
    def setUp(self):
        super().setUp()
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        # A sanitized build cannot check for leaks under a tracer.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"
        # Deep below the root, so that a walk that looked up whole paths would pay for it.
        self.root = os.path.realpath(os.path.join(self.scratch, *["level"] * 12))
        os.makedirs(os.path.join(self.root, "empty"))
        full = os.path.join(self.root, "full")
        os.makedirs(full)
        for index in range(ENTRIES // 2):
            with open(os.path.join(full, f"file {index}.txt"), "w") as handle:
                handle.write("x")
            os.mkdir(os.path.join(full, f"folder {index}"))

    def system_calls(self, folder):
        """The system calls of one listing of the folder, and the number of lines it gave. Every
        call is counted from the trace itself (strace's summary leaves out calls it has no name
        for)."""
        trace = os.path.join(self.scratch, "trace.txt")
        result = subprocess.run(
            ["strace", "-f", "-qq", "-o", trace, harness.TABRIX, "--plugins",
             harness.PLUGINS_DIR, "eval", f'VnFile_ListFolder("files folders"; "{hfs(folder)}")'],
            env=self.env, capture_output=True, timeout=240)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(trace, errors="replace") as handle:
            calls = sum(1 for line in handle
                        if "resumed>" not in line and not re.search(r"^\d+\s+(\+\+\+|---)", line))
        lines = [line for line in result.stdout.decode().split("\n") if line]
        return calls, len(lines)

    def test_a_plain_listing_costs_at_most_two_calls_an_entry(self):
        empty_calls, empty_lines = self.system_calls(os.path.join(self.root, "empty"))
        full_calls, full_lines = self.system_calls(os.path.join(self.root, "full"))
        self.assertEqual(full_lines, ENTRIES)
        self.assertLessEqual(full_calls - empty_calls, 2 * ENTRIES,
                             (full_calls, empty_calls))

    def test_a_copy_asks_what_its_disk_is_once_for_the_call(self):
        if not os.path.exists(NO_ATTRIBUTES_SEAM):
            self.skipTest(f"{NO_ATTRIBUTES_SEAM} is not built")
        source = os.path.join(self.scratch, "source")
        disk = os.path.join(self.scratch, "disk without attributes")
        os.makedirs(source)
        os.makedirs(disk)
        for index in range(COPIED_FILES):
            path = os.path.join(source, f"file {index}.txt")
            with open(path, "w") as handle:
                handle.write(f"file {index}\n")
            os.setxattr(path, "user.com.apple.FinderInfo", b"TEXTttxt" + bytes(24))
        env = harness.with_preloaded(self.env, {"LD_PRELOAD": NO_ATTRIBUTES_SEAM})
        env["TBX_SEAM_NO_ATTRIBUTES_UNDER"] = disk
        trace = os.path.join(self.scratch, "trace.txt")
        for engine in ("", "-UseCarbonCopy"):
            with self.subTest(engine=engine or "default"):
                copy = os.path.join(disk, f"copy{engine}")
                result = subprocess.run(
                    ["strace", "-f", "-qq", "-e", "trace=statfs,fstatfs,openat", "-o", trace,
                     harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                     f'VnFile_CopyFolder("{engine}"; "{hfs(source)}"; "{hfs(copy)}")'],
                    env=env, capture_output=True, timeout=240)
                self.assertEqual(result.stdout.decode().strip(), "0", result.stderr)
                self.assertEqual(len([name for name in os.listdir(copy) if name.startswith("._")]),
                                 COPIED_FILES, "a file of the copy has no companion")
                with open(trace, errors="replace") as handle:
                    lines = handle.read().splitlines()
                questions = [line for line in lines
                             if re.search(r"\bf?statfs\(", line) or "/proc/self/mountinfo" in line]
                self.assertLess(len(questions), COPIED_FILES // 4, "\n".join(questions[:20]))


if __name__ == "__main__":
    unittest.main()
