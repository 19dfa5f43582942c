"""The companions `._name` in which a disk without extended attributes keeps an item's Finder
information, resource fork, creation date, Finder comment and other attributes, through tabrix as
the disk's user (uid 4242).

On a disk that keeps owners but refuses attributes (an NFSv3 share or sshfs, shown by the seam that
refuses every attribute call below a team folder): a copy's companion is no more open than its item,
another user's file at the companion's name is never written into, and a copied link leaves no
companion. On exFAT (disk_rig): both copy engines carry a companion whole, a `._name` that is no
AppleDouble file is the user's own item (copied, kept and deleted as any), and the creation date,
the Finder comment and the fork's size come from the companion."""

import os
import shutil
import stat
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402
import test_fileplugin_team_folder_renamer as renamer  # noqa: E402
import test_fileplugin_user_disks as user_disks  # noqa: E402

CALLER = disk_rig.CALLER
OTHER = disk_rig.OTHER
FINDER_INFO = b"TEXTttxt" + bytes(24)
RESOURCE_FORK = b"resource fork bytes " * 5
NO_ATTRIBUTES_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_no_attributes_seam.so")
SYSTEM_LOG_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_system_log_seam.so")


def apple_double(finder_info=FINDER_INFO, fork=RESOURCE_FORK):
    """An AppleDouble file as macOS writes one: the Finder information, then the resource fork."""
    header = struct.pack(">II16sH", 0x00051607, 0x00020000, b"Mac OS X        ", 2)
    start = len(header) + 2 * 12
    entries = struct.pack(">III", 9, start, 32) + struct.pack(">III", 2, start + 32, len(fork))
    return header + entries + finder_info + fork


def apple_double_parts(data):
    """The Finder information, resource fork and attributes (name -> value) of an AppleDouble
    file: the attributes from the "ATTR" block that follows the Finder information."""
    finder_info, fork = user_disks.apple_double_entries(data)
    attributes = {}
    block = data.find(b"ATTR")
    if block >= 0:
        (number,) = struct.unpack(">H", data[block + 34:block + 36])
        entry = block + 36
        for _ in range(number):
            value_offset, value_length, _, name_length = struct.unpack(
                ">IIHB", data[entry:entry + 11])
            name = data[entry + 11:entry + 11 + name_length].rstrip(b"\0").decode()
            attributes[name] = data[value_offset:value_offset + value_length]
            entry = (entry + 11 + name_length + 3) & ~3
    return finder_info, fork, attributes


