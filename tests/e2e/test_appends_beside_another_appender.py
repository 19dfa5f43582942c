"""An append of either plug-in beside another program that appends lines to the same file without
pause (as a logger does, through O_APPEND) only adds, as a shell's `>>` does: every line of the
other program is there whole and in order, and the append's bytes are all there in order, the
other program's lines standing between its writes. This holds in every interleaving of the two
programs, so the test needs no timing. The e-mail plug-in's Append also refuses a device, a link
to one, a pipe and a socket, with nothing written and nothing waited for.

The same holds on shares, where the other program works from elsewhere (the disk rig's namespaces,
this file run as a program being the side inside): on an sshfs share with the program appending
on the server, and on a bindfs share with it appending in the folder underneath, ten runs of each
call. On a full sshfs share, where the server's program starts appending once the call's first
bytes are there and stops at its first write the disk refuses, the call answers an error and
every byte the program wrote stays, with what the call appended either taken back whole or, where
the program's lines stand after the call's first byte, left in order and the call saying so."""

import base64
import json
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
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


SHARE_RUNS = 10
# About 300 kB, more than a full disk of the rig has free.
SHARE_APPENDED = "".join("ours %07d abcdefghijklmnopqrstuvwxyz\n" % number
                         for number in range(8000))
# The other program's bytes: its whole lines, and the start of a line a full disk cut short.
OTHER_BYTES = re.compile(rb"O\d*(?:\n|$)")

# Appends "O<number>\n" to the file through O_APPEND, one write a line, until SIGTERM or until
# the disk refuses a write or takes only part of one; with a size, first waits until the file is
# longer than that. Prints how many whole lines it wrote and how many bytes of the next.
SERVER_APPENDER = r"""
import os, signal, sys
# SIGTERM is taken only between two writes, and never lost before the wait for it.
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
print("ready", flush=True)
path, wait_beyond = sys.argv[1], int(sys.argv[2])
stopped = lambda: signal.SIGTERM in signal.sigpending()
while wait_beyond and not stopped() and os.stat(path).st_size <= wait_beyond:
    os.sched_yield()
descriptor = os.open(path, os.O_WRONLY | os.O_APPEND)
number, partial = 0, 0
while not stopped():
    line = b"O%d\n" % number
    try:
        written = os.write(descriptor, line)
    except OSError:
        break
    if written < len(line):
        partial = written
        break
    number += 1
signal.sigwait({signal.SIGTERM})
print(number, partial)
"""

# name, the calculations (with {path}, {hfs} and {source_hfs}), what the last answers when it
# appended, and what it begins with when it failed and left its bytes beside another's.
SHARE_CALLS = [
    ("VnFile_AppendToFile",
     ['VnFile_AppendToFile(""; "{hfs}"; VnFile_GetContents(""; "{source_hfs}"))'], "0",
     "$$-4301"),
    ("VnFile_AppendContents",
     ['VnFile_SetDefaultFileSpec(""; "{hfs}")',
      'VnFile_AppendContents(""; VnFile_GetContents(""; "{source_hfs}"))'], "0", "$$-4301"),
    ("Mailvane_File_Write Append",
     ['Mailvane_File_Write(VnFile_GetContents(""; "{source_hfs}"); "{path}"; "Append"; "UTF-8"; '
      '"None")'], "Wrote to file: {path}",
     "ERROR: File_Write: Error writing to file stream. Another program wrote to the file "
     "meanwhile, so what was appended before the failure stays in it: {path}"),
]


def inside(job):
    """Mounts the disk and runs every call SHARE_RUNS times on log.txt at its top, holding FORMER,
    beside the other program working on the file underneath the share; answers for each run the
    call's answer, the file's bytes and what the other program said it wrote."""
    disk, scratch = job["disk"], job["scratch"]
    mount, backing = os.path.join(scratch, "disk"), os.path.join(scratch, "backing")
    os.makedirs(mount, exist_ok=True)
    variables = {"IMAGE": os.path.join(scratch, "disk.img"), "MOUNT": mount, "BACKING": backing,
                 "CALLER": str(disk_rig.CALLER), "SCRATCH": scratch,
                 "SIZE_MB": str(disk.get("size_mb", 64))}
    setup = subprocess.run(["/bin/sh", "-ec", "\n".join(disk["setup"])],
                           env={**os.environ, **variables}, capture_output=True)
    if setup.returncode != 0:
        return {"skip": f"cannot mount {disk['name']}: {setup.stderr.decode(errors='replace')}"}
    path, underneath = os.path.join(mount, "log.txt"), os.path.join(backing, "log.txt")
    runs = []
    try:
        for calculations in job["calls"]:
            for _ in range(SHARE_RUNS):
                if os.path.exists(underneath):
                    # The share's server may still hold the last run's file open (sshfs lets a
                    # file go some time after its caller closed it): emptied first, its blocks go
                    # back to a full disk now rather than when the server lets it go.
                    os.truncate(underneath, 0)
                    os.unlink(underneath)
                with open(underneath, "w") as handle:
                    handle.write(FORMER)
                os.chown(underneath, disk_rig.CALLER, disk_rig.CALLER)
                appender = subprocess.Popen(
                    ["setpriv", f"--reuid={disk_rig.CALLER}", f"--regid={disk_rig.CALLER}",
                     "--clear-groups", "/usr/bin/python3", "-c", SERVER_APPENDER, underneath,
                     str(len(FORMER) if job["full"] else 0)], stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE)
                appender.stdout.readline()
                # Beside a disk with room, the other program is appending before the call begins.
                while (not job["full"] and os.path.getsize(underneath) == len(FORMER)
                       and appender.poll() is None):
                    os.sched_yield()
                ran = disk_rig.as_caller(
                    [job["tabrix"], "--plugins", job["plugins"], "eval",
                     *[calculation.format(path=path, hfs=hfs(path), source_hfs=job["source_hfs"])
                       for calculation in calculations]], env=job["env"])
                appender.send_signal(signal.SIGTERM)
                said, complaint = appender.communicate(timeout=60)
                with open(underneath, "rb") as handle:
                    contents = handle.read()
                runs.append({"answer": ran.stdout.decode(errors="replace").strip(),
                             "errors": ran.stderr.decode(errors="replace"),
                             "contents": base64.b64encode(contents).decode(),
                             "other": [int(number) for number in said.decode().split()],
                             "other errors": complaint.decode(errors="replace")})
    finally:
        subprocess.run(["/bin/sh", "-c", "\n".join(disk.get("teardown", []))],
                       env={**os.environ, **variables}, capture_output=True)
        subprocess.run(["umount", mount], capture_output=True)
    return {"runs": runs}


