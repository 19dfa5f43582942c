"""Rewrites through tabrix by a user other than the file's owner, and by a user in whose shared
folder another user planted the name of its private staging folder: VnFile_Substitute,
VnFile_InsertContents, VnFile_SetMetaData and VnFile_SetContentsOfFile, each run as a second uid
through setpriv. A rewritten file keeps its owner, group, mode, extended attributes, access-control
list and inode; a file the caller may not write is refused and left as it was; a planted folder or
link is passed over and gets nothing."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402
from test_fileplugin_set_metadata import block, exiftool, quoted  # noqa: E402

FINDER_INFO = "user.com.apple.FinderInfo"
RESOURCE_FORK = "user.com.apple.ResourceFork"
# The file's owner, the group the caller shares with it, the caller, and a user the access-control
# list names.
OWNER = 4242
SHARED_GROUP = 4343
CALLER = 65534
LISTED_USER = 4444


def rewrites(path, photo):
    """(calculation, what the text file or the photo must hold afterwards) for each rewrite."""
    return [
        (f'VnFile_Substitute(""; {quoted(hfs(path))}; ""; "one"; "1")', b"1 two 1"),
        (f'VnFile_InsertContents(""; {quoted(hfs(path))}; ""; "XY"; 3)', b"oneXY two one"),
        (f'VnFile_SetContentsOfFile(""; {quoted(hfs(path))}; "new text")', b"new text"),
        (f'VnFile_SetMetaData("-SetExif"; {quoted(hfs(photo))}; ""; '
         f'{quoted(block("EXIF", 270, "Rewritten"))})', "Rewritten"),
    ]


class RewritesByOtherUsersTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as other users")
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        # The caller's own temporary folder lies on another file system where one is at hand, so
        # that its rewrites stage beside the file; where none is, the caller cannot use the
        # scratch one (root's, open to all) and stages beside the file all the same.
        if os.stat("/dev/shm").st_dev != os.stat(self.folder).st_dev:
            temporary = tempfile.mkdtemp(prefix="tbx-e2e-", dir="/dev/shm")
            self.addCleanup(shutil.rmtree, temporary, True)
            os.chown(temporary, CALLER, CALLER)
            self.env["TMPDIR"] = temporary
        self.open_scratch_to_other_users()

    def run_as_caller(self, lines, groups):
        """Runs the calculations as one script of the caller's, with the supplementary groups;
        each answer."""
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        os.chmod(script, 0o644)
        group_option = f"--groups={','.join(map(str, groups))}" if groups else "--clear-groups"
        command = ["setpriv", f"--reuid={CALLER}", f"--regid={CALLER}", group_option,
                   harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "run", script]
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8", "replace").split("\n")[:-1]

    def make_pair(self, folder, owner, group, mode):
        """A text file and a JPEG photo in the folder, each with Finder information, a resource
        fork, an access-control list naming another user, and the owner, group and mode."""
        os.makedirs(folder, exist_ok=True)
        path, photo = os.path.join(folder, "shared.txt"), os.path.join(folder, "photo.jpg")
        with open(path, "wb") as handle:
            handle.write(b"one two one")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x48", "-frames:v", "1", photo], check=True)
        for item in (path, photo):
            os.setxattr(item, FINDER_INFO, b"TEXTttxt" + bytes(24))
            os.setxattr(item, RESOURCE_FORK, b"resource fork bytes")
            os.chown(item, owner, group)
            os.chmod(item, mode)
            subprocess.run(["setfacl", "-m", f"u:{LISTED_USER}:r", item], check=True)
        return path, photo

    def identity(self, path, inode=True):
        """All a rewrite must keep of a file but its contents; the inode too where the file is
        not the caller's, which it can only rewrite in place."""
        status = os.stat(path)
        acl = subprocess.run(["getfacl", "--absolute-names", "--numeric", path],
                             capture_output=True, text=True, check=True).stdout
        return (status.st_ino if inode else None, status.st_uid, status.st_gid, status.st_mode,
                status.st_nlink, os.getxattr(path, FINDER_INFO), os.getxattr(path, RESOURCE_FORK),
                acl)

    def contents(self, path, photo, expected):
        if isinstance(expected, bytes):
            with open(path, "rb") as handle:
                return handle.read()
        return exiftool(photo, "ImageDescription")[0]

    def staged_leftovers(self, *folders):
        found = []
        for folder in folders:
            for root, names, files in os.walk(folder):
                found += [os.path.join(root, name) for name in names + files
                          if name.startswith(("_VARNELTMP", ".TemporaryItems"))]
        return found

    def test_a_group_member_rewrites_another_users_file_which_keeps_everything(self):
        places = [
            # A folder of the owner that the group may change, the file open to the group.
            ("group folder", 0o2775, 0o664),
            # A sticky folder every user may change (as /tmp is), the file open to all.
            ("sticky folder", 0o1777, 0o666),
        ]
        for name, folder_mode, file_mode in places:
            folder = self.path(name)
            path, photo = self.make_pair(folder, OWNER, SHARED_GROUP, file_mode)
            os.chown(folder, OWNER, SHARED_GROUP)
            os.chmod(folder, folder_mode)
            for calculation, expected in rewrites(path, photo):
                with self.subTest(place=name, call=calculation.split("(")[0]):
                    target = photo if isinstance(expected, str) else path
                    before = self.identity(target)
                    self.assertEqual(self.run_as_caller([calculation], [SHARED_GROUP]), ["0"])
                    self.assertEqual(self.contents(path, photo, expected), expected)
                    self.assertEqual(self.identity(target), before)
                    self.assertEqual(self.staged_leftovers(folder, self.env["TMPDIR"]), [])
                with open(path, "wb") as handle:
                    handle.write(b"one two one")

    def test_a_file_the_caller_may_not_write_is_refused_and_kept(self):
        # The group may change the folder but only read the file: no rewrite may put a file of the
        # caller's in its place.
        folder = self.path("group folder")
        path, photo = self.make_pair(folder, OWNER, SHARED_GROUP, 0o644)
        os.chown(folder, OWNER, SHARED_GROUP)
        os.chmod(folder, 0o2775)
        for calculation, expected in rewrites(path, photo):
            with self.subTest(call=calculation.split("(")[0]):
                target = photo if isinstance(expected, str) else path
                with open(target, "rb") as handle:
                    data = handle.read()
                before = self.identity(target)
                answer = self.run_as_caller([calculation], [SHARED_GROUP])
                self.assertRegex(answer[0], r"^\$\$-\d+$")
                with open(target, "rb") as handle:
                    self.assertEqual(handle.read(), data)
                self.assertEqual(self.identity(target), before)
                self.assertEqual(self.staged_leftovers(folder, self.env["TMPDIR"]), [])

    def test_a_planted_staging_folder_is_passed_over_and_gets_nothing(self):
        shared = self.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        planted_name = os.path.join(shared, f".TemporaryItems.{CALLER}")
        elsewhere = self.path("elsewhere")
        os.makedirs(elsewhere)
        os.chown(elsewhere, OWNER, OWNER)
        os.chmod(elsewhere, 0o777)

        def plant_folder():
            os.mkdir(planted_name)
            os.chown(planted_name, OWNER, OWNER)
            os.chmod(planted_name, 0o777)

        def plant_link(target):
            def plant():
                os.symlink(target, planted_name)
                os.lchown(planted_name, OWNER, OWNER)
            return plant

        plantings = [
            ("another user's folder", plant_folder),
            ("a link to another user's folder", plant_link(elsewhere)),
            ("a link to nothing", plant_link(os.path.join(elsewhere, "missing"))),
        ]
        for what, plant in plantings:
            path, photo = self.make_pair(shared, CALLER, CALLER, 0o644)
            plant()
            for calculation, expected in rewrites(path, photo):
                with self.subTest(planted=what, call=calculation.split("(")[0]):
                    target = photo if isinstance(expected, str) else path
                    before = self.identity(target, inode=False)
                    self.assertEqual(self.run_as_caller([calculation], []), ["0"])
                    self.assertEqual(self.contents(path, photo, expected), expected)
                    self.assertEqual(self.identity(target, inode=False), before)
                    # The planted name is as it was, and the folders it names got nothing.
                    self.assertEqual(os.lstat(planted_name).st_uid, OWNER)
                    if os.path.isdir(planted_name):
                        self.assertEqual(os.listdir(planted_name), [])
                    self.assertEqual(os.listdir(elsewhere), [])
                    self.assertEqual(
                        self.staged_leftovers(shared, self.env["TMPDIR"]), [planted_name])
                with open(path, "wb") as handle:
                    handle.write(b"one two one")
            if os.path.islink(planted_name):
                os.unlink(planted_name)
            else:
                os.rmdir(planted_name)


if __name__ == "__main__":
    unittest.main()
