"""The file plug-in under the machine's limits, each row run through tabrix in a process of its
own: a tool that a signal ends before it finishes (stand-ins for zip, zipinfo and unzip first on
the search path that write part of their work and kill themselves, and shell commands that do
the same) is a failure that leaves nothing; every writer under a file-size limit (ulimit -f, with
SIGXFSZ at its default as a login shell leaves it) answers -34 with the original whole and nothing
left, and the process lives on; an image file cut short while the image reader holds it (at the
point the preloaded image read cut seam chooses, never by timing) answers an error and
the process lives on."""

import os
import resource
import signal
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

IMAGE_READ_CUT = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_image_read_cut_seam.so")
# The file-size limit of the writers' rows, and a text well beyond it.
FILE_SIZE_LIMIT = 100 * 1024
BIG_TEXT = "0123456789abcdef" * (FILE_SIZE_LIMIT // 8)
FORMER = "the former contents, which must stay whole\n" * 20


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class MachineLimitsTest(harness.FilePluginTestCase):
    def run_calculations(self, *calculations, limit=None, extra_env=None):
        """Runs the calculations in one tabrix process (under the file-size limit when given,
        SIGXFSZ left at its default); answers (returncode, answers)."""
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        # As a script, one calculation a line: a text beyond the file-size limit is longer than
        # one argument of a command line may be.
        script = os.path.join(self.scratch, "calculations.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(calculations) + "\n")
        env = harness.with_preloaded(self.env, extra_env or {})
        result = subprocess.run(
            [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "run", script], env=env,
            cwd=self.scratch, capture_output=True, timeout=120,
            preexec_fn=limited if limit is not None else None)
        return result.returncode, result.stdout.decode("utf-8", "replace").split("\n")[:-1], \
            result.stderr.decode("utf-8", "replace")

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(data, bytes) else "w") as handle:
            handle.write(data)
        return path

    def read(self, name):
        with open(self.path(name), "rb") as handle:
            return handle.read()

    def everything(self):
        """Every item under the files folder and the temporary folder, by relative path."""
        found = set()
        for root in (self.folder, os.path.join(self.scratch, "tmp")):
            for folder, folders, files in os.walk(root):
                for name in folders + files:
                    found.add(os.path.relpath(os.path.join(folder, name), self.scratch))
        return found

    def stand_in_tools(self, script):
        """zip, zipinfo and unzip first on the search path, each running the shell script."""
        for name in ("zip", "zipinfo", "unzip"):
            self.stand_in_tool(name, script)

    # A tool ended by a signal

    def test_a_tool_that_a_signal_ends_is_a_failure_that_leaves_nothing(self):
        source = self.write("source/big.bin", b"s" * 4096)
        archive = self.path("archive.zip")
        with zipfile.ZipFile(archive, "w") as made:
            made.writestr("big.bin", b"b" * 100000)
            made.writestr("other.bin", b"o" * 100)
        destination = self.path("destination")
        os.makedirs(destination)
        # Each stand-in writes part of its work where the real tool would, prints a line, and is
        # then ended by the signal, as by the out-of-memory killer, a CPU limit or a crash.
        part_of_the_work = (
            'for argument in "$@"; do case "$argument" in /proc/self/fd/*.zip) '
            'printf "PK partial" > "$argument";; esac; done\n'
            'case "$0" in *unzip) printf "cut short" > big.bin;; esac\n'
            'echo big.bin\n')
        rows = [
            ("UnZip", "KILL",
             f'VnFile_UnZip(""; {quoted(hfs(archive))}; {quoted(hfs(destination))})', "$$-36"),
            ("UnZip as one folder", "XCPU",
             f'VnFile_UnZip("-DontCreateArchiveFolder"; {quoted(hfs(archive))}; '
             f'{quoted(hfs(destination))})', "$$-36"),
            ("CreateZip", "XCPU",
             f'VnFile_CreateZip(""; {quoted(hfs(source))}; {quoted(hfs(self.path("new.zip")))})',
             "$$-36"),
            ("CreateZip of a folder", "SEGV",
             f'VnFile_CreateZip(""; {quoted(hfs(os.path.dirname(source)))}; '
             f'{quoted(hfs(self.path("folder.zip")))})', "$$-36"),
            ("GetZipInfo", "KILL", f'VnFile_GetZipInfo(""; {quoted(hfs(archive))})', "$$-36"),
        ]
        before = self.everything()
        for name, signal_name, calculation, expected in rows:
            with self.subTest(name, signal=signal_name):
                self.stand_in_tools(part_of_the_work + f"kill -{signal_name} $$")
                code, answers, errors = self.run_calculations(calculation)
                self.assertEqual(code, 0, errors)
                self.assertEqual(answers, [expected], errors)
                self.assertEqual(self.everything(), before)
                self.assertEqual(os.listdir(destination), [])
        # Plain tools that finish still succeed through the same runner.
        self.env["PATH"] = os.environ["PATH"]
        code, answers, errors = self.run_calculations(rows[0][2])
        self.assertEqual(answers, ["0"], errors)
        self.assertEqual(sorted(os.listdir(os.path.join(destination, "archive"))),
                         ["big.bin", "other.bin"])

    def test_execute_shell_answers_the_status_a_shell_reports_for_a_signal(self):
        rows = [
            ("killed", 'VnFile_ExecuteShell(""; "echo partial; kill -KILL $$")', "$$137"),
            ("crashed", 'VnFile_ExecuteShell(""; "echo partial; kill -SEGV $$")', "$$139"),
            ("over a CPU limit", 'VnFile_ExecuteShell(""; "kill -XCPU $$")', "$$152"),
            ("not waiting, killed", 'VnFile_ExecuteShell("-DontWaitOnResult"; "kill -KILL $$")',
             "$$137"),
            # The runner closes the output of a command that does not wait on its result unread:
            # that command ending on its next write is no failure.
            ("not waiting, writing on", 'VnFile_ExecuteShell("-DontWaitOnResult"; "yes")', "0"),
            # A command the shell ran and a signal ended is the shell's to report, as ever.
            ("a tool the shell reports on",
             'VnFile_ExecuteShell(""; "sh -c \'kill -KILL $$\'; echo status $?")', "status 137"),
            ("an exit status", 'VnFile_ExecuteShell(""; "echo three; exit 3")', "three"),
        ]
        for name, calculation, expected in rows:
            with self.subTest(name):
                code, answers, errors = self.run_calculations(calculation)
                self.assertEqual(code, 0, errors)
                self.assertEqual(answers[0].rstrip("\r"), expected, errors)

    def test_a_command_past_the_file_size_limit_ends_by_the_signal_as_in_a_shell(self):
        # The host ignores SIGXFSZ; the command starts with it at its default, as a shell gives it.
        # A command with a redirection runs in a child of the shell, which reports its signal; one
        # the shell runs in its own place is answered as a shell ended by the signal.
        rows = [
            ("in a child of the shell",
             'VnFile_ExecuteShell(""; "head -c 200000 /dev/zero > f; echo status $?")',
             "status 153"),
            ("in the shell's place", 'VnFile_ExecuteShell(""; "exec head -c 200000 /dev/zero > f")',
             "$$153"),
        ]
        for name, calculation, expected in rows:
            with self.subTest(name):
                code, answers, errors = self.run_calculations(calculation, limit=FILE_SIZE_LIMIT)
                self.assertEqual(code, 0, errors)
                self.assertEqual(answers[0].rstrip("\r"), expected, errors)

    # A file-size limit

    def test_every_writer_under_a_file_size_limit_answers_minus_34_and_leaves_nothing(self):
        big_source = self.write("big source.txt", BIG_TEXT)
        tree = os.path.dirname(self.write("tree/inner/big.txt", BIG_TEXT))
        target = self.path("target.txt")
        rows = [
            ("SetContentsOfFile", f'VnFile_SetContentsOfFile(""; {quoted(hfs(target))}; '
                                  f'{quoted(BIG_TEXT)})'),
            ("Substitute in place", f'VnFile_Substitute(""; {quoted(hfs(target))}; ""; "former"; '
                                    f'{quoted(BIG_TEXT)})'),
            ("Substitute into a new file",
             f'VnFile_Substitute(""; {quoted(hfs(target))}; {quoted(hfs(self.path("new.txt")))}; '
             f'"former"; {quoted(BIG_TEXT)})'),
            ("ExportToFile, a new file", f'VnFile_ExportToFile(""; {quoted(BIG_TEXT)}; '
                                         f'{quoted(hfs(self.path("new.txt")))})'),
            ("ExportToFile over the file", f'VnFile_ExportToFile("-OverwriteExisting"; '
                                           f'{quoted(BIG_TEXT)}; {quoted(hfs(target))})'),
            ("AppendToFile", f'VnFile_AppendToFile(""; {quoted(hfs(target))}; {quoted(BIG_TEXT)})'),
            ("CopyFile", f'VnFile_CopyFile(""; {quoted(hfs(big_source))}; '
                         f'{quoted(hfs(self.path("copy.txt")))})'),
            ("CopyFile, catalogue engine", f'VnFile_CopyFile("-UseCarbonCopy"; '
                                           f'{quoted(hfs(big_source))}; '
                                           f'{quoted(hfs(self.path("copy.txt")))})'),
            ("CopyFolder", f'VnFile_CopyFolder(""; {quoted(hfs(tree))}; '
                           f'{quoted(hfs(self.path("tree copy")))})'),
            ("CopyFolder, catalogue engine", f'VnFile_CopyFolder("-UseCarbonCopy"; '
                                             f'{quoted(hfs(tree))}; '
                                             f'{quoted(hfs(self.path("tree copy")))})'),
        ]
        for name, calculation in rows:
            with self.subTest(name):
                self.write("target.txt", FORMER)
                before = self.everything()
                code, answers, errors = self.run_calculations(calculation, '"still alive"',
                                                              limit=FILE_SIZE_LIMIT)
                self.assertEqual(code, 0, f"ended by {-code}: {errors}" if code < 0 else errors)
                self.assertEqual(answers, ["$$-34", "still alive"], errors)
                self.assertEqual(self.read("target.txt"), FORMER.encode())
                self.assertEqual(self.read("big source.txt"), BIG_TEXT.encode())
                self.assertEqual(self.everything(), before)
        # Without the limit every row writes.
        code, answers, errors = self.run_calculations(rows[5][1])
        self.assertEqual(answers, ["0"], errors)
        self.assertEqual(self.read("target.txt"), (FORMER + BIG_TEXT).encode())

    # A file cut while it is read

    def test_an_image_cut_while_it_is_read_answers_an_error(self):
        if not os.path.exists(IMAGE_READ_CUT):
            self.fail(f"{IMAGE_READ_CUT} is not built")
        photo = self.path("photo.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=size=640x480", "-frames:v", "1", "-q:v", "2", photo], check=True)
        whole = self.read("photo.jpg")
        # The thumbnail's read error is followed by its last attempt, the camera raw road, which
        # finds no preview in what is left: "not an image".
        rows = [
            ("GetMetaData, cut in half", 'VnFile_GetMetaData("-GetImageDescription"',
             len(whole) // 2, "$$-36"),
            ("GetMetaData, emptied", 'VnFile_GetMetaData("-GetImageDescription"', 0, "$$-36"),
            ("CreateThumbnail, cut in half", 'VnFile_CreateThumbnail("-size=32"', len(whole) // 2,
             "$$-2003"),
            ("CreateThumbnail, emptied", 'VnFile_CreateThumbnail("-size=32"', 0, "$$-2003"),
        ]
        for name, call, cut_to, expected in rows:
            with self.subTest(name):
                self.write("photo.jpg", whole)
                calculation = f'{call}; {quoted(hfs(photo))})'
                code, answers, errors = self.run_calculations(
                    calculation, '"still alive"',
                    extra_env={"LD_PRELOAD": IMAGE_READ_CUT, "TBX_TEST_CUT_IMAGE_TO": str(cut_to)})
                self.assertEqual(code, 0, f"ended by {-code}: {errors}" if code < 0 else errors)
                self.assertEqual(answers, [expected, "still alive"], errors)
                self.assertEqual(os.path.getsize(photo), cut_to)
        # Read whole (no read starts past the file's end, where the cut would come), the same
        # calls answer.
        self.write("photo.jpg", whole)
        code, answers, errors = self.run_calculations(
            f'VnFile_GetMetaData("-GetImageDescription"; {quoted(hfs(photo))})',
            extra_env={"LD_PRELOAD": IMAGE_READ_CUT, "TBX_TEST_CUT_IMAGE_TO": "0",
                       "TBX_TEST_CUT_IMAGE_AFTER": str(len(whole))})
        self.assertEqual(answers[:2], ["Height: 480", "Width: 640"], errors)


if __name__ == "__main__":
    unittest.main()
