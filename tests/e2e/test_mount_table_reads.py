"""Calls of both plug-ins do not read the system's mount table again each time, through tabrix
under strace: twenty calls open /proc/self/mountinfo as often as one does (the volumes are kept
until the kernel says the mounts changed)."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402


class MountTableReadsTest(harness.SandboxedTestCase):
    def setUp(self):
        super().setUp()
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        # A sanitized build cannot check for leaks under a tracer.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"

    def mount_table_opens(self, calculations):
        trace = os.path.join(self.scratch, "trace.txt")
        result = subprocess.run(
            ["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace, harness.TABRIX,
             "--plugins", harness.PLUGINS_DIR, "eval", *calculations],
            env=self.env, capture_output=True, timeout=240)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(trace, errors="replace") as handle:
            return sum("mountinfo" in line for line in handle)

    def test_twenty_calls_read_the_mount_table_as_often_as_one(self):
        folder = os.path.realpath(self.scratch)
        calls = ["Mailvane_Version", f'VnFile_Exists(""; "{hfs(folder)}")',
                 f'Mailvane_Folder_Exists("{hfs(folder)}")']
        once = self.mount_table_opens(calls)
        self.assertLessEqual(once, 1)
        self.assertEqual(self.mount_table_opens(calls * 20), once)


if __name__ == "__main__":
    unittest.main()