class CompanionsOnADiskThatKeepsOwnersTest(harness.FilePluginTestCase):
    """A team folder (0777) on a disk that keeps owners and modes but no attributes."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as other users")
        for seam in (NO_ATTRIBUTES_SEAM, SYSTEM_LOG_SEAM):
            if not os.path.exists(seam):
                self.skipTest(f"{seam} is not built")
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.open_scratch_to_other_users()
        self.team = self.path("team")
        os.makedirs(self.team)
        os.chmod(self.team, 0o777)
        # The caller's own folder, closed to others, with a private file that carries a note and
        # Finder information.
        self.own = self.path("own")
        os.makedirs(self.own)
        self.secret = os.path.join(self.own, "secret.txt")
        with open(self.secret, "wb") as handle:
            handle.write(b"secret words\n")
        os.setxattr(self.secret, "user.note", b"only for me")
        os.setxattr(self.secret, "user.com.apple.FinderInfo", FINDER_INFO)
        os.chmod(self.secret, 0o600)
        os.makedirs(os.path.join(self.own, "linked"))
        with open(os.path.join(self.own, "linked", "a.txt"), "wb") as handle:
            handle.write(b"a\n")
        os.symlink("a.txt", os.path.join(self.own, "linked", "to-a"))
        for parent, folders, files in os.walk(self.own):
            for name in folders + files:
                os.lchown(os.path.join(parent, name), CALLER, CALLER)
        os.chown(self.own, CALLER, CALLER)
        os.chmod(self.own, 0o700)
        self.log = os.path.join(self.scratch, "system.log")
        with open(self.log, "w", encoding="utf-8"):
            pass
        os.chown(self.log, CALLER, CALLER)
        self.env = harness.with_preloaded(
            self.env, {"LD_PRELOAD": f"{NO_ATTRIBUTES_SEAM} {SYSTEM_LOG_SEAM}"})
        self.env.update(TBX_SEAM_NO_ATTRIBUTES_UNDER=self.team, TBX_TEST_SYSTEM_LOG=self.log)

    def as_caller(self, calculation):
        result = subprocess.run(
            ["setpriv", f"--reuid={CALLER}", f"--regid={CALLER}", "--clear-groups",
             harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "eval",
             calculation], env=self.env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode(errors="replace").rstrip("\n")

    def test_a_copys_companion_is_no_more_open_than_its_item(self):
        for switches in ("", "-UseCarbonCopy"):
            with self.subTest(switches=switches):
                name = f"copy{switches}.txt"
                answer = self.as_caller(
                    f'VnFile_CopyFile("{switches}"; "{hfs(self.secret)}"; '
                    f'"{hfs(os.path.join(self.team, name))}")')
                self.assertEqual(answer, "0")
                companion = os.path.join(self.team, "._" + name)
                status = os.stat(companion)
                self.assertEqual((stat.S_IMODE(status.st_mode), status.st_uid), (0o600, CALLER))
                with open(companion, "rb") as handle:
                    finder_info, _, attributes = apple_double_parts(handle.read())
                self.assertEqual(finder_info, FINDER_INFO)
                if not switches:
                    self.assertEqual(attributes.get("note"), b"only for me")
        self.assertEqual(sorted(name for name in os.listdir(self.team)),
                         ["._copy-UseCarbonCopy.txt", "._copy.txt", "copy-UseCarbonCopy.txt",
                          "copy.txt"])

    def test_another_users_file_at_the_companions_name_is_never_written_into(self):
        theirs = os.path.join(self.team, "._x.txt")
        their_bytes = apple_double(b"THEMthem" + bytes(24), b"")
        subprocess.run(["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", "--clear-groups",
                        "/bin/sh", "-c", 'umask 0; cat > "$1"', "sh", theirs],
                       input=their_bytes, check=True)
        self.assertEqual(stat.S_IMODE(os.stat(theirs).st_mode), 0o666)
        for switches in ("", "-UseCarbonCopy"):
            with self.subTest(switches=switches):
                answer = self.as_caller(
                    f'VnFile_CopyFile("{switches}"; "{hfs(self.secret)}"; '
                    f'"{hfs(os.path.join(self.team, "x.txt"))}")')
                self.assertNotEqual(answer, "0")
                with open(theirs, "rb") as handle:
                    self.assertEqual(handle.read(), their_bytes)
                self.assertEqual(os.stat(theirs).st_uid, OTHER)
                self.assertEqual(os.listdir(self.team), ["._x.txt"])
        with open(self.log, encoding="utf-8") as handle:
            self.assertIn("another user's file stands at its name", handle.read())

    def as_member(self, *command, data=None):
        """Runs a command as another member of the team (uid OTHER), or with `data` writes them
        to the path it names; what it makes is open to all."""
        script = 'umask 0; cat > "$1"' if data is not None else 'umask 0; "$@"'
        subprocess.run(["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", "--clear-groups",
                        "/bin/sh", "-c", script, "sh", *command], input=data, check=True)

    def callers_file(self, path, data, companion=None):
        """A file of the caller's, with a companion of the caller's holding `companion`."""
        for name, content in ((path, data), (os.path.join(os.path.dirname(path), "._" +
                                                          os.path.basename(path)), companion)):
            if content is None:
                continue
            with open(name, "wb") as handle:
                handle.write(content)
            os.chown(name, CALLER, CALLER)
            os.chmod(name, 0o644)

    def test_another_users_dot_underscore_file_is_no_companion_of_the_callers_item(self):
        # The caller's file without a companion; a member plants an AppleDouble file of theirs,
        # open to all, at its companion's name.
        case = os.path.join(self.team, "planted")
        os.makedirs(case)
        os.chmod(case, 0o777)
        mine = os.path.join(case, "mine")
        os.makedirs(mine)
        os.chown(mine, CALLER, CALLER)
        os.chmod(mine, 0o700)
        plain = os.path.join(case, "plain.txt")
        item = os.path.join(case, "c0.txt")
        self.callers_file(plain, b"plain\n")
        self.callers_file(item, b"the caller's words\n")
        theirs = os.path.join(case, "._c0.txt")
        their_bytes = apple_double(b"TEXTmemb" + bytes(24), bytes(range(100)))
        self.as_member(theirs, data=their_bytes)
        untyped = self.as_caller(f'VnFile_GetFileType(""; "{hfs(plain)}")')
        self.assertEqual(self.as_caller(f'VnFile_GetFileType(""; "{hfs(item)}")'), untyped)
        self.assertEqual(self.as_caller(f'VnFile_GetResForkSize(""; "{hfs(item)}")'), "0")
        # Copies carry nothing of it, where the copy keeps attributes and where it keeps a
        # companion.
        for switches in ("", "-UseCarbonCopy"):
            with self.subTest(switches=switches):
                own_copy = os.path.join(self.own, f"copy{switches}.txt")
                team_copy = os.path.join(case, f"copy{switches}.txt")
                for copy in (own_copy, team_copy):
                    self.assertEqual(self.as_caller(
                        f'VnFile_CopyFile("{switches}"; "{hfs(item)}"; "{hfs(copy)}")'), "0")
                self.assertEqual([name for name in os.listxattr(own_copy) if "apple" in name], [])
                self.assertFalse(os.path.lexists(os.path.join(case, f"._copy{switches}.txt")))
        # A move leaves it where it is, and takes nothing of it into the caller's folder.
        self.assertEqual(self.as_caller(
            f'VnFile_MoveFile(""; "{hfs(item)}"; "{hfs(os.path.join(mine, "c0.txt"))}")'), "0")
        self.assertEqual(os.listdir(mine), ["c0.txt"])
        with open(theirs, "rb") as handle:
            self.assertEqual(handle.read(), their_bytes)
        self.assertEqual(os.stat(theirs).st_uid, OTHER)

    def test_a_folder_copy_carries_nothing_of_another_users_dot_underscore_file(self):
        # In a folder of the team: the caller's c0.txt without a companion beside a member's
        # AppleDouble ._c0.txt open to all, the caller's typed.txt with its own companion, and the
        # caller's own notes at ._notes.txt, which are no AppleDouble file.
        source = os.path.join(self.team, "source")
        os.makedirs(source)
        os.chmod(source, 0o777)
        item = os.path.join(source, "c0.txt")
        self.callers_file(item, b"the caller's words\n")
        self.callers_file(os.path.join(source, "typed.txt"), b"typed words\n",
                          apple_double(b"MOVXmoov" + bytes(24), b"own fork"))
        notes = b"the caller's own notes\n"
        self.callers_file(os.path.join(source, "._notes.txt"), notes)
        theirs = os.path.join(source, "._c0.txt")
        their_bytes = apple_double(b"TEXTmemb" + bytes(24), bytes(range(100)))
        self.as_member(theirs, data=their_bytes)
        untyped = self.as_caller(f'VnFile_GetFileType(""; "{hfs(item)}")')
        # Both engines, the catalogue one also through VnFile_CopyFile.
        calls = [("VnFile_CopyFolder", ""), ("VnFile_CopyFolder", "-UseCarbonCopy"),
                 ("VnFile_CopyFile", "-UseCarbonCopy")]
        for function, switches in calls:
            with self.subTest(call=function, switches=switches, destination="keeps none"):
                # A copy of ._c0.txt beside the copy of c0.txt would read as its companion: it is
                # left out, and said so.
                copy = os.path.join(self.team, f"{function}{switches}")
                self.assertEqual(self.as_caller(
                    f'{function}("{switches}"; "{hfs(source)}"; "{hfs(copy)}")'), "0")
                copied = os.path.join(copy, "c0.txt")
                self.assertEqual(self.as_caller(f'VnFile_GetFileType(""; "{hfs(copied)}")'),
                                 untyped)
                self.assertEqual(
                    self.as_caller(f'VnFile_GetResForkSize(""; "{hfs(copied)}")'), "0")
                self.assertEqual(sorted(os.listdir(copy)),
                                 ["._notes.txt", "._typed.txt", "c0.txt", "typed.txt"])
                self.assertEqual(self.as_caller(
                    f'VnFile_GetFileType(""; "{hfs(os.path.join(copy, "typed.txt"))}")'), "MOVX")
                with open(os.path.join(copy, "._notes.txt"), "rb") as handle:
                    self.assertEqual(handle.read(), notes)
            with self.subTest(call=function, switches=switches, destination="keeps them"):
                # Where the copy keeps attributes, it is copied as the plain item it is.
                copy = os.path.join(self.own, f"{function}{switches}")
                self.assertEqual(self.as_caller(
                    f'{function}("{switches}"; "{hfs(source)}"; "{hfs(copy)}")'), "0")
                with open(os.path.join(copy, "._c0.txt"), "rb") as handle:
                    self.assertEqual(handle.read(), their_bytes)
                self.assertEqual(
                    [name for name in os.listxattr(os.path.join(copy, "c0.txt"))
                     if "apple" in name], [])
        with open(theirs, "rb") as handle:
            self.assertEqual(handle.read(), their_bytes)
        with open(self.log, encoding="utf-8") as handle:
            self.assertIn("was left out of the copy", handle.read())

    def test_a_move_that_cannot_take_its_companion_along_is_undone(self):
        # The caller's file typed MOVX in its own companion; a member puts an item of each kind at
        # the companion's new name. The move answers an error and leaves every item as it was.
        typed = apple_double(b"MOVXmoov" + bytes(24), b"")

        def plant_folder(path):
            self.as_member("mkdir", path)

        def plant_link(path):
            self.as_member("ln", "-s", "elsewhere", path)

        def plant_fifo(path):
            self.as_member("mkfifo", path)

        def plant_second_name(path):
            other = os.path.join(os.path.dirname(path), "theirs.bin")
            self.as_member(other, data=typed)
            self.as_member("ln", other, path)

        def plant_their_companion(path):
            self.as_member(path, data=apple_double(b"THEMthem" + bytes(24)))

        def plant_their_file(path):
            self.as_member(path, data=b"their notes\n")

        kinds = [plant_folder, plant_link, plant_fifo, plant_second_name, plant_their_companion,
                 plant_their_file]
        for plant in kinds:
            for switches in ("", "-UseCarbonCopy"):
                with self.subTest(planted=plant.__name__, switches=switches):
                    case = os.path.join(self.team, f"{plant.__name__}{switches}")
                    os.makedirs(case)
                    os.chmod(case, 0o777)
                    item = os.path.join(case, "m0.txt")
                    self.callers_file(item, b"moved words\n", typed)
                    plant(os.path.join(case, "._m.txt"))
                    before = renamer.tree(case)
                    answer = self.as_caller(
                        f'VnFile_MoveFile("{switches}"; "{hfs(item)}"; '
                        f'"{hfs(os.path.join(case, "m.txt"))}")')
                    self.assertNotEqual(answer, "0")
                    self.assertEqual(renamer.tree(case), before)
                    self.assertEqual(
                        self.as_caller(f'VnFile_GetFileType(""; "{hfs(item)}")'), "MOVX")
        # Where the new companion name is free, or holds a companion of the caller's that an
        # item left there, the move answers 0 with the type carried.
        for stale in (None, apple_double(b"OLDXoldx" + bytes(24))):
            with self.subTest(stale=stale is not None):
                case = os.path.join(self.team, f"carried-{stale is not None}")
                os.makedirs(case)
                os.chmod(case, 0o777)
                item = os.path.join(case, "m0.txt")
                self.callers_file(item, b"moved words\n", typed)
                if stale:
                    self.callers_file(os.path.join(case, "m.txt"), b"", stale)
                    os.remove(os.path.join(case, "m.txt"))
                moved = os.path.join(case, "m.txt")
                self.assertEqual(self.as_caller(
                    f'VnFile_MoveFile(""; "{hfs(item)}"; "{hfs(moved)}")'), "0")
                self.assertEqual(sorted(os.listdir(case)), ["._m.txt", "m.txt"])
                self.assertEqual(self.as_caller(f'VnFile_GetFileType(""; "{hfs(moved)}")'),
                                 "MOVX")

    def test_a_copied_link_leaves_no_companion(self):
        for switches in ("", "-UseCarbonCopy"):
            with self.subTest(switches=switches):
                copy = os.path.join(self.team, f"linked{switches}")
                answer = self.as_caller(
                    f'VnFile_CopyFolder("{switches}"; "{hfs(os.path.join(self.own, "linked"))}"; '
                    f'"{hfs(copy)}")')
                self.assertEqual(answer, "0")
                self.assertEqual(sorted(os.listdir(copy)), ["a.txt", "to-a"])
                self.assertEqual(os.readlink(os.path.join(copy, "to-a")), "a.txt")


class CompanionsOnExfatTest(harness.FilePluginTestCase):
    """Companions and the user's own `._` items on exFAT, which keeps no attributes."""

    def setUp(self):
        super().setUp()
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.open_scratch_to_other_users()

    def test_companions_and_the_users_own_items(self):
        disk = disk_rig.DISKS_BY_KEY["exfat"]
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        typed = {"typed.txt": b"typed words\n", "._typed.txt": apple_double()}
        own = {"u.txt": b"u\n", "._u.txt": b"the user's own notes\n",
               "._notes/inside.txt": b"inside\n"}
        tree = {**{f"src/{name}": data for name, data in typed.items()},
                **{f"src/{name}": data for name, data in own.items()}}

        def case(number):
            return hfs(disk_rig.case_folder(self.scratch, number))

        rows = [
            # Both engines carry the companion whole.
            ('VnFile_CopyFile(""; "{case}:typed.txt"; "{case}:copy.txt")', typed, "0",
             lambda found: self.assertEqual(found.get("._copy.txt"), ("file", apple_double()))),
            ('VnFile_CopyFile("-UseCarbonCopy"; "{case}:typed.txt"; "{case}:copy.txt")', typed,
             "0", lambda found: self.assertEqual(
                 apple_double_parts(found["._copy.txt"][1])[:2], (FINDER_INFO, RESOURCE_FORK))),
            # The user's own `._` items are copied as any item, and the companion with its item.
            ('VnFile_CopyFolder(""; "{case}:src"; "{case}:copy")', tree, "0",
             lambda found: self.assertEqual(
                 {path: found.get(path.replace("src/", "copy/", 1))
                  for path in tree}, {path: ("file", data) for path, data in tree.items()})),
            ('VnFile_CopyFolder("-UseCarbonCopy"; "{case}:src"; "{case}:copy")', tree, "0",
             lambda found: (
                 self.assertEqual({path: found.get(path.replace("src/", "copy/", 1))
                                   for path in tree if path != "src/._typed.txt"},
                                  {path: ("file", data) for path, data in tree.items()
                                   if path != "src/._typed.txt"}),
                 self.assertEqual(apple_double_parts(found["copy/._typed.txt"][1])[:2],
                                  (FINDER_INFO, RESOURCE_FORK)))),
            # Never written over nor deleted as a companion.
            ('VnFile_SetFileAttribute("-lock"; "{case}:u.txt")', own, None,
             lambda found: self.assertEqual(found.get("._u.txt"),
                                            ("file", b"the user's own notes\n"))),
            ('VnFile_DeleteFile(""; "{case}:u.txt")', own, "0",
             lambda found: self.assertEqual(
                 (found.get("u.txt"), found.get("._u.txt")),
                 (None, ("file", b"the user's own notes\n")))),
            ('VnFile_GetResForkSize(""; "{case}:typed.txt")', typed, str(len(RESOURCE_FORK)),
             lambda found: None),
            # The creation date and the comment go into the companion, beside what it holds.
            ('VnFile_SetTimestampCreated(""; "{case}:typed.txt"; '
             'Timestamp(Date(7;14;1989); Time(9;8;7))) & "|" & '
             'VnFile_GetTimestampCreated(""; "{case}:typed.txt")', typed, "0|7/14/1989 9:08:07",
             lambda found: self.assertEqual(
                 apple_double_parts(found["._typed.txt"][1])[:2], (FINDER_INFO, RESOURCE_FORK))),
            ('VnFile_SetFinderComment(""; "{case}:typed.txt"; "kept beside it") & "|" & '
             'VnFile_GetFileAttribute("-findercommentAttr"; "{case}:typed.txt")', typed,
             "0|kept beside it",
             lambda found: self.assertEqual(
                 apple_double_parts(found["._typed.txt"][1])[2].get("xdg.comment"),
                 b"kept beside it")),
        ]
        calls = [{"calculation": calculation.replace("{case}", case(number)), "prepare": prepare}
                 for number, (calculation, prepare, _, _) in enumerate(rows)]
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls)
        if "skip" in found:
            self.skipTest(found["skip"])
        for (calculation, _, answer, check), call in zip(rows, found["calls"]):
            with self.subTest(call=calculation):
                if answer is None:
                    self.assertNotEqual(call["answer"], "0", call["errors"])
                else:
                    self.assertEqual(call["answer"], answer, call["errors"])
                check(call["tree"])
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")


