"""On a share whose server checks every access as its own accounts (sshfs to an ssh server here,
standing for NFS and SMB shares too), what the client shows of owners, modes and inode numbers is a
view, and relaxes no check. The caller (local uid 4242) rewrites its 0600 doc.txt in a sticky
3775 team folder of the share through VnFile_SetContentsOfFile, through root's sshfs mount with
allow_other, its temporary folder shared (neither its own nor sticky), so that replacements stage
on the share:

1. the server's account for the caller has another uid (4646) than the caller, which sshfs shows
   as it is; a colleague (server account 4747, of the team's group) made
   `team/.TemporaryItems.4242` (0777) and swaps every file that appears there for a 0666 file of
   its own, at the moment it is created (as 3 ms after it appears would) and at the moment it is
   synced (as a slow link gives it time to); a new file exported beside doc.txt as well;
2. the same with the caller's own uid as the server's, the share mounted umask=022 (every item
   shows 0755); and the share of 1. mounted under a type no list of share clients holds
   (sshfs -o subtype=teamshare, as KDE's kio-fuse or any client of another name shows), which
   is judged by nothing it shows;
3. that share without the colleague: the rewritten file keeps the 0600 the server keeps;
4. another local user (4949, the same server account through the root's mount) holds `flock -x`
   on the caller's own `.TemporaryItems.4242` there: every rewrite and new file still answers.

The colleague's swaps are forced at those points by the replacement peer seam, never by timing.
Every call must answer 0 with doc.txt the server account's 0600 file with the new words (the new
file 0644, under the umask), nothing may appear in the colleague's folder (watched through inotify
on the server's side), the colleague reads nothing of the caller's, and nothing of the caller's is
left in the team folder. Each row
runs in namespaces of its own (this file, run as a program, is the side inside, or the colleague).
Last, a staging folder on a local disk held locked by another process is passed over after the
lock's wait."""

import base64
import fcntl
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402
# What appears in the colleague's folder, watched as the private names' test watches another
# user's folder.
from test_fileplugin_private_names_of_other_users import appeared, watch  # noqa: E402

CALLER = disk_rig.CALLER
SERVER_ACCOUNT = disk_rig.SERVER_ACCOUNT
COLLEAGUE = 4747
TEAM = 4848
ANOTHER_LOCAL_USER = 4949
PRIVATE_NAME = f".TemporaryItems.{CALLER}"
REPLACEMENT_PEER_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test",
                                     "libtbx_replacement_peer_seam.so")
RUNS = 10
OWN_WORDS = b"the caller's own words\n"
COLLEAGUES_WORDS = b"the colleague's words\n"

# The shares: the uid of the server's account for the caller, and sshfs's added options.
SHARES = {
    "another uid": {"server": SERVER_ACCOUNT, "options": ""},
    "umask=022": {"server": CALLER, "options": ",umask=022"},
    "another uid, a type no list holds": {"server": SERVER_ACCOUNT,
                                          "options": ",subtype=teamshare",
                                          "type": "fuse.teamshare"},
}


def as_user(uid, command, **keywords):
    return subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", f"--groups={TEAM}",
                           *command], capture_output=True, **keywords)


