"""The private folders the plug-ins and services keep in the user's home and temporary folders (the
e-mail plug-in's folder of container copies, the file plug-in's drop folder, the per-user
temporary folder with its record, the service sockets' folder and the PostScript conversion
folders), with HOME and TMPDIR on disks whose mount fixes every item's owner and mode (exFAT
through FUSE, shares seen through bindfs with a forced owner) and, as the measure, on a local disk:
each call run through tabrix (or pagewright-convert) as the disk's user answers as it does on the
local disk and leaves there only what it leaves on the local disk."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402

CONVERT = os.path.join(harness.BUILD_DIR, "bin", "pagewright-convert")
POSTSCRIPT = b"%!PS\nnewpath 72 72 moveto 200 200 lineto stroke showpage\n"

# A local disk of the caller's, the measure of every other.
LOCAL = {"name": "local disk (tmpfs)", "key": "local", "tools": ["mount"],
         "setup": ["mount -t tmpfs -o size=${SIZE_MB}m,mode=0755 tmpfs \"$MOUNT\"",
                   "chown $CALLER:$CALLER \"$MOUNT\""]}
DISKS = [LOCAL] + [disk_rig.DISKS_BY_KEY[key]
                   for key in ("exfat", "share-other-owner", "share-caller-owner")]

# The user's home and temporary folder inside each call's folder on the disk.
HOME_FOLDERS = ("home/.config", "home/.local/share", "home/.cache", "tmp")
# Where the per-user temporary folder is recorded when it is a fresh one.
RECORDS = "home/.cache/tbx-private-folders"
# Disks where TMPDIR is passed over: a folder of another user's open to all, without the sticky
# bit, lets other users rename the caller's items in it, so a per-user folder in the shared
# temporary folder takes its place (recorded on the disk, in the caller's caches folder).
TMPDIR_PASSED_OVER = ("share-other-owner",)
# Disks that hold no sockets: the services' sockets go into $XDG_RUNTIME_DIR (a local folder in
# every login session) there.
WITHOUT_SOCKETS = ("exfat",)
# Converts, then waits (a minute at most) for the service to leave as it does when idle: its
# socket gone and its conversion folders removed.
CONVERT_AND_WAIT = """"$1" "$2" "$3"; status=$?
for attempt in $(seq 600); do
  busy=
  for item in "$TMPDIR"/tbx-psconvert-* "$TMPDIR"/tbx-xpc-*/*.socket \\
              "$TBX_USER_TEMPORARY_BASE"/tbx-psconvert-* \\
              "$TBX_USER_TEMPORARY_BASE"/tbx-*-*/tbx-xpc-*/*.socket; do
    [ -e "$item" ] && busy=1
  done
  [ -z "$busy" ] && break
  sleep 0.1
done
exit $status
"""
USER_ENVIRONMENT = {"HOME": "$CASE/home", "XDG_CONFIG_HOME": "$CASE/home/.config",
                    "XDG_DATA_HOME": "$CASE/home/.local/share",
                    "XDG_CACHE_HOME": "$CASE/home/.cache", "TMPDIR": "$CASE/tmp"}


class PrivateFoldersOnUserDisksTest(harness.SandboxedTestCase):
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        # The folder every user makes temporary folders in when TMPDIR is shared (/tmp), where
        # another user already has this user's predictable name: the per-user temporary folder is
        # then a fresh one, recorded in the caller's caches folder on the disk.
        self.shared_temporary = os.path.join(self.scratch, "shared-tmp")
        os.makedirs(os.path.join(self.shared_temporary, f"tbx-{disk_rig.CALLER}"))
        self.env["TBX_USER_TEMPORARY_BASE"] = self.shared_temporary
        self.postscript = os.path.join(self.scratch, "page.ps")
        with open(self.postscript, "wb") as handle:
            handle.write(POSTSCRIPT)
        self.drop_script = os.path.join(self.scratch, "drop.tbs")
        with open(self.drop_script, "w") as handle:
            handle.write('VnFile_DragAndDrop("-AddDragAndDropHandler -AllowMailDrops"; "Sales"; '
                         '"Drop")\nVnFile_DragAndDrop("-StopDragAndDrop"; ""; "")\n')
        # Messages of a mailbox whose files are not there: the drag's flavours go through the
        # drop folder to the script.
        self.drop_actions = os.path.join(self.scratch, "drops.txt")
        with open(self.drop_actions, "w") as handle:
            handle.write(f'"Sales" drop-mail "{self.scratch}/Mail/Inbox.mbox" "12345"\n')
        self.runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(self.runtime)
        self.open_scratch_to_other_users()
        os.chown(self.runtime, disk_rig.CALLER, disk_rig.CALLER)
        os.chmod(self.runtime, 0o700)
        os.chmod(self.shared_temporary, 0o1777)
        os.chmod(os.path.join(self.shared_temporary, f"tbx-{disk_rig.CALLER}"), 0o700)

    def rows(self, disk):
        """Each call: its name, the call for the rig (run with the user's folders on the disk),
        and a check of its answer and the items it left on the local disk."""
        service = {"TBX_XPC_IDLE_EXIT_SECONDS": "0.5"}
        if disk["key"] in WITHOUT_SOCKETS:
            service["XDG_RUNTIME_DIR"] = self.runtime
        tabrix = [harness.TABRIX, "--plugins", harness.PLUGINS_DIR, "--api-version", "57"]

        def copied(answer, tree):
            self.assertEqual(answer, "Added Attachment: hello.txt=$TEMPORARY/Mailvane Temp/hello.txt")
            self.assertEqual(tree.get("tmp/Mailvane Temp"), "folder")

        def dropped(answer, tree):
            self.assertTrue(answer.startswith('0\nstarted script "Drop" in "Sales" (control 3) with '
                                              '"<dragflavordata flavorname='), answer)
            self.assertTrue(answer.endswith('/Mail/Inbox.mbox</dragflavordata>"\n0'), answer)
            self.assertEqual(tree.get("tmp/VarnelTEMPDRAGFOLDER"), "folder")

        def converted(answer, tree):
            self.assertEqual(answer, "")
            self.assertEqual(tree.get("out.pdf"), "file")
            self.assertFalse([path for path in tree if "tbx-psconvert-" in path], tree)

        return [
            ("a container's copy in the e-mail plug-in's private folder",
             {"command": tabrix + ["eval", 'Mailvane_SetAttachment(Base64Decode("aGVsbG8="; '
                                           '"hello.txt"))']}, copied),
            ("a drag of mail messages through the drop folder",
             {"command": tabrix + ["--document-window", "Sales", "--ui-script",
                                   self.drop_actions, "run", self.drop_script]}, dropped),
            ("a PostScript conversion through the service and its conversion folder",
             {"command": ["/bin/sh", "-c", CONVERT_AND_WAIT, "sh", CONVERT, self.postscript,
                          "$CASE/out.pdf"], "env": service}, converted),
        ]

    def run_rows(self, disk):
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        if not os.path.exists(CONVERT):
            self.skipTest(f"{CONVERT} is not built")
        rows = self.rows(disk)
        calls = [dict(call, env={**USER_ENVIRONMENT, **call.get("env", {})},
                      prepare={folder: None for folder in HOME_FOLDERS})
                 for _, call, _ in rows]
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, harness.PLUGINS_DIR,
                                   self.env, calls)
        if "skip" in found:
            self.skipTest(found["skip"])
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")
        return [(name, check, call) for (name, _, check), call in zip(rows, found["calls"])]

    def left_behind(self, disk, number, call):
        """The call's answer and the items it left, with its folder on the disk and its temporary
        folder (the per-user one where TMPDIR is passed over) named as they are everywhere."""
        case = disk_rig.case_folder(self.scratch, number)
        tree = {path: kind for path, (kind, _) in call["tree"].items()}
        records = [data.decode() for path, (kind, data) in call["tree"].items()
                   if path.startswith(RECORDS + "/")]
        temporary = case + "/tmp"
        if disk["key"] in TMPDIR_PASSED_OVER:
            self.assertEqual(len(records), 1, tree)
            temporary = records[0]
            self.assertTrue(temporary.startswith(
                f"{self.shared_temporary}/tbx-{disk_rig.CALLER}-"), temporary)
            tree = {path: kind for path, kind in tree.items()
                    if path != RECORDS and not path.startswith(RECORDS + "/")}
            for parent, folders, files in os.walk(temporary):
                for name in folders + files:
                    path = os.path.join(parent, name)
                    tree["tmp/" + os.path.relpath(path, temporary)] = (
                        "folder" if os.path.isdir(path) else
                        "file" if os.path.isfile(path) else "special")
        answer = call["answer"].replace(temporary, "$TEMPORARY").replace(case, "$CASE")
        return answer, tree

    def test_every_call_answers_and_leaves_what_it_does_on_a_local_disk(self):
        measure = {}
        for disk in DISKS:
            with self.subTest(disk=disk["name"]):
                for number, (name, check, call) in enumerate(self.run_rows(disk)):
                    with self.subTest(call=name):
                        answer, tree = self.left_behind(disk, number, call)
                        if disk is LOCAL:
                            check(answer, tree)
                            measure[name] = (answer, tree)
                            continue
                        expected = measure[name][1]
                        if disk["key"] in WITHOUT_SOCKETS:
                            expected = {path: kind for path, kind in expected.items()
                                        if not path.startswith("tmp/tbx-xpc-")}
                        self.assertEqual(answer, measure[name][0], call["errors"])
                        self.assertEqual(tree, expected)


if __name__ == "__main__":
    unittest.main()