class AppendsOnSharesBesideAnotherAppenderTest(harness.FilePluginTestCase):
    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a share and act as its server's account")
        disk_rig.use_both_plugins(self)
        self.source = self.path("source.txt")
        with open(self.source, "w") as handle:
            handle.write(SHARE_APPENDED)
        self.open_scratch_to_other_users()

    def run_beside_appender(self, disk, full):
        """Each call's runs on the disk: (name, answers when it appended, when it left its bytes,
        run) for every run."""
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        place = os.path.join(self.scratch, "share")
        os.mkdir(place)
        os.chmod(place, 0o755)
        job = {"disk": disk, "scratch": place, "tabrix": harness.TABRIX, "plugins": self.plugins,
               "env": self.env, "full": full, "source_hfs": hfs(self.source),
               "calls": [calculations for _, calculations, _, _ in SHARE_CALLS]}
        result = subprocess.run(
            ["unshare", "--mount", "--pid", "--fork", "--kill-child", "--propagation", "private",
             "--mount-proc", *(["--net"] if disk.get("own_network") else []),
             "/usr/bin/python3", os.path.abspath(__file__), "--inside"],
            input=json.dumps(job).encode(), capture_output=True, timeout=1200)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        found = json.loads(result.stdout)
        if "skip" in found:
            self.skipTest(found["skip"])
        path = os.path.join(place, "disk", "log.txt")
        for number, run in enumerate(found["runs"]):
            name, _, appended, left = SHARE_CALLS[number // SHARE_RUNS]
            run["contents"] = base64.b64decode(run["contents"])
            yield name, appended.format(path=path), left.format(path=path), run

    def split(self, run):
        """The other program's bytes, the bytes it said it wrote, and the rest of the file."""
        contents = run["contents"]
        self.assertEqual(len(run["other"]), 2, run["other errors"])
        lines, partial = run["other"]
        said = b"".join(b"O%d\n" % number for number in range(lines))
        said += (b"O%d\n" % lines)[:partial]
        found = b"".join(OTHER_BYTES.findall(contents))
        return found, said, OTHER_BYTES.sub(b"", contents)

    def check_beside_appender(self, disk):
        for number, (name, appended, _, run) in enumerate(self.run_beside_appender(disk, False)):
            with self.subTest(call=name, run=number % SHARE_RUNS):
                found, said, ours = self.split(run)
                self.assertEqual(run["answer"].splitlines()[-1:], [appended], run["errors"])
                self.assertGreater(run["other"][0], 0, "the other program appended nothing")
                self.assertEqual(found, said, "the other program's lines, whole and in order")
                self.assertTrue(ours == (FORMER + SHARE_APPENDED).encode(),
                                "the file's own bytes are the former ones and the appended ones "
                                f"in order: {len(ours)} bytes")

    def test_on_sshfs_with_the_server_appending(self):
        self.check_beside_appender(disk_rig.DISKS_BY_KEY["sshfs"])

    def test_on_bindfs_with_a_program_appending_underneath(self):
        self.check_beside_appender(disk_rig.DISKS_BY_KEY["share-caller-owner"])

    def test_on_a_full_sshfs_share_with_the_server_appending(self):
        disk = disk_rig.full_disk(disk_rig.DISKS_BY_KEY["sshfs"])
        for number, (name, _, left, run) in enumerate(self.run_beside_appender(disk, True)):
            with self.subTest(call=name, run=number % SHARE_RUNS):
                found, said, ours = self.split(run)
                answer = run["answer"].splitlines()[-1]
                self.assertEqual(found, said, "the other program's bytes, whole and in order")
                self.assertTrue((FORMER + SHARE_APPENDED).encode().startswith(ours)
                                and ours.startswith(FORMER.encode()),
                                f"the file's own bytes: {len(ours)} bytes")
                if ours == FORMER.encode():
                    self.assertTrue(answer.startswith(("$$-", "ERROR")), answer)
                else:
                    self.assertEqual(answer, left, run["errors"])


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
    if sys.argv[1:] == ["--inside"]:
        json.dump(inside(json.load(sys.stdin)), sys.stdout)
    else:
        unittest.main()
