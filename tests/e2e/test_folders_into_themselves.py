"""A folder copied or moved into itself is refused at once, with nothing made or moved, whatever
names its destination: its plain path, a path through "." or "..", or a path through a link
outside the disk that leads to the folder. Each row runs through tabrix as the disk's user (uid
4242) on a local disk (a tmpfs with few inodes), FAT through fusefat and an archive through
archivemount (which rebuild a renamed folder entry by entry, and so never meet the kernel's own
refusal), and a share over ssh (which numbers its nodes by path): VnFile_CopyFolder and
VnFile_MoveFolder with both engines, and VnFile_CopyFile and VnFile_MoveFile with the catalogue
engine, which copy and move folders too. A row that would run away is stopped by a time limit
and the disk's few inodes, so that it fails fast."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402

# The folder moved or copied, with a file at each level.
FOLDER = {"A/top.txt": b"at the top\n", "A/B/inner.txt": b"one down\n",
          "A/B/C/deepest.txt": b"two down\n"}

# A local disk whose items run out soon: a copy without end fails there within a second.
LOCAL_DISK = {"name": "local disk (tmpfs of 2,000 inodes)", "key": "local", "tools": ["mount"],
              "setup": ["mount -t tmpfs -o size=16m,nr_inodes=2000,mode=0755 tmpfs \"$MOUNT\"",
                        "chown $CALLER:$CALLER \"$MOUNT\""]}

# Each call, and the answer with which it refuses a folder into itself, the one its plain path has
# always had (the catalogue move's: the destination's folder, inside the folder, is not found).
CALLS = [
    ("VnFile_CopyFolder", "", "$$-122"),
    ("VnFile_CopyFolder", "-UseCarbonCopy", "$$-1234"),
    ("VnFile_CopyFile", "-UseCarbonCopy", "$$-1234"),
    ("VnFile_MoveFolder", "", "$$-122"),
    ("VnFile_MoveFolder", "-UseCarbonCopy", "$$-43"),
    ("VnFile_MoveFile", "-UseCarbonCopy", "$$-43"),
]

# The seconds a call's run of tabrix may take: its refusals take a fraction of one.
TIME_LIMIT = "15"
# The seconds the whole rig may take for one disk: its refusals take a few.
RIG_TIME_LIMIT = 150


class FoldersIntoThemselvesTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        disk_rig.use_both_plugins(self)
        self.open_scratch_to_other_users()

    def destinations(self, number):
        """The ways a row names A:B:A (or a folder inside A) for the case folder of call
        `number`: (what, POSIX path of the source, POSIX path of the destination)."""
        case = disk_rig.case_folder(self.scratch, number)
        links = {}
        for name in ("A", "A/B"):
            links[name] = os.path.join(self.scratch, f"to-{name.replace('/', '-')}-{number}")
            if not os.path.islink(links[name]):
                os.symlink(os.path.join(case, name), links[name])
        return [
            ("its plain path", f"{case}/A", f"{case}/A/B/A"),
            ("a link outside the disk", f"{case}/A", f"{links['A']}/B/A"),
            ("a link to a subfolder", f"{case}/A", f"{links['A/B']}/C/A"),
            ("a path through ..", f"{case}/A", f"{case}/A/B/C/../A"),
            ("a path through .", f"{case}/A", f"{case}/A/./B/./A"),
        ]

    def run_rows(self, disk):
        """Each call of CALLS in a case folder of its own, by every destination in turn (one
        calculation each, in one run of tabrix): each answers its refusal, nothing changed."""
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        calls = []
        for number, (function, switches, _) in enumerate(CALLS):
            calculations = [f'{function}("{switches}"; "{hfs(source)}"; "{hfs(destination)}")'
                            for _, source, destination in self.destinations(number)]
            calls.append({"command": ["timeout", "-s", "KILL", TIME_LIMIT, harness.TABRIX,
                                      "--plugins", self.plugins, "--api-version", "57", "eval",
                                      *calculations],
                          "prepare": FOLDER})
        # A disk left busy by a copy without end (fusefat stops answering) ends the rig at this
        # limit, far below the test's own.
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls, timeout=RIG_TIME_LIMIT)
        if "skip" in found:
            self.skipTest(found["skip"])
        for number, ((function, switches, refusal), call) in enumerate(zip(CALLS,
                                                                           found["calls"])):
            with self.subTest(call=f"{function}({switches})", disk=disk["name"]):
                answers = call["answer"].split("\n")
                for index, (what, _, _) in enumerate(self.destinations(number)):
                    answer = answers[index] if index < len(answers) else "(no answer)"
                    self.assertEqual(answer, refusal, (what, call["errors"]))
                self.assertEqual(call["tree"], disk_rig.tree_of(FOLDER),
                                 "the call made or moved items")
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")

    def test_local_disk(self):
        self.run_rows(LOCAL_DISK)

    def test_fusefat(self):
        self.run_rows(disk_rig.DISKS_BY_KEY["fat"])

    def test_archivemount(self):
        self.run_rows(disk_rig.DISKS_BY_KEY["archivemount"])

    def test_sshfs(self):
        self.run_rows(disk_rig.DISKS_BY_KEY["sshfs"])


if __name__ == "__main__":
    unittest.main()
