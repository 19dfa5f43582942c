"""The disk functions through tabrix: VnFile_DiskInfo, VnFile_ListDisks, VnFile_MountDisk,
VnFile_UnmountDisk and the steps "Mount Disk" and "Unmount Disk" in one script, with a recording
mount service that must receive the password on its standard input and nowhere else."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402


def stat_megabytes(path, field):
    blocks, size = subprocess.run(["stat", "-f", "-c", f"{field} %S", path], check=True,
                                  capture_output=True, text=True).stdout.split()
    return str((int(blocks) * int(size)) >> 20)


class DisksTest(harness.SandboxedTestCase):
    def test_script_of_every_function_and_step(self):
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        service = os.path.join(self.scratch, "service")
        record = os.path.join(self.scratch, "record")
        with open(service, "w") as handle:
            handle.write("#!/bin/sh\n"
                         f"printf '%s|' \"$@\" >> '{record}.args'; echo >> '{record}.args'\n"
                         f"env >> '{record}.env'\n"
                         f"cat >> '{record}.input'\n")
        os.chmod(service, 0o755)
        self.env["TBX_MOUNT_SERVICE"] = service
        # The machine's own volumes below /mnt and /media stay out of the list.
        table = os.path.join(self.scratch, "mountinfo")
        with open(table, "w") as handle:
            handle.write("27 1 254:0 / / rw,relatime - ext4 /dev/root rw\n"
                         "21 27 0:20 / /proc rw,relatime - proc proc rw\n")
        self.env["TBX_MOUNTINFO"] = table
        secret = "Sesame42"
        lines = [
            'VnFile_DiskInfo("GetTotalMegs"; "Macintosh HD:")',
            'VnFile_DiskInfo("GetIsNetworkDisk"; "Macintosh HD")',
            'VnFile_DiskInfo(""; "Macintosh HD")',
            'VnFile_DiskInfo("GetFreeMegs"; "No Such Disk")',
            'VnFile_ListDisks("")',
            f'VnFile_MountDisk(""; ""; "smb://server"; "a b"; "joe"; "{secret}")',
            f'VnFile_MountDisk("PlainPassword"; ""; "fileserver"; "Vol:"; "joe"; "{secret}")',
            'VnFile_MountDisk(""; ""; "fileserver"; "Vol"; "joe"; "123456789")',
            'Perform "Mount Disk" (""; ""; "http://host/dav"; "x"; ""; ""; 0)',
            'VnFile_UnmountDisk(""; "No Such Disk")',
            'VnFile_UnmountDisk(""; "Macintosh HD")',
            'Perform "Unmount Disk" (""; "Macintosh HD:")',
        ]
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        output = self.tabrix("--api-version", "57", "run", script).stdout.split("\n")[:-1]
        self.assertEqual(output, [stat_megabytes("/", "%b"), "0", "$$-50", "$$-35",
                                  "Macintosh HD", "0", "0", "$$-5019", "0", "error 0",
                                  "$$-35", "0", "0", "error 0"])
        with open(record + ".args") as handle:
            self.assertEqual(handle.read().splitlines(), [
                "mount|smb://server/a%20b|", "mount|afp://fileserver/Vol|",
                "mount|http://host/dav/x|", "mount|-u|/|", "mount|-u|/|"])
        with open(record + ".input") as handle:
            self.assertEqual(handle.read(), f"joe\n{secret}\n" * 2)
        with open(record + ".env") as handle:
            self.assertNotIn(secret, handle.read())


if __name__ == "__main__":
    unittest.main()
