"""An append that fails part-way (the file-size limit, as a full disk) takes back only what it
wrote, in both plug-ins: the file is cut back to where the append began, so that a line another
program appended just before it (the preloaded appender seam adds "OTHER" as the call seeks to
the file's end) is kept, and a file nobody else touched is exactly as it was."""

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

# name, the calculation (with {path} and {hfs} of the file), what it answers.
CALLS = [
    ("VnFile_AppendToFile", 'VnFile_AppendToFile(""; "{hfs}"; "' + APPENDED + '")', "$$-34"),
    ("Mailvane_File_Write Append", 'Mailvane_File_Write("' + APPENDED + '"; "{path}"; "Append")',
     MAIL_FAILED),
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
            resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))

        extra = {"LD_PRELOAD": APPENDER, "TBX_TEST_APPEND_OTHER_TO": path} if seam else {}
        result = subprocess.run(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
             calculation.format(path=path, hfs=hfs(path))],
            env=harness.with_preloaded(self.env, extra), cwd=self.scratch, capture_output=True,
            text=True, timeout=120, preexec_fn=limited)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path) as handle:
            return result.stdout.strip(), handle.read()

    def test_another_programs_line_is_kept(self):
        for name, calculation, answer in CALLS:
            with self.subTest(name):
                self.assertEqual(self.append_under_limit(calculation, seam=True),
                                 (answer, FORMER + OTHER))

    def test_a_file_nobody_else_touched_is_cut_back_exactly(self):
        for name, calculation, answer in CALLS:
            with self.subTest(name):
                self.assertEqual(self.append_under_limit(calculation, seam=False), (answer, FORMER))


if __name__ == "__main__":
    unittest.main()