def colleague(requests, answers, folder, wanted_file, log):
    """The colleague, run as its server account: at each event of the seam that the file
    `wanted_file` names, every file of another owner in `folder` is read where it may be and
    swapped for a 0666 file of its own; each is logged."""
    own = os.getuid()
    number = 0
    while True:
        with open(requests) as incoming, open(answers, "w") as outgoing:
            for line in incoming:
                with open(wanted_file) as handle:
                    wanted = handle.read().strip()
                if line.split("\t", 1)[0] == wanted:
                    for name in sorted(os.listdir(folder)):
                        path = os.path.join(folder, name)
                        try:
                            if os.lstat(path).st_uid == own:
                                continue
                        except FileNotFoundError:
                            continue
                        try:
                            with open(path, "rb") as handle:
                                read = base64.b64encode(handle.read()).decode()
                        except OSError:
                            read = None
                        number += 1
                        mine = os.path.join(folder, f".colleague-{number}")
                        descriptor = os.open(mine, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
                        os.fchmod(descriptor, 0o666)
                        os.write(descriptor, COLLEAGUES_WORDS)
                        os.close(descriptor)
                        os.rename(mine, path)
                        with open(log, "a") as record:
                            record.write(json.dumps({"swapped": name, "read": read}) + "\n")
                outgoing.write("\n")
                outgoing.flush()


def type_of_mount(mount):
    """The type the mount table gives the mount at `mount`."""
    with open("/proc/self/mountinfo") as table:
        for line in table:
            fields = line.split()
            # A space or a backslash of the mount point is written as three octal digits.
            if fields[4].encode().decode("unicode_escape") == mount:
                return fields[fields.index("-") + 1]
    return None


def inside(job):
    """Mounts the share, sets the team folder up and runs the calls; answers what each found."""
    share = SHARES[job["share"]]
    scratch = job["scratch"]
    # A new file gets 0644 under it.
    os.umask(0o022)
    mount, backing = os.path.join(scratch, "disk"), os.path.join(scratch, "backing")
    os.makedirs(mount, exist_ok=True)
    server = share["server"]
    team, served_team = os.path.join(mount, "team"), os.path.join(backing, "team")
    theirs = os.path.join(served_team, PRIVATE_NAME)
    variables = {"MOUNT": mount, "BACKING": backing, "SCRATCH": scratch, "CALLER": str(CALLER)}
    team_folder = ["mkdir \"$BACKING/team\"", f"chown {server}:{TEAM} \"$BACKING/team\"",
                   "chmod 3775 \"$BACKING/team\""]
    lines = disk_rig.sshfs_setup(server=server, options=share["options"],
                                 accounts={"colleague": COLLEAGUE}, groups=[TEAM],
                                 before_mount=team_folder)
    setup = subprocess.run(["/bin/sh", "-ec", "\n".join(lines)],
                           env={**os.environ, **variables}, capture_output=True)
    if setup.returncode != 0:
        return {"skip": f"cannot mount the share: {setup.stderr.decode(errors='replace').strip()}"}
    mount_type = type_of_mount(mount)
    seam = {}
    wanted = os.path.join(scratch, "colleague wants")
    log = os.path.join(scratch, "colleague.log")
    if job.get("colleague"):
        made = as_user(COLLEAGUE, ["/bin/sh", "-c", 'mkdir "$1" && chmod 0777 "$1"', "sh", theirs])
        if made.returncode != 0:
            return {"skip": f"the colleague cannot make its folder: {made.stderr!r}"}
        fifos = [os.path.join(scratch, name) for name in ("requests", "answers")]
        for fifo in fifos:
            os.mkfifo(fifo, 0o666)
            os.chmod(fifo, 0o666)
        for path in (wanted, log):
            with open(path, "w"):
                pass
            os.chmod(path, 0o666)
        subprocess.Popen(["setpriv", f"--reuid={COLLEAGUE}", f"--regid={COLLEAGUE}",
                          f"--groups={TEAM}", "/usr/bin/python3", os.path.abspath(__file__),
                          "--colleague", *fifos, theirs, wanted, log],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        seam = {"LD_PRELOAD": REPLACEMENT_PEER_SEAM,
                "TBX_TEST_REPLACEMENT_PEER": ",".join(fifos)}
    if job.get("locked"):
        made = as_user(CALLER, ["mkdir", "-m", "0700", os.path.join(team, PRIVATE_NAME)])
        if made.returncode != 0:
            return {"skip": f"the caller cannot make its folder: {made.stderr!r}"}
        ready = os.path.join(scratch, "locked")
        os.mkdir(ready)
        os.chmod(ready, 0o777)
        subprocess.Popen(["setpriv", f"--reuid={ANOTHER_LOCAL_USER}",
                          f"--regid={ANOTHER_LOCAL_USER}", "--clear-groups", "flock", "-x",
                          os.path.join(team, PRIVATE_NAME), "-c",
                          f"touch '{ready}/held' && exec sleep 600"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        while not os.path.exists(os.path.join(ready, "held")):
            time.sleep(0.05)
    env = harness.with_preloaded(job["env"], seam)
    found = []
    for run in job["runs"]:
        document = os.path.join(team, run.get("name", "doc.txt"))
        served = os.path.join(served_team, run.get("name", "doc.txt"))
        # The files of the runs before go; anything else stays, to be found.
        for item in os.listdir(served_team):
            if os.path.isfile(os.path.join(served_team, item)):
                os.unlink(os.path.join(served_team, item))
        if run.get("existing", True):
            # The caller's file as the server keeps it: its account's, 0600.
            descriptor = os.open(served, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            os.write(descriptor, OWN_WORDS)
            os.fchown(descriptor, server, server)
            os.fchmod(descriptor, 0o600)
            os.close(descriptor)
        with open(wanted, "w") as handle:
            handle.write(run.get("swap") or "")
        watcher = watch(theirs) if os.path.isdir(theirs) else None
        calculation = run.get("calculation", 'VnFile_SetContentsOfFile(""; "{hfs}"; "new words")')
        started = time.monotonic()
        try:
            ran = as_user(CALLER, [job["tabrix"], "--plugins", job["plugins"], "--api-version",
                                   "57", "eval", calculation.replace("{hfs}", hfs(document))],
                          env=env, timeout=60)
            answer, errors = ran.stdout.decode(errors="replace").rstrip("\n"), ran.stderr
        except subprocess.TimeoutExpired:
            answer, errors = "still waiting after 60 s", b""
        seconds = time.monotonic() - started
        status = os.lstat(served) if os.path.exists(served) else None
        with open(log) if os.path.exists(log) else open(os.devnull) as handle:
            colleague_log = [json.loads(line) for line in handle]
        contents = b""
        if status is not None:
            with open(served, "rb") as handle:
                contents = handle.read()
        found.append({"answer": answer, "errors": errors.decode(errors="replace"),
                      "seconds": seconds,
                      "document": None if status is None else
                      [status.st_uid, status.st_mode & 0o7777,
                       base64.b64encode(contents).decode()],
                      "appeared": appeared(watcher) if watcher is not None else [],
                      "colleague": colleague_log,
                      "team": sorted(os.listdir(served_team))})
        if watcher is not None:
            os.close(watcher)
    subprocess.run(["fusermount3", "-u", mount], capture_output=True)
    return {"server": server, "type": mount_type, "runs": found}


class SharesCheckedByTheirServerTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a share and act as several users")
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        # A temporary folder that is neither the caller's own nor sticky: staging goes beside the
        # file, in the team folder.
        shared_temporary = os.path.join(self.scratch, "shared temporary")
        os.mkdir(shared_temporary)
        self.open_scratch_to_other_users()
        self.env["TMPDIR"] = shared_temporary

    def run_share(self, share, runs, colleague=False, locked=False):
        disk = dict(disk_rig.DISKS_BY_KEY["sshfs"])
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        if colleague and not os.path.exists(REPLACEMENT_PEER_SEAM):
            self.fail(f"{REPLACEMENT_PEER_SEAM} is not built")
        place = os.path.join(self.scratch, "share")
        os.mkdir(place)
        os.chmod(place, 0o755)
        job = {"share": share, "scratch": place, "tabrix": harness.TABRIX,
               "plugins": self.plugins, "env": self.env, "runs": runs, "colleague": colleague,
               "locked": locked}
        result = subprocess.run(
            ["unshare", "--mount", "--pid", "--fork", "--kill-child", "--propagation", "private",
             "--mount-proc", "--net", "/usr/bin/python3", os.path.abspath(__file__), "--inside"],
            input=json.dumps(job).encode(), capture_output=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        found = json.loads(result.stdout)
        if "skip" in found:
            self.skipTest(found["skip"])
        return found

    def assert_rewritten(self, found, number, run, name="doc.txt", mode=0o600):
        what = f"run {number}: {run}"
        self.assertEqual(run["appeared"], [],
                         f"the caller made items in the colleague's folder; {what}")
        self.assertEqual(run["colleague"], [], f"the colleague swapped the caller's items; {what}")
        self.assertEqual(run["answer"], "0", what)
        self.assertEqual(run["document"],
                         [found["server"], mode, base64.b64encode(b"new words").decode()], what)
        self.assertEqual([item for item in run["team"] if item != PRIVATE_NAME], [name], what)

    def colleague_rows(self, share):
        # The rewrites of the rows, and a new file exported beside them, which is staged
        # on the share too.
        export = {"name": "out.txt", "existing": False,
                  "calculation": 'VnFile_ExportToFile(""; "new words"; "{hfs}")'}
        runs = [*({"swap": swap} for swap in ("created", "fsync") for _ in range(RUNS)),
                *(dict(export, swap=swap) for swap in ("created", "fsync"))]
        found = self.run_share(share, runs, colleague=True)
        self.assertEqual(found["type"], SHARES[share].get("type", "fuse.sshfs"))
        for number, (asked, run) in enumerate(zip(runs, found["runs"])):
            with self.subTest(run=number, swap=asked["swap"]):
                if "name" in asked:
                    self.assert_rewritten(found, number, run, asked["name"], 0o644)
                else:
                    self.assert_rewritten(found, number, run)

    def test_a_colleague_at_the_staging_name_on_a_share_of_another_uid(self):
        self.colleague_rows("another uid")

    def test_a_colleague_at_the_staging_name_on_a_share_mounted_umask_022(self):
        self.colleague_rows("umask=022")

    def test_a_colleague_at_the_staging_name_on_a_share_of_a_type_no_list_holds(self):
        self.colleague_rows("another uid, a type no list holds")

    def test_a_rewrite_keeps_the_mode_the_server_keeps(self):
        found = self.run_share("umask=022", [{}, {}])
        for number, run in enumerate(found["runs"]):
            with self.subTest(run=number):
                self.assert_rewritten(found, number, run)

    def test_a_staging_folder_another_local_user_holds_locked(self):
        runs = [{}, {"name": "out.txt", "existing": False,
                 "calculation": 'VnFile_ExportToFile(""; "new words"; "{hfs}")'}]
        found = self.run_share("umask=022", runs, locked=True)
        for number, (asked, run) in enumerate(zip(runs, found["runs"])):
            with self.subTest(run=number):
                self.assertNotEqual(run["answer"], "still waiting after 60 s", run)
                name = asked.get("name", "doc.txt")
                what = f"run {number}: {run}"
                self.assertEqual(run["answer"], "0", what)
                self.assertEqual(run["document"][2], base64.b64encode(b"new words").decode(),
                                 what)
                self.assertEqual(sorted(run["team"]), sorted([PRIVATE_NAME, name]), what)

    def test_a_staging_folder_held_locked_on_a_local_disk_is_passed_over(self):
        # The caller's own temporary folder, where a rewrite of a file on its disk stages, held
        # locked by another process past the lock's wait.
        temporary = os.path.join(self.scratch, "own temporary")
        os.mkdir(temporary, 0o700)
        self.env["TMPDIR"] = temporary
        self.env["TBX_FILE_LOCK_WAIT_MS"] = "100"
        document = self.path("doc.txt")
        with open(document, "wb") as handle:
            handle.write(OWN_WORDS)
        os.chmod(document, 0o600)
        held = os.open(temporary, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(held, fcntl.LOCK_EX)
            ran = self.tabrix("eval", f'VnFile_SetContentsOfFile(""; "{hfs(document)}"; '
                                      '"new words")', timeout=60)
        finally:
            os.close(held)
        self.assertEqual(ran.stdout.strip(), "0", ran.stderr)
        with open(document, "rb") as handle:
            self.assertEqual(handle.read(), b"new words")
        self.assertEqual(os.stat(document).st_mode & 0o7777, 0o600)
        self.assertEqual(os.listdir(temporary), [])


if __name__ == "__main__":
    if sys.argv[1:] == ["--inside"]:
        json.dump(inside(json.load(sys.stdin)), sys.stdout)
    elif sys.argv[1:2] == ["--colleague"]:
        colleague(*sys.argv[2:])
    else:
        unittest.main()
