"""A folder another user put at a name the file plug-in chooses for itself is never used, nor asked
what its disk does: VnFile_SetContentsOfFile of the caller's (uid 4242) own 0600 doc.txt in a
team folder where the other user (uid 65534) got to `.TemporaryItems.4242` first. Each row runs
inside a mount namespace of its own (this file, run as a program, is the side inside):

1. a sticky team folder on a disk whose new items take their folder's group (ext4 mounted with
   grpid, shown to tabrix as an NFS share through the NFS-type seam), the other user's folder 0777
   at the name;
2. a 2775 team folder seen through a root bindfs (standing for an NFS or SMB share with ordinary
   group rules), the other user's folder 2777 at the name;
3. a sticky team folder on a tmpfs, where the other user has mounted a FUSE disk of its own
   (a root bindfs with allow_other, showing a 0700 folder of the caller's) at the name.

Each call must answer 0 and leave doc.txt the caller's 0600 file with its new text, and nothing may
appear in the other user's folder (watched through inotify, on the disk behind the FUSE mounts):
the caller neither stages there nor makes the probe that would tell what the disk does."""

import base64
import ctypes
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

CALLER = 4242
OTHER = 65534
TEAM_GROUP = 4343
NFS_TYPE_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_nfs_type_seam.so")
IN_CREATE, IN_MOVED_TO = 0x100, 0x80

# Each row: the shell lines that make the disk (run as root with $DISK, $IMAGE and $BACKING set;
# they leave the team folder at $DISK/team and the other user's folder at its name), the folder
# whose changes show what reached the other user's folder, and what tabrix adds to its environment.
ROWS = {
    "a sticky team folder on a grpid disk shown as NFS": {
        "tools": ["mkfs.ext4", "losetup"],
        "setup": ["truncate -s 32M \"$IMAGE\"", "mkfs.ext4 -q \"$IMAGE\"",
                  "mount -o loop,grpid \"$IMAGE\" \"$DISK\"",
                  "mkdir -m 1777 \"$DISK/team\"",
                  "mkdir \"$DISK/team/.TemporaryItems.4242\"",
                  "chown 65534:65534 \"$DISK/team/.TemporaryItems.4242\"",
                  "chmod 0777 \"$DISK/team/.TemporaryItems.4242\""],
        "watched": "$DISK/team/.TemporaryItems.4242",
        "preload": NFS_TYPE_SEAM,
    },
    "a 2775 team folder through a root bindfs": {
        "tools": ["bindfs"],
        "setup": ["mkdir -p \"$BACKING/team\"", "chown 0:4343 \"$BACKING/team\"",
                  "chmod 2775 \"$BACKING/team\"",
                  "mkdir \"$BACKING/team/.TemporaryItems.4242\"",
                  "chown 65534:4343 \"$BACKING/team/.TemporaryItems.4242\"",
                  "chmod 2777 \"$BACKING/team/.TemporaryItems.4242\"",
                  "bindfs -o allow_other \"$BACKING\" \"$DISK\""],
        "watched": "$BACKING/team/.TemporaryItems.4242",
    },
    "a FUSE disk of the other user's mounted at the name": {
        "tools": ["bindfs"],
        "setup": ["mount -t tmpfs -o mode=0755 tmpfs \"$DISK\"",
                  "mkdir -m 1777 \"$DISK/team\"",
                  "mkdir -m 0700 \"$BACKING\"", "chown 4242:4242 \"$BACKING\"",
                  "mkdir \"$DISK/team/.TemporaryItems.4242\"",
                  "chown 65534:65534 \"$DISK/team/.TemporaryItems.4242\"",
                  "bindfs -o allow_other \"$BACKING\" \"$DISK/team/.TemporaryItems.4242\""],
        "watched": "$BACKING",
    },
}


def watch(folder):
    """An inotify descriptor told of every name made or moved into `folder`."""
    libc = ctypes.CDLL(None, use_errno=True)
    descriptor = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if descriptor < 0 or libc.inotify_add_watch(descriptor, folder.encode(),
                                                IN_CREATE | IN_MOVED_TO) < 0:
        raise OSError(ctypes.get_errno(), f"cannot watch {folder}")
    return descriptor


def appeared(descriptor):
    names = []
    while True:
        try:
            data = os.read(descriptor, 65536)
        except BlockingIOError:
            return names
        offset = 0
        while offset < len(data):
            length = struct.unpack_from("iIII", data, offset)[3]
            names.append(os.fsdecode(data[offset + 16:offset + 16 + length].rstrip(b"\0")))
            offset += 16 + length


