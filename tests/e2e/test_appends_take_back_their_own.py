"""An append that fails part-way (the file-size limit, as a full disk) takes back only what it
wrote, in both plug-ins: a file nobody else touched is cut back to exactly what it was, and a file
another program appended a line to after the append's first write (the preloaded appender seam
adds "OTHER" there) keeps that line and what the append wrote before it, and the call says so. A
file that a logger rotated (copied aside, cut and written again, as the appender seam does it when
the append closes a copy of its descriptor, which then fails as a full share reports a lost write)
keeps every line the logger wrote since, though the file ends between the append's first byte and
its last, and the call says so."""

import os
import resource
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

APPENDER = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_appender_seam.so")
# `ulimit -f 2`: 2 blocks of 1,024 bytes.
FILE_SIZE_LIMIT = 2048
FORMER = "a line that was there before\n" * 30
APPENDED = "appended by the call " * 500
OTHER = "OTHER\n"
MAIL_FAILED = "ERROR: File_Write: Error writing to file stream."
MAIL_LEFT = (MAIL_FAILED + " Another program wrote to the file meanwhile, so what was appended "
             "before the failure stays in it: {path}")
# What the append wrote before the limit stopped it.
APPENDED_BEFORE_LIMIT = APPENDED[:FILE_SIZE_LIMIT - len(FORMER)]

# name, the calculation (with {path} and {hfs} of the file), what it answers when it took its
# bytes back, and when another program's line kept them in the file.
CALLS = [
    ("VnFile_AppendToFile", 'VnFile_AppendToFile(""; "{hfs}"; "' + APPENDED + '")', "$$-34",
     "$$-4301"),
    ("Mailvane_File_Write Append", 'Mailvane_File_Write("' + APPENDED + '"; "{path}"; "Append")',
     MAIL_FAILED, MAIL_LEFT),
]


class AppendsTakeBackTheirOwnTest(harness.FilePluginTestCase):
    def append_under_limit(self, calculation, seam):
        """Runs the calculation on report.txt (holding FORMER) under the file-size limit, SIGXFSZ
        at its default as a login shell leaves it, with the appender seam when asked; answers
        (answer, the file's contents)."""
        path = self.path("report.txt")
        with open(path, "w") as handle:
            handle.write(FORMER)

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            # The hard limit stays open for the seam, which appends as another program would.
            resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, resource.RLIM_INFINITY))

        extra = {"LD_PRELOAD": APPENDER, "TBX_TEST_APPEND_OTHER_TO": path} if seam else {}
        result = subprocess.run(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
             calculation.format(path=path, hfs=hfs(path))],
            env=harness.with_preloaded(self.env, extra), cwd=self.scratch, capture_output=True,
            text=True, timeout=120, preexec_fn=limited)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path) as handle:
            return result.stdout.strip(), handle.read()

    def test_another_programs_line_is_kept_with_what_was_appended_before_it(self):
        for name, calculation, _, left in CALLS:
            with self.subTest(name):
                self.assertEqual(self.append_under_limit(calculation, seam=True),
                                 (left.format(path=self.path("report.txt")),
                                  FORMER + APPENDED_BEFORE_LIMIT + OTHER))

    def test_the_lines_a_logger_wrote_after_cutting_the_file_are_kept(self):
        path = self.path("report.txt")
        for name, calculation, _, left in CALLS:
            with self.subTest(name):
                with open(path, "w") as handle:
                    handle.write(FORMER)
                result = subprocess.run(
                    [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                     calculation.format(path=path, hfs=hfs(path))],
                    env=harness.with_preloaded(self.env, {
                        "LD_PRELOAD": APPENDER, "TBX_TEST_CUT_AND_WRITE_AT_CLOSE": path}),
                    cwd=self.scratch, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.strip(), left.format(path=path), result.stderr)
                with open(path + ".1") as handle:
                    self.assertEqual(handle.read(), FORMER + APPENDED, "the rotated copy")
                lines = "".join("rotated line %d\n" % number for number in range(4000))
                with open(path) as handle:
                    kept = handle.read()
                self.assertGreater(len(kept), len(FORMER))
                self.assertTrue(lines.startswith(kept) and kept.endswith("\n"),
                                "the logger's lines, whole and in order")

    def test_a_file_nobody_else_touched_is_cut_back_exactly(self):
        for name, calculation, taken_back, _ in CALLS:
            with self.subTest(name):
                self.assertEqual(self.append_under_limit(calculation, seam=False),
                                 (taken_back, FORMER))


if __name__ == "__main__":
    unittest.main()
