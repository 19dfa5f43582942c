"""Dates and times of items, file hashes and exchanging files through tabrix: dates set with touch
and read back in two time zones, birth times beside stat, hashes beside md5sum and sha1sum, and
exchanges checked with cmp and the inodes, on one file system and across to /dev/shm."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

MARKER = "@@@@"


def host_timestamp(text):
    """tabrix's form of a timestamp "YYYY-MM-DD HH:MM:SS": month/day/year h:mm:ss."""
    date, time = text.split(" ")
    year, month, day = (int(part) for part in date.split("-"))
    hour, minute, second = (int(part) for part in time.split(":"))
    return f"{month}/{day}/{year} {hour}:{minute:02}:{second:02}"


class FilepluginItemsDatesTest(harness.FilePluginTestCase):

    def write(self, relative, data=b""):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def answers(self, *calculations, zone=None):
        env = dict(self.env)
        if zone:
            env["TZ"] = zone
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "eval"]
        for calculation in calculations:
            command += [calculation, f'"{MARKER}"']
        result = subprocess.run(command, env=env, capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        parts = result.stdout.decode("utf-8").split(MARKER + "\n")
        return [part[:-1] for part in parts[:-1]]

    def run_script(self, *lines):
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        return self.tabrix("--api-version", "57", "run", script).stdout.split("\n")[:-1]

    @staticmethod
    def call(function, *parameters):
        quoted = "; ".join('"' + parameter + '"' for parameter in parameters)
        return f"{function}({quoted})"

    def test_dates_read_in_local_time(self):
        for zone in ("Europe/Berlin", "America/New_York"):
            with self.subTest(zone=zone):
                target = self.write("dated.txt", b"x")
                folder = self.path("dated folder")
                os.makedirs(folder, exist_ok=True)
                env = dict(os.environ, TZ=zone)
                for item in (target, folder):
                    subprocess.run(["touch", "-m", "-d", "2024-03-10 14:05:09", item], env=env,
                                   check=True)
                    subprocess.run(["touch", "-a", "-d", "2024-03-09 08:07:06", item], env=env,
                                   check=True)
                got = self.answers(
                    *(self.call(function, "", hfs(item))
                      for item in (target, folder)
                      for function in ("VnFile_GetDateModified", "VnFile_GetTimeModified",
                                       "VnFile_GetTimestampModified", "VnFile_GetDateLastAccessed",
                                       "VnFile_GetTimeLastAccessed",
                                       "VnFile_GetTimeStampLastAccessed")),
                    zone=zone)
                self.assertEqual(got, ["3/10/2024", "14:05:09", "3/10/2024 14:05:09",
                                       "3/9/2024", "8:07:06", "3/9/2024 8:07:06"] * 2)

    def test_creation_dates_equal_the_birth_time(self):
        target = self.write("born.txt", b"x")
        birth = subprocess.run(["stat", "-c", "%W", target], capture_output=True, text=True,
                               check=True).stdout.strip()
        if birth == "0":
            self.skipTest("the file system keeps no birth times")
        local = subprocess.run(["date", "-d", "@" + birth, "+%Y-%m-%d %H:%M:%S"],
                               env=dict(os.environ, TZ="Europe/Berlin"), capture_output=True,
                               text=True, check=True).stdout.strip()
        expected = host_timestamp(local)
        got = self.answers(self.call("VnFile_GetTimestampCreated", "", hfs(target)),
                           self.call("VnFile_GetDateCreated", "", hfs(target)),
                           self.call("VnFile_GetTimeCreated", "", hfs(target)),
                           zone="Europe/Berlin")
        self.assertEqual(got, [expected] + expected.split(" "))

    def test_setting_dates_and_their_range(self):
        target = self.write("set.txt", b"x")
        before = os.stat(target).st_mtime_ns
        birth_before = subprocess.run(["stat", "-c", "%W", target], capture_output=True,
                                      text=True, check=True).stdout
        path = hfs(target)
        got = self.answers(
            f'VnFile_SetTimestampModified(""; "{path}"; Timestamp(Date(12;31;1903); Time(0;0;0)))',
            f'VnFile_SetTimestampModified(""; "{path}"; '
            f'Timestamp(Date(12;31;1903); Time(23;59;59)))',
            f'VnFile_SetTimestampModified(""; "{path}"; Timestamp(Date(2;5;2040); Time(0;0;0)))',
            f'VnFile_SetTimestampModified(""; "{path}"; Timestamp(Date(7;1;2090); Time(0;0;0)))',
            zone="Europe/Berlin")
        self.assertEqual(got, ["$$-4245", "$$-4245", "$$-4241", "$$-4241"])
        self.assertEqual(os.stat(target).st_mtime_ns, before)
        got = self.answers(
            f'VnFile_SetTimestampModified(""; "{path}"; Timestamp(Date(2;4;2040); Time(12;0;0)))',
            f'VnFile_SetTimestampCreated(""; "{path}"; Timestamp(Date(7;14;1989); Time(9;8;7)))',
            self.call("VnFile_GetTimestampCreated", "", path),
            self.call("VnFile_GetTimestampModified", "", path),
            self.call("VnFile_GetTimestampModified", "", hfs(self.path("missing.txt"))),
            zone="Europe/Berlin")
        self.assertEqual(got, ["0", "0", "7/14/1989 9:08:07", "2/4/2040 12:00:00", "$$-43"])
        shown = subprocess.run(["stat", "-c", "%y", target], env=dict(os.environ, TZ="Europe/Berlin"),
                               capture_output=True, text=True, check=True).stdout
        self.assertTrue(shown.startswith("2040-02-04 12:00:00"), shown)
        # The file system's own birth time stays as it was.
        self.assertEqual(subprocess.run(["stat", "-c", "%W", target], capture_output=True,
                                        text=True, check=True).stdout, birth_before)
        steps = self.run_script(
            f'Perform "Set Timestamp Modified" (""; "{path}"; '
            f'Timestamp(Date(1;2;2003); Time(4;5;6)))',
            f'Perform "Set Timestamp Created" (""; "{path}"; '
            f'Timestamp(Date(12;31;1903); Time(4;5;6)))',
            self.call("VnFile_GetTimestampModified", "", path))
        self.assertEqual(steps, ["0", "error 0", "$$-4245", "error 0", "1/2/2003 4:05:06"])

    def test_hashes_equal_md5sum_and_sha1sum(self):
        files = [self.write("empty"), self.write("one", b"\x01")]
        for size in (65535, 131070, 196605):
            files.append(self.write(f"size {size}", bytes((index * 7) % 251
                                                          for index in range(size))))
        big = self.path("one gibibyte")
        with open(big, "wb") as handle:
            handle.write(b"head of a large file")
            handle.truncate(1 << 30)
        files.append(big)
        calls = []
        for item in files:
            calls += [self.call("VnFile_GetFileHash", "", hfs(item)),
                      self.call("VnFile_GetFileHash", "-SHA1", hfs(item))]
        got = self.answers(*calls)
        for index, item in enumerate(files):
            md5 = subprocess.run(["md5sum", item], capture_output=True, text=True,
                                 check=True).stdout.split()[0]
            sha1 = subprocess.run(["sha1sum", item], capture_output=True, text=True,
                                  check=True).stdout.split()[0]
            self.assertEqual(got[2 * index:2 * index + 2], [md5, sha1], item)
        one = hfs(files[1])
        got = self.answers(self.call("VnFile_GetFileHash", "-SHA1 -MD5", one),
                           self.call("VnFile_GetFileHash", "-Hash_SHA1", one),
                           self.call("VnFile_GetFileHash", "-Colons", one),
                           self.call("VnFile_GetFileHash", "-SHA1 -Colons", one),
                           self.call("VnFile_GetFileHash", "", ""),
                           self.call("VnFile_GetFileHash", "", hfs(self.path("missing"))),
                           self.call("VnFile_GetFileHash", "", hfs(self.folder)))
        md5 = subprocess.run(["md5sum", files[1]], capture_output=True, text=True,
                             check=True).stdout.split()[0]
        sha1 = subprocess.run(["sha1sum", files[1]], capture_output=True, text=True,
                              check=True).stdout.split()[0]
        self.assertEqual(got[0], md5)
        self.assertEqual(got[1], sha1)
        self.assertEqual(got[2], ":".join(md5[i:i + 2] for i in range(0, 32, 2)))
        self.assertEqual((len(got[2]), len(got[3])), (47, 59))
        self.assertFalse(got[3].endswith(":"))
        self.assertEqual(got[4:6], ["$$-50", "$$-43"])
        self.assertTrue(got[6].startswith("$$"), got[6])
        self.assertTrue(all(text == text.lower() for text in got))
        # Equal data forks with different resource forks.
        first = self.write("fork a", b"same data")
        second = self.write("fork b", b"same data")
        os.setxattr(first, "user.com.apple.ResourceFork", b"one fork")
        os.setxattr(second, "user.com.apple.ResourceFork", b"another fork")
        got = self.answers(self.call("VnFile_GetFileHash", "", hfs(first)),
                           self.call("VnFile_GetFileHash", "", hfs(second)))
        self.assertEqual(got[0], got[1])


class FilepluginExchangeTest(harness.FilePluginTestCase):

    def write(self, path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def exchange(self, switches, first, second):
        command = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57", "eval",
                   f'VnFile_ExchangeFiles("{switches}"; "{first}"; "{second}")']
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout[:-1]

    def assert_swapped(self, first, second, first_data, second_data, first_inode, second_inode):
        with open(first, "rb") as handle:
            self.assertEqual(handle.read(), second_data)
        with open(second, "rb") as handle:
            self.assertEqual(handle.read(), first_data)
        if first_inode is not None:
            self.assertEqual((os.stat(first).st_ino, os.stat(second).st_ino),
                             (second_inode, first_inode))

    def test_two_files_on_one_volume_trade_places(self):
        cases = [("a.txt", "b.txt"), ("a.txt", "no extension"), ("a.txt", "my.folder/inner"),
                 ("x.y/first", "second.tar.gz")]
        for first_name, second_name in cases:
            with self.subTest(first=first_name, second=second_name):
                first = self.write(os.path.join(self.folder, first_name), b"first " + bytes(5000))
                second = self.write(os.path.join(self.folder, second_name), b"second")
                before = {os.path.join(path, name) for path, _, names in os.walk(self.folder)
                          for name in names}
                inodes = os.stat(first).st_ino, os.stat(second).st_ino
                self.assertEqual(self.exchange("", hfs(first), hfs(second)), "0")
                self.assert_swapped(first, second, b"first " + bytes(5000), b"second", *inodes)
                subprocess.run(["cmp", "-s", first, second], check=False)
                after = {os.path.join(path, name) for path, _, names in os.walk(self.folder)
                         for name in names}
                self.assertEqual(after, before)
                shutil.rmtree(self.folder)
                os.makedirs(self.folder)

    def test_one_file_twice_and_folders(self):
        first = self.write(os.path.join(self.folder, "only.txt"), b"only")
        os.makedirs(os.path.join(self.folder, "folder"))
        inode = os.stat(first).st_ino
        self.assertEqual(self.exchange("", hfs(first), hfs(first)), "0")
        self.assertEqual(self.exchange("", hfs(first), "filemac:/" + hfs(first).replace(":", "/")), "0")
        self.assertEqual(os.listdir(self.folder).__len__(), 2)
        self.assertEqual(os.stat(first).st_ino, inode)
        self.assertEqual(self.exchange("", hfs(first), hfs(os.path.join(self.folder, "folder"))),
                         "$$-50")
        self.assertEqual(self.exchange("", hfs(first), hfs(os.path.join(self.folder, "gone"))),
                         "$$-43")
        self.assertEqual(sorted(os.listdir(self.folder)), ["folder", "only.txt"])

    def test_across_file_systems(self):
        if os.stat("/dev/shm").st_dev == os.stat(self.folder).st_dev:
            self.skipTest("/dev/shm is on the scratch folder's file system")
        other = tempfile.mkdtemp(prefix="tbx-e2e-exchange-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, other, True)
        first = self.write(os.path.join(self.folder, "here.txt"), b"here")
        second = self.write(os.path.join(other, "there.dat"), b"there")
        self.assertEqual(self.exchange("", hfs(first), hfs(second)), "$$-1303")
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write(f'Perform "Exchange Files" (""; "{hfs(first)}"; "{hfs(second)}"; 0)\n')
        self.assertEqual(self.tabrix("--api-version", "57", "run", script).stdout,
                         "$$-1303\nerror 0\n")
        self.assert_swapped(first, second, b"there", b"here", None, None)
        self.assertEqual(self.exchange("-AllowDifferentVolumes", hfs(first), hfs(second)), "0")
        self.assert_swapped(first, second, b"here", b"there", None, None)
        with open(script, "w", encoding="utf-8") as handle:
            handle.write(f'Perform "Exchange Files" (""; "{hfs(first)}"; "{hfs(second)}"; 1)\n')
        self.assertEqual(self.tabrix("--api-version", "57", "run", script).stdout, "0\nerror 0\n")
        self.assert_swapped(first, second, b"there", b"here", None, None)
        self.assertEqual(os.listdir(self.folder), ["here.txt"])
        self.assertEqual(os.listdir(other), ["there.dat"])


class FilepluginDatesHashesExchangeScriptTest(harness.FilePluginTestCase):

    time_zone = "America/New_York"

    def test_a_script_runs_every_function_and_step(self):
        folder = self.folder
        first, second = os.path.join(folder, "first.txt"), os.path.join(folder, "second.txt")
        for path, data in ((first, b"abc"), (second, b"de")):
            with open(path, "wb") as handle:
                handle.write(data)
            subprocess.run(["touch", "-d", "2024-03-10 14:05:09", path], check=True,
                           env=dict(os.environ, TZ=self.time_zone))
        a, b = hfs(first), hfs(second)
        stamp = "Timestamp(Date(3;10;2024); Time(14;5;9))"
        lines = [f'{function}(""; "{a}")' for function in (
            "VnFile_GetDateModified", "VnFile_GetTimeModified", "VnFile_GetTimestampModified",
            "VnFile_GetDateLastAccessed", "VnFile_GetTimeLastAccessed",
            "VnFile_GetTimeStampLastAccessed")]
        lines += [
            f'VnFile_SetTimestampCreated(""; "{a}"; {stamp})',
            f'VnFile_GetDateCreated(""; "{a}")',
            f'VnFile_GetTimeCreated(""; "{a}")',
            f'VnFile_GetTimestampCreated(""; "{a}")',
            f'VnFile_SetTimestampModified(""; "{a}"; Timestamp(Date(1;1;2000); Time(0;0;0)))',
            f'Perform "Set Timestamp Created" (""; "{b}"; {stamp})',
            f'Perform "Set Timestamp Modified" (""; "{b}"; {stamp})',
            f'VnFile_GetFileHash("-SHA1"; "{a}")',
            f'VnFile_ExchangeFiles(""; "{a}"; "{b}")',
            f'Perform "Exchange Files" (""; "{a}"; "{b}"; 0)',
            f'VnFile_GetFileHash(""; "{a}")',
        ]
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        output = self.tabrix("--api-version", "57", "run", script).stdout.split("\n")
        sha1 = subprocess.run(["sha1sum", first], capture_output=True, text=True,
                              check=True).stdout.split()[0]
        md5 = subprocess.run(["md5sum", first], capture_output=True, text=True,
                             check=True).stdout.split()[0]
        self.assertEqual(output, [
            "3/10/2024", "14:05:09", "3/10/2024 14:05:09", "3/10/2024", "14:05:09",
            "3/10/2024 14:05:09", "0", "3/10/2024", "14:05:09", "3/10/2024 14:05:09", "0",
            "0", "error 0", "0", "error 0", sha1, "0", "0", "error 0", md5, ""])


if __name__ == "__main__":
    unittest.main()
