"""Dates the disk keeps: VnFile_SetTimestampModified answers 0 only for a date the disk took. On a
disk that drops a change leaving one of the two dates out (exfat-fuse, bindfs; the preloaded date
dropping seam plays it) the date is set anyway, the access date kept as it was; on one that
drops every change the call answers an error."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

DATE_DROPPING = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_date_dropping_seam.so")
# 3 February 2001 04:05:06 UTC, the dates the file holds before the call.
FORMER_ACCESSED = 981173106
FORMER_MODIFIED = 981173106 + 3600
# The date the call sets: 2 January 2003 04:05:06 UTC.
SET = 'Timestamp(Date(1;2;2003); Time(4;5;6))'
SET_SECONDS = 1041480306


class DatesTheDiskKeepsTest(harness.FilePluginTestCase):
    def set_modified(self, dropped):
        target = self.path("dated.txt")
        with open(target, "w") as handle:
            handle.write("x")
        os.utime(target, (FORMER_ACCESSED, FORMER_MODIFIED))
        env = harness.with_preloaded(self.env, {"LD_PRELOAD": DATE_DROPPING,
                                                "TBX_TEST_DROP_DATES": dropped})
        result = subprocess.run(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
             f'VnFile_SetTimestampModified(""; "{hfs(target)}"; {SET})'],
            env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        status = os.stat(target)
        return result.stdout.strip(), int(status.st_atime), int(status.st_mtime)

    def test_dates_are_set_on_a_disk_that_drops_a_change_leaving_one_out(self):
        self.assertEqual(self.set_modified("omitted"), ("0", FORMER_ACCESSED, SET_SECONDS))

    def test_a_date_the_disk_drops_is_an_error(self):
        self.assertEqual(self.set_modified("all"), ("$$-1426", FORMER_ACCESSED, FORMER_MODIFIED))


if __name__ == "__main__":
    unittest.main()
