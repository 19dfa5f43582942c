"""An append of either plug-in beside another program that appends lines to the same file without
pause (as a logger does, through O_APPEND) only adds, as a shell's `>>` does: every line of the
other program is there whole and in order, and the append's bytes are all there in order, the
other program's lines standing between its writes. This holds in every interleaving of the two
programs, so the test needs no timing. The e-mail plug-in's Append also refuses a device, a link
to one, a pipe and a socket, with nothing written and nothing waited for."""

import os
import re
import signal
import socket
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

FORMER = "a line that was there before\n" * 3
# About 2 MB of the append's own lines, without the letter "O" that begins each of the other
# program's lines ("O" and its number).
APPENDED = "".join("ours %07d abcdefghijklmnopqrstuvwxyz\n" % number for number in range(50000))
OTHER_LINE = re.compile(rb"O(\d+)\n")

# Appends "O<number>\n" to the file through O_APPEND, one write a line, until SIGTERM; a line is
# never cut, since the signal is taken between two writes.
APPENDER = r"""
import os, signal, sys
stop = []
signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
descriptor = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)
number = 0
while not stop:
    os.write(descriptor, b"O%d\n" % number)
    number += 1
"""

# name, the calculation (with {path}, {hfs}, {source} and {source_hfs}), what it answers, and
# how the append's text is written as bytes.
CALLS = [
    ("VnFile_AppendToFile",
     'VnFile_AppendToFile(""; "{hfs}"; VnFile_GetContents(""; "{source_hfs}"))', "0",
     lambda text: text.encode("ascii")),
    ("Mailvane_File_Write Append, UTF-8",
     'Mailvane_File_Write(Mailvane_File_Read("{source}"); "{path}"; "Append"; "UTF-8"; "None")',
     "Wrote to file: {path}", lambda text: text.encode("utf-8")),
    ("Mailvane_File_Write Append, ISO-8859-1 with CRLF",
     'Mailvane_File_Write(Mailvane_File_Read("{source}"); "{path}"; "Append"; "ISO-8859-1"; '
     '"CRLF")', "Wrote to file: {path}",
     lambda text: text.replace("\n", "\r\n").encode("latin-1")),
    ("Mailvane_File_Write Append, UCS-2",
     'Mailvane_File_Write(Mailvane_File_Read("{source}"); "{path}"; "Append"; "UCS-2"; "None")',
     "Wrote to file: {path}", lambda text: text.encode("utf-16-le")),
]


class AppendsBesideAnotherAppenderTest(harness.FilePluginTestCase):
    def setUp(self):
        super().setUp()
        self.source = self.path("source.txt")
        with open(self.source, "w") as handle:
            handle.write(APPENDED)

    def append_beside_appender(self, calculation):
        """Runs the calculation on log.txt (holding FORMER) while another process appends its
        lines to it; answers (the answer, the file's bytes)."""
        path = self.path("log.txt")
        with open(path, "w") as handle:
            handle.write(FORMER)
        appender = subprocess.Popen(["/usr/bin/python3", "-c", APPENDER, path])
        try:
            # The other program is appending before the call begins.
            while os.path.getsize(path) == len(FORMER) and appender.poll() is None:
                os.sched_yield()
            result = self.tabrix("eval", calculation.format(
                path=path, hfs=hfs(path), source=self.source, source_hfs=hfs(self.source)))
        finally:
            appender.send_signal(signal.SIGTERM)
            appender.wait(timeout=60)
        self.assertEqual(appender.returncode, 0)
        with open(path, "rb") as handle:
            return result.stdout.strip(), handle.read()

    def split(self, contents):
        """The other program's line numbers, and the bytes that are not theirs."""
        numbers = [int(number) for number in OTHER_LINE.findall(contents)]
        return numbers, OTHER_LINE.sub(b"", contents)

    def test_every_line_of_the_other_program_and_every_byte_of_the_append_are_there(self):
        for name, calculation, answer, encoded in CALLS:
            with self.subTest(name):
                path = self.path("log.txt")
                written, contents = self.append_beside_appender(calculation)
                self.assertEqual(written, answer.format(path=path))
                numbers, ours = self.split(contents)
                self.assertGreater(len(numbers), 0)
                self.assertEqual(sorted(set(range(max(numbers) + 1)) - set(numbers)), [],
                                 "the other program's lines that are missing")
                self.assertTrue(numbers == sorted(numbers), "the other program's lines in order")
                self.assert_same_bytes(ours, FORMER.encode("ascii") + encoded(APPENDED))

    def assert_same_bytes(self, found, expected):
        """Says where two long runs of bytes first differ, instead of a diff of both."""
        if found == expected:
            return
        first = next((index for index, (one, other) in enumerate(zip(found, expected))
                      if one != other), min(len(found), len(expected)))
        self.fail(f"the file's own bytes differ from the former and appended ones at byte "
                  f"{first}: {len(found)} bytes where {len(expected)} were expected")


class MailAppendRefusesDevicesTest(harness.FilePluginTestCase):
    def append_refused(self, name):
        path = self.path(name)
        answer = self.tabrix("eval", 'Mailvane_File_Write("text"; "%s"; "Append")' %
                             path).stdout.strip()
        self.assertEqual(answer, "ERROR: File_Write: Could not open file for writing: "
                                 "Not a regular file: " + path)

    def test_a_device_or_a_link_to_one_is_refused_and_left_untouched(self):
        # The null device: a text that reached it would be taken without complaint.
        if os.geteuid() != 0:
            self.skipTest("only root makes a device node")
        device = self.path("device")
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.symlink(device, self.path("link"))
        for name in ("device", "link"):
            with self.subTest(name):
                self.append_refused(name)
                self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode))
                self.assertEqual(os.stat(device).st_rdev, os.makedev(1, 3))
                self.assertTrue(os.path.islink(self.path("link")))

    def test_a_pipe_or_a_socket_is_refused_without_waiting(self):
        os.mkfifo(self.path("pipe"))
        with socket.socket(socket.AF_UNIX) as listening:
            listening.bind(self.path("socket"))
            for name in ("pipe", "socket"):
                with self.subTest(name):
                    self.append_refused(name)


if __name__ == "__main__":
    unittest.main()