class CallersCompanionWithABackupNameTest(harness.FilePluginTestCase):
    """The caller's own companion with a second name that a backup gave it: on a share that keeps
    owners and links but no attributes (a root's bindfs --xattr-none, as NFSv3 and sshfs are), a
    team folder where the backup links `._c0.txt` as backup tools link unchanged files; on exFAT,
    which keeps no links, the backup is a copy. The companion is the item's all the same, and the
    backup's name keeps what it held."""

    # How the backup is made on each disk, in the call's folder.
    BACKUP_BY_DISK = {"share-no-attributes": "chmod 0777 . && ln src/._c0.txt backup/._c0.txt",
                      "exfat": "cp src/._c0.txt backup/._c0.txt"}
    COMPANION = apple_double()
    WORDS = b"the caller's words\n"

    def setUp(self):
        super().setUp()
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.open_scratch_to_other_users()

    def rows(self):
        """(calculation with {item} for src:c0.txt and {case} for the call's folder, answer,
        what the folder then holds besides the backup: path -> bytes, or a check of the bytes)."""
        companion = self.COMPANION
        words = self.WORDS
        untouched = {"src/c0.txt": words, "src/._c0.txt": companion}

        def carried(parts):
            return lambda data: self.assertEqual(apple_double_parts(data)[:2], parts)

        rows = [('VnFile_GetFileType(""; "{item}") & "|" & VnFile_GetResForkSize(""; "{item}")',
                 f"TEXT|{len(RESOURCE_FORK)}", untouched)]
        for switches in ("", "-UseCarbonCopy"):
            rows += [
                (f'VnFile_MoveFile("{switches}"; "{{item}}"; "{{case}}:moved:c0.txt") & "|" & '
                 'VnFile_GetFileType(""; "{case}:moved:c0.txt")', "0|TEXT",
                 {"moved/c0.txt": words, "moved/._c0.txt": companion}),
                (f'VnFile_CopyFile("{switches}"; "{{item}}"; "{{case}}:src:copy.txt") & "|" & '
                 'VnFile_GetFileType(""; "{case}:src:copy.txt")', "0|TEXT",
                 {**untouched, "src/copy.txt": words,
                  "src/._copy.txt": carried((FINDER_INFO, RESOURCE_FORK))}),
                (f'VnFile_CopyFolder("{switches}"; "{{case}}:src"; "{{case}}:copy") & "|" & '
                 'VnFile_GetFileType(""; "{case}:copy:c0.txt")', "0|TEXT",
                 {**untouched, "copy/c0.txt": words,
                  "copy/._c0.txt": carried((FINDER_INFO, RESOURCE_FORK))}),
            ]

        def commented(data):
            finder_info, fork, attributes = apple_double_parts(data)
            self.assertEqual((finder_info, fork, attributes.get("xdg.comment")),
                             (FINDER_INFO, RESOURCE_FORK, b"kept beside it"))

        rows += [
            ('VnFile_SetFinderComment(""; "{item}"; "kept beside it") & "|" & '
             'VnFile_GetFileAttribute("-findercommentAttr"; "{item}") & "|" & '
             'VnFile_GetFileType(""; "{item}")', "0|kept beside it|TEXT",
             {"src/c0.txt": words, "src/._c0.txt": commented}),
            ('VnFile_SetFileAttribute("-filetype"; "{item}"; "BINA") & "|" & '
             'VnFile_GetFileType(""; "{item}")', "0|BINA",
             {"src/c0.txt": words,
              "src/._c0.txt": carried((b"BINA" + FINDER_INFO[4:], RESOURCE_FORK))}),
            ('VnFile_DeleteFile(""; "{item}")', "0", {}),
        ]
        return rows

    def test_the_callers_companion_with_a_backup_name_is_the_items(self):
        for key, backup in self.BACKUP_BY_DISK.items():
            with self.subTest(disk=key):
                self.run_rows_on(disk_rig.DISKS_BY_KEY[key], backup)

    def run_rows_on(self, disk, backup):
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        rows = self.rows()
        # The backup is made once the item's companion is there, then the call runs.
        script = f'set -e; cd "$1"; mkdir backup; {backup}; shift; exec "$@"'
        calls = []
        for number, (calculation, _, _) in enumerate(rows):
            case = hfs(disk_rig.case_folder(self.scratch, number))
            command = [harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "eval",
                       calculation.format(item=f"{case}:src:c0.txt", case=case)]
            calls.append({"command": ["/bin/sh", "-c", script, "sh", "$CASE", *command],
                          "prepare": {"src/c0.txt": self.WORDS,
                                      "src/._c0.txt": self.COMPANION, "moved": None}})
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls)
        if "skip" in found:
            self.skipTest(found["skip"])
        for (calculation, answer, expected), call in zip(rows, found["calls"]):
            with self.subTest(call=calculation):
                self.assertEqual(call["answer"], answer, call["errors"])
                tree = call["tree"]
                # The backup's name keeps what the companion held, whatever the call did.
                self.assertEqual(tree.get("backup/._c0.txt"), ("file", self.COMPANION))
                files = {path: data for path, (kind, data) in tree.items() if kind == "file"}
                files.pop("backup/._c0.txt")
                self.assertEqual(sorted(files), sorted(expected))
                for path, wanted in expected.items():
                    if callable(wanted):
                        wanted(files[path])
                    else:
                        self.assertEqual(files[path], wanted, path)
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")


if __name__ == "__main__":
    unittest.main()
