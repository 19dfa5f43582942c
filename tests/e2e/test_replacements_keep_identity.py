"""Every way a file is replaced keeps what the replacement's table says, end to end: the owner of a
file in the team's folder (a member of the team's group) and a second team member each replace it
through VnFile_SetContentsOfFile, VnFile_ExportToFile("-OverwriteExisting"), VnFile_Substitute,
VnFile_InsertContents, VnFile_SetMetaData, pictor-scene and pagewright-convert, each run as that
user through setpriv. The file keeps its owner, group, mode, access-control list, attribute and
second name: the owner's new file takes its place, the member's contents are written into it. The
e-mail plug-in's preferences, saved by their owner and by root, keep their owner, group,
attribute and access-control entry."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402
from test_fileplugin_set_metadata import block, exiftool, quoted  # noqa: E402

SCENE = os.path.join(harness.BUILD_DIR, "bin", "pictor-scene")
CONVERT = os.path.join(harness.BUILD_DIR, "bin", "pagewright-convert")
OWNER, OWNER_GROUP = 4242, 4242
TEAM = 4343
MEMBER, MEMBER_GROUP = 65534, 65534
LISTED_USER = 4444
POSTSCRIPT = b"%!PS\nnewpath 72 72 moveto 200 200 lineto stroke showpage\n"


class ReplacementsKeepIdentityTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or not all(shutil.which(tool) for tool in ("setpriv", "setfacl")):
            self.skipTest("needs root, setpriv and setfacl to act as other users")
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        # A temporary folder shared as /tmp is, where each user has its own.
        self.shared = os.path.join(self.scratch, "shared")
        os.makedirs(self.shared)
        self.env["TMPDIR"] = self.shared
        self.team = self.path("team")
        os.makedirs(self.team)
        self.postscript = os.path.join(self.scratch, "page.ps")
        with open(self.postscript, "wb") as handle:
            handle.write(POSTSCRIPT)
        self.open_scratch_to_other_users()
        os.chmod(self.shared, 0o1777)
        os.chown(self.team, OWNER, TEAM)
        os.chmod(self.team, 0o2775)

    def as_user(self, user, groups, command, env=None):
        group_option = f"--groups={','.join(map(str, groups))}"
        result = subprocess.run(["setpriv", f"--reuid={user}", f"--regid={groups[0]}",
                                 group_option, *command], env=env or self.env,
                                capture_output=True, timeout=120)
        return result.returncode, result.stdout.decode("utf-8", "replace"), \
            result.stderr.decode("utf-8", "replace")

    def calculation(self, user, groups, line):
        script = os.path.join(self.scratch, f"script-{user}.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write(line + "\n")
        os.chmod(script, 0o644)
        status, output, errors = self.as_user(
            user, groups, [harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "run",
                           script])
        self.assertEqual(status, 0, errors)
        return output.split("\n")[0]

    def shared_file(self, name, contents, second_link):
        """A file of the owner's in the team's folder, open to the team, with an access-control
        entry for another user, an attribute and, when asked, a second name."""
        path = os.path.join(self.team, name)
        with open(path, "wb") as handle:
            handle.write(contents)
        os.chown(path, OWNER, TEAM)
        os.chmod(path, 0o664)
        subprocess.run(["setfacl", "-m", f"u:{LISTED_USER}:r", path], check=True)
        os.setxattr(path, "user.tag", b"kept")
        if second_link:
            os.link(path, path + " second")
        return path

    def identity(self, path):
        status = os.stat(path)
        acl = subprocess.run(["getfacl", "--absolute-names", "--numeric", path],
                             capture_output=True, text=True, check=True).stdout
        return (status.st_uid, status.st_gid, status.st_mode, status.st_nlink,
                os.getxattr(path, "user.tag"), acl)

    def replacements(self):
        """(name, the file's name and first contents, how the user replaces it, how to read what
        it holds afterwards, what that must be)."""
        def text(path):
            with open(path, "rb") as handle:
                return handle.read()

        def image_size(path):
            with open(path, "rb") as handle:
                return handle.read()[16:24]

        def pdf_start(path):
            with open(path, "rb") as handle:
                return handle.read(5)

        def plugin(line):
            return lambda user, groups, path: self.assertEqual(
                self.calculation(user, groups, line(path)), "0")

        def program(command):
            def run(user, groups, path):
                status, _, errors = self.as_user(user, groups, command(path))
                self.assertEqual(status, 0, errors)
            return run

        photo = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc=size=64x48", "-frames:v", "1", "-f", "mjpeg", "-"],
                               capture_output=True, check=True).stdout
        return [
            ("SetContentsOfFile", "notes.txt", b"one two one",
             plugin(lambda path: f'VnFile_SetContentsOfFile(""; {quoted(hfs(path))}; "new text")'),
             text, b"new text"),
            ("ExportToFile", "export.txt", b"one two one",
             plugin(lambda path: f'VnFile_ExportToFile("-OverwriteExisting"; "exported"; '
                                 f'{quoted(hfs(path))})'),
             text, b"exported"),
            ("Substitute", "substitute.txt", b"one two one",
             plugin(lambda path: f'VnFile_Substitute(""; {quoted(hfs(path))}; ""; "one"; "1")'),
             text, b"1 two 1"),
            ("InsertContents", "insert.txt", b"one two one",
             plugin(lambda path: f'VnFile_InsertContents(""; {quoted(hfs(path))}; ""; "XY"; 3)'),
             text, b"oneXY two one"),
            ("SetMetaData", "photo.jpg", photo,
             plugin(lambda path: f'VnFile_SetMetaData("-SetExif"; {quoted(hfs(path))}; ""; '
                                 f'{quoted(block("EXIF", 270, "Rewritten"))})'),
             lambda path: exiftool(path, "ImageDescription")[0], "Rewritten"),
            ("pictor-scene", "scene.png", b"old picture",
             program(lambda path: [SCENE, "--width", "64", "--height", "48", path]),
             image_size, (64).to_bytes(4, "big") + (48).to_bytes(4, "big")),
            ("pagewright-convert", "page.pdf", b"old document",
             program(lambda path: [CONVERT, self.postscript, path]),
             pdf_start, b"%PDF-"),
        ]

    def test_the_owner_and_a_team_member_keep_the_file_as_it_was(self):
        callers = [
            # The owner gives a new file everything, its team's group among it.
            ("the owner", OWNER, [OWNER_GROUP, TEAM], False, "renamed"),
            # A member may not give a new file the owner: the file itself is written.
            ("a team member", MEMBER, [MEMBER_GROUP, TEAM], True, "written into"),
        ]
        for who, user, groups, second_link, how in callers:
            for name, file_name, contents, replace, read, expected in self.replacements():
                with self.subTest(caller=who, replacement=name):
                    path = self.shared_file(f"{user}-{file_name}", contents, second_link)
                    before, inode = self.identity(path), os.stat(path).st_ino
                    replace(user, groups, path)
                    self.assertEqual(read(path), expected)
                    self.assertEqual(self.identity(path), before)
                    if how == "renamed":
                        self.assertNotEqual(os.stat(path).st_ino, inode)
                    else:
                        self.assertEqual(os.stat(path).st_ino, inode)
                        self.assertEqual(read(path + " second"), expected)
        leftovers = [name for name in os.listdir(self.team)
                     if name.startswith(("_VARNEL", ".TemporaryItems", ".tbx-"))]
        self.assertEqual(leftovers, [])

    def test_the_preferences_keep_their_owner_group_and_entries(self):
        home = os.path.join(self.scratch, "owner home")
        config = os.path.join(home, ".config")
        folder = os.path.join(config, "Preferences", "HLX", "Mailvane Plus", "6.0")
        os.makedirs(folder)
        prefs = os.path.join(folder, "Mailvane Plus Prefs")
        with open(prefs, "w", encoding="utf-8") as handle:
            handle.write('SMTPHost="old.example.org"')
        for item in [home, *(os.path.join(root, name) for root, names, files in os.walk(home)
                             for name in names + files)]:
            os.chown(item, OWNER, OWNER_GROUP)
        os.chown(prefs, OWNER, TEAM)
        os.chmod(prefs, 0o600)
        subprocess.run(["setfacl", "-m", f"u:{LISTED_USER}:r", prefs], check=True)
        os.setxattr(prefs, "user.tag", b"kept")
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=config)
        for who, user, groups in [("the owner", OWNER, [OWNER_GROUP, TEAM]), ("root", 0, [0])]:
            with self.subTest(caller=who):
                host = f"{user}.example.org"
                status, output, errors = self.as_user(user, groups, [
                    harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "eval",
                    f'Mailvane_Configure("SET"; "SMTPHost"; "{host}")'], env=env)
                self.assertEqual(status, 0, errors)
                self.assertEqual(output.strip(), "Preference set.")
                with open(prefs, "rb") as handle:
                    self.assertIn(host.encode(), handle.read())
                status = os.stat(prefs)
                self.assertEqual((status.st_uid, status.st_gid, status.st_mode & 0o7777),
                                 (OWNER, TEAM, 0o600))
                self.assertEqual(os.getxattr(prefs, "user.tag"), b"kept")
                acl = subprocess.run(["getfacl", "--numeric", prefs], capture_output=True,
                                     text=True, check=True).stdout
                self.assertIn(f"user:{LISTED_USER}:r", acl)
        self.assertEqual([name for name in os.listdir(folder)
                          if name.startswith((".tbx-", ".TemporaryItems"))], [])


if __name__ == "__main__":
    unittest.main()
