"""What a folder walk costs the system, through tabrix under strace: a plain listing reads each
entry of the folder with at most two system calls (the directory gives names and types; the
Finder information is one read), whatever the folder's depth below the root."""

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


if __name__ == "__main__":
    unittest.main()