def inside(job):
    """Mounts the row's disk, runs the call as the caller and answers what it found."""
    row = ROWS[job["row"]]
    scratch = job["scratch"]
    variables = {"DISK": os.path.join(scratch, "disk"), "IMAGE": os.path.join(scratch, "disk.img"),
                 "BACKING": os.path.join(scratch, "backing")}
    os.makedirs(variables["DISK"], exist_ok=True)
    setup = subprocess.run(["/bin/sh", "-ec", "\n".join(row["setup"])],
                           env={**os.environ, **variables}, capture_output=True)
    if setup.returncode != 0:
        return {"skip": f"cannot make the disk: {setup.stderr.decode(errors='replace').strip()}"}
    team = os.path.join(variables["DISK"], "team")
    document = os.path.join(team, "doc.txt")
    made = subprocess.run(["setpriv", f"--reuid={CALLER}", f"--regid={CALLER}",
                           f"--groups={TEAM_GROUP}", "/bin/sh", "-c",
                           'umask 077; printf "the caller\'s own words\\n" > "$1"', "sh", document],
                          capture_output=True)
    if made.returncode != 0:
        return {"skip": f"the caller cannot write in the team folder: {made.stderr!r}"}
    watched = row["watched"]
    for name, value in variables.items():
        watched = watched.replace("$" + name, value)
    watcher = watch(watched)
    env = dict(job["env"])
    if row.get("preload"):
        env = harness.with_preloaded(env, {"LD_PRELOAD": row["preload"]})
    ran = subprocess.run(["setpriv", f"--reuid={CALLER}", f"--regid={CALLER}",
                          f"--groups={TEAM_GROUP}", job["tabrix"], "--plugins", job["plugins"],
                          "--api-version", "57", "eval",
                          f'VnFile_SetContentsOfFile(""; "{hfs(document)}"; "new words")'],
                         env=env, capture_output=True, timeout=120)
    status = os.lstat(document)
    with open(document, "rb") as handle:
        contents = handle.read()
    found = {"answer": ran.stdout.decode(errors="replace").rstrip("\n"),
             "errors": ran.stderr.decode(errors="replace"),
             "document": [status.st_uid, status.st_mode & 0o7777,
                          base64.b64encode(contents).decode()],
             "appeared": appeared(watcher), "team": sorted(os.listdir(team))}
    subprocess.run(["umount", "-l", os.path.join(team, ".TemporaryItems.4242")],
                   capture_output=True)
    subprocess.run(["umount", "-l", variables["DISK"]], capture_output=True)
    return found


class PrivateNamesOfOtherUsersTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or shutil.which("setpriv") is None or shutil.which("unshare") is None:
            self.skipTest("needs root, setpriv and unshare to mount disks and act as two users")
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.open_scratch_to_other_users()
        # A temporary folder that is neither the caller's own nor sticky: staging goes beside the
        # file, in the team folder.
        shared_temporary = os.path.join(self.scratch, "shared temporary")
        os.mkdir(shared_temporary)
        os.chmod(shared_temporary, 0o777)
        self.env["TMPDIR"] = shared_temporary

    def run_row(self, name):
        row = ROWS[name]
        for tool in row["tools"]:
            if shutil.which(tool) is None and not os.path.exists(os.path.join("/usr/sbin", tool)):
                self.skipTest(f"{tool} is not installed")
        if row.get("preload") and not os.path.exists(row["preload"]):
            self.fail(f"{row['preload']} is not built")
        if "bindfs" in row["tools"] and not os.path.exists("/dev/fuse"):
            self.skipTest("/dev/fuse is missing")
        place = os.path.join(self.scratch, "row")
        os.mkdir(place)
        os.chmod(place, 0o755)
        job = {"row": name, "scratch": place, "tabrix": harness.TABRIX, "plugins": self.plugins,
               "env": self.env}
        result = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "/usr/bin/python3",
             os.path.abspath(__file__), "--inside"],
            input=json.dumps(job).encode(), capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        found = json.loads(result.stdout)
        if "skip" in found:
            self.skipTest(found["skip"])
        what = f"{name}: {found}"
        self.assertEqual(found["appeared"], [],
                         f"the caller made items in the other user's folder; {what}")
        self.assertEqual(found["answer"], "0", what)
        self.assertEqual(found["document"],
                         [CALLER, 0o600, base64.b64encode(b"new words").decode()], what)
        self.assertEqual(found["team"], [".TemporaryItems.4242", "doc.txt"], what)

    def test_a_sticky_team_folder_on_a_grpid_disk_shown_as_nfs(self):
        self.run_row("a sticky team folder on a grpid disk shown as NFS")

    def test_a_team_folder_through_a_root_bindfs(self):
        self.run_row("a 2775 team folder through a root bindfs")

    def test_a_fuse_disk_of_the_other_users_mounted_at_the_name(self):
        self.run_row("a FUSE disk of the other user's mounted at the name")


if __name__ == "__main__":
    if sys.argv[1:] == ["--inside"]:
        json.dump(inside(json.load(sys.stdin)), sys.stdout)
    else:
        unittest.main()
