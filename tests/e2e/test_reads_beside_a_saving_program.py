"""While another program saves a file the usual way without pause (writes a new file and renames it
over the old one, as editors and sync tools do), every read of both plug-ins answers one of the
file's versions, as `cat` does, and never an error; and processes of the system replacing one file
at once each answer 0 (or $$-47 after the lock's wait), the file one writer's whole. Every version
is a whole file at the name in every interleaving, so the test needs no timing."""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

# Versions of different lengths, one line each, so that a read of a piece of one, or of one
# version's bytes counted by another's size, is none of them.
VERSIONS = ["version %d " % number + "abcdefghij" * length
            for number, length in enumerate((3, 4000, 70, 12000))]
READS = 100

# Saves the versions in turn at the path, each written whole under another name and renamed over
# the file, until SIGTERM.
SAVER = r"""
import os, signal, sys
stop = []
signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
path, versions = sys.argv[1], sys.argv[2:]
saving = path + ".saving"
number = 0
while not stop:
    with open(saving, "w") as handle:
        handle.write(versions[number % len(versions)])
    os.rename(saving, path)
    number += 1
"""

READERS = [
    ("VnFile_GetContents", 'VnFile_GetContents(""; "{hfs}")'),
    ("Mailvane_File_Read", 'Mailvane_File_Read("{path}")'),
]


class ReadsBesideASavingProgramTest(harness.FilePluginTestCase):
    def test_every_read_answers_one_of_the_versions(self):
        path = self.path("document.txt")
        with open(path, "w") as handle:
            handle.write(VERSIONS[0])
        first = os.stat(path).st_ino
        saver = subprocess.Popen(["/usr/bin/python3", "-c", SAVER, path, *VERSIONS])
        try:
            # The other program is saving before the reads begin.
            while os.stat(path).st_ino == first and saver.poll() is None:
                os.sched_yield()
            answers = {}
            for name, calculation in READERS:
                answers[name] = self.tabrix(
                    "eval", *[calculation.format(path=path, hfs=hfs(path))] * READS).stdout
        finally:
            saver.send_signal(signal.SIGTERM)
            saver.wait(timeout=60)
        for name, _ in READERS:
            with self.subTest(name):
                lines = answers[name].split("\n")[:-1]
                self.assertEqual(len(lines), READS)
                strangers = [line[:40] for line in lines if line not in VERSIONS]
                self.assertEqual(strangers, [], "answers that are no version of the file")

    def test_processes_replacing_one_file_at_once_each_answer_and_leave_one_whole(self):
        path = self.path("shared.txt")
        with open(path, "w") as handle:
            handle.write("before")
        writers = 8
        calls = 25
        contents = ["writer %d " % writer + "0123456789" * (500 * (writer + 1))
                    for writer in range(writers)]
        processes = [
            subprocess.Popen(
                [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                 *['VnFile_SetContentsOfFile(""; "%s"; "%s")' % (hfs(path), text)] * calls],
                env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for text in contents]
        answers = []
        for process in processes:
            stdout, stderr = process.communicate(timeout=300)
            self.assertEqual(process.returncode, 0, stderr)
            answers += stdout.split("\n")[:-1]
        self.assertEqual(len(answers), writers * calls)
        self.assertEqual([answer for answer in answers if answer not in ("0", "$$-47")], [])
        with open(path) as handle:
            self.assertIn(handle.read(), contents)
        self.assertEqual(sorted(os.listdir(self.folder)), ["shared.txt"])


if __name__ == "__main__":
    unittest.main()
