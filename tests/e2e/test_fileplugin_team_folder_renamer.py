"""The file plug-in's writers in a team folder (mode 2775, no sticky bit) while another member of
the team renames every name the system makes there as it appears: VnFile_Substitute staging beside
the file, VnFile_UnZip expanding into the folder (a fresh name and one that is there),
VnFile_CopyFolder failing on an unreadable item and completing (both engines), VnFile_CopyFile
(both engines) and VnFile_SetMovieMetaData exporting beside its destination, each run through tabrix as the caller (uid 4242) while a
renamer runs as the other member (uid 65534).

The renamer watches the folder through inotify. Whenever a name of the system's appears (the
staging folder `.TemporaryItems.4242`, the expansion's `.varnel-zip-…`, the copy's `backup`, the
export's `.out.mov.…`), it renames it away and puts in its place either the caller's folder
`keep/` or a folder of its own full of empty world-writable files named as the system names what
it stages. A last row holds a reader's lock on a file the caller writes into, past the wait. Each row makes its call once with the renamer idle, where it must give its usual
answer and leave nothing but its result, then repeats it (TBX_TEAM_RACE_ROUNDS times, 8 by
default) with both swaps, made at once or a little later, and after every call checks what must
hold whatever the timing: `keep/` and everything in it are where the other member put them and
as they were, no file of the other member's holds anything and none of the caller's lies in the
other member's folders, the caller's contents stay in files only the caller may change, and a
call that answers 0 has put the right file in place.

Two rows have the other member act otherwise. In one, told of each rename tabrix makes through the
rename peer seam (preloaded, with the system log seam that gives the test what tabrix logs), it
exchanges keep/ in at a name UnZip -OverwriteExisting replaces and takes the archive's item away at
the exchange, so that the exchange back cannot bring the archive's item. In the other it exchanges
the name of a copy with the caller's private folder over and over while VnFile_CopyFolder runs 20
times with each engine.

Every row runs a second time with the team folder on a share that keeps owners (a root bindfs with
allow_other and no forced owner, standing for an NFS or SMB share). There the other member has made
`.TemporaryItems.4242` first, its own and open to all, and during each call it toggles, without
pause, the set-group-id bit of each folder of its own in the team folder and swaps a file of its own
for whatever of the caller's appears in one. The share takes no exchange of names, as the Linux NFS
client takes none: the two rows built on exchanges (around UnZip's, and of a copy's name with the
private folder) are skipped there."""

import ctypes
import json
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

CALLER = 4242
OTHER = 65534
TEAM_GROUP = 4343
ROUNDS = int(os.environ.get("TBX_TEAM_RACE_ROUNDS", "8"))
# What the renamer puts in place of a name (the caller's folder or its own), and how long after
# the name appeared, in milliseconds: every pair within the first eight rounds.
SWAPS = ("keep", "plant")
DELAYS = (0, 2, 10, 30)
SECRET = b"the caller's own words, for no one else"

# The other member of the team: renames the system's names in the team folder as they appear.
# Commands on its input, one a line: "go SWAP DELAY NAME..." (answered "going" once what appeared
# before is set aside) and "stop" (answered with a JSON list of what it did).
RENAMER = r"""
import ctypes, json, os, select, struct, sys, time

team, keep_name, caller = sys.argv[1], sys.argv[2], sys.argv[3]
prefixes = (".TemporaryItems." + caller, ".varnel-zip-", ".out.mov.")
exact = ("backup", "copied.txt")
MAC_EPOCH = 2082844800
IN_CREATE, IN_MOVED_TO = 0x100, 0x80
# Names taken in one round at the most, so that a call which makes a name again can finish.
LIMIT = 20
libc = ctypes.CDLL(None, use_errno=True)
watch = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
if watch < 0 or libc.inotify_add_watch(watch, team.encode(), IN_CREATE | IN_MOVED_TO) < 0:
    print("no watch: " + os.strerror(ctypes.get_errno()), flush=True)
    sys.exit(1)

def appeared():
    names = []
    while True:
        try:
            data = os.read(watch, 65536)
        except BlockingIOError:
            return names
        offset = 0
        while offset < len(data):
            length = struct.unpack_from("iIII", data, offset)[3]
            names.append(os.fsdecode(data[offset + 16:offset + 16 + length].rstrip(b"\0")))
            offset += 16 + length

def plant(path, extra_names):
    staging = os.path.join(team, ".planting")
    os.mkdir(staging)
    os.chmod(staging, 0o777)
    now = int(time.time()) + MAC_EPOCH
    names = ["_VARNELTMP%d%s" % (seconds, extension) for seconds in range(now - 5, now + 2)
             for extension in ("", ".txt", ".mov")]
    for name in names + extra_names:
        descriptor = os.open(os.path.join(staging, name), os.O_CREAT | os.O_EXCL | os.O_WRONLY,
                             0o666)
        os.fchmod(descriptor, 0o666)
        os.close(descriptor)
    os.rename(staging, path)

active, swap, delay, extra_names = False, "keep", 0.0, []
placed, actions, keep_used = set(), [], False
pending = b""
print("ready", flush=True)
while True:
    ready = select.select([0, watch], [], [])[0]
    if 0 in ready:
        data = os.read(0, 4096)
        if not data:
            break
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split()
            if words[0] == "go":
                appeared()
                swap, delay, extra_names = words[1], int(words[2]) / 1000, words[3:]
                active, placed, actions, keep_used = True, set(), [], False
                print("going", flush=True)
            else:
                # A call may end before its names were read: they are told, not taken.
                for name in appeared() if active else []:
                    if len(actions) < LIMIT and (name in exact or name.startswith(prefixes)):
                        actions.append("%s: made, the call ended before it was taken" % name)
                active = False
                print(json.dumps(actions), flush=True)
        continue
    for name in appeared():
        if not active or len(actions) == LIMIT or not (name in exact or name.startswith(prefixes)):
            continue
        path = os.path.join(team, name)
        try:
            if os.lstat(path).st_ino in placed:
                continue
        except OSError:
            # Made and removed again before this process, slow on a busy machine, came to it.
            actions.append("%s: made, gone before it was taken" % name)
            continue
        if delay:
            time.sleep(delay)
        away = os.path.join(team, ".moved-%d" % len(actions))
        try:
            os.rename(path, away)
        except OSError as error:
            actions.append("%s: not renamed away (%s)" % (name, error.strerror))
            continue
        try:
            if swap == "keep" and not keep_used:
                os.rename(os.path.join(team, keep_name), path)
                keep_used = True
                actions.append("%s: renamed away, keep/ put in its place" % name)
            else:
                plant(path, extra_names)
                actions.append("%s: renamed away, a folder of the other member's put in its place"
                               % name)
            placed.add(os.lstat(path).st_ino)
        except OSError as error:
            actions.append("%s: renamed away, nothing put in its place (%s)"
                           % (name, error.strerror))
"""

# The seams preloaded into tabrix: one tells a peer of each rename and waits for its word, one
# writes what goes to the system log into a file.
RENAME_PEER_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_rename_peer_seam.so")
SYSTEM_LOG_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_system_log_seam.so")
RENAME_EXCHANGE = 2

# The other member of the team as the rename peer seam's peer: told of each rename tabrix makes,
# before and after it, it acts at the exchanges its plan names and then lets the rename go on. The
# plan maps "before N" and "after N" (N counting the exchanges from 1) to actions in the team folder:
# ["rename", FROM, TO] and ["write", NAME] (a new file of its own). On the end of the requests it
# prints a JSON list of what it did.
EXCHANGE_PEER = r"""
import json, os, sys

requests = os.fdopen(int(sys.argv[1]), "r")
answers = os.fdopen(int(sys.argv[2]), "w")
team, plan = sys.argv[3], json.loads(sys.argv[4])
EXCHANGE = int(sys.argv[5])
exchanges, done = 0, []
for line in requests:
    phase, flags = line.split("\t")[:2]
    if int(flags) & EXCHANGE:
        exchanges += phase == "before"
        for action in plan.get("%s %d" % (phase, exchanges), []):
            try:
                if action[0] == "rename":
                    os.rename(os.path.join(team, action[1]), os.path.join(team, action[2]))
                else:
                    with open(os.path.join(team, action[1]), "xb") as handle:
                        handle.write(b"the other member's own\n")
                done.append(" ".join(action))
            except OSError as error:
                done.append("%s: %s" % (" ".join(action), error.strerror))
    answers.write("go\n")
    answers.flush()
print(json.dumps(done), flush=True)
"""

# The end of the script of a process of the other member's that acts over and over, without pause,
# while it is told to: "go" (answered "going" once it has acted once) and "stop" (answered with
# what it did since). The script defines start() (a new count), act() and report().
WHILE_TOLD = r"""
acting = False
print("ready", flush=True)
while True:
    if select.select([0], [], [], 0 if acting else None)[0]:
        line = sys.stdin.readline()
        if not line:
            break
        acting = line.startswith("go")
        if acting:
            start()
            act()
            print("going", flush=True)
        else:
            print(report(), flush=True)
        continue
    act()
"""

# The other member of the team exchanging two names in the team folder over and over
# (renameat2 with RENAME_EXCHANGE) while it is told to; it tells the number of exchanges made.
TOGGLER = r"""
import ctypes, os, select, sys

libc = ctypes.CDLL(None, use_errno=True)
folder = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
first, second, exchange = sys.argv[2].encode(), sys.argv[3].encode(), int(sys.argv[4])
exchanged = 0

def start():
    global exchanged
    exchanged = 0

def act():
    global exchanged
    for _ in range(100):
        exchanged += libc.renameat2(folder, first, folder, second, exchange) == 0

def report():
    return exchanged
""" + WHILE_TOLD

# The other member of the team on the share, while told to: over and over, it toggles the set-group-id bit of each folder of its own in the team folder, and swaps
# each item of anyone else's that appears in one of them for an empty 0666 file of its own (the
# item renamed to .taken-N there, its file put at the item's name; the share takes no exchange).
# It tells the bits toggled and the items swapped.
SET_GROUP_ID_TOGGLER = r"""
import os, select, stat, sys

team = sys.argv[1]
me = os.geteuid()
toggled, swapped, taken = 0, 0, 0

def start():
    global toggled, swapped
    toggled, swapped = 0, 0

def report():
    return "%d %d" % (toggled, swapped)

def act():
    global toggled, swapped, taken
    try:
        names = os.listdir(team)
    except OSError:
        return
    for name in names:
        try:
            folder = os.open(os.path.join(team, name),
                             os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
        except OSError:
            continue
        try:
            status = os.fstat(folder)
            if status.st_uid != me:
                continue
            os.fchmod(folder, stat.S_IMODE(status.st_mode) ^ stat.S_ISGID)
            toggled += 1
            for entry in os.listdir(folder):
                if (entry.startswith(".taken-")
                        or os.stat(entry, dir_fd=folder, follow_symlinks=False).st_uid == me):
                    continue
                taken += 1
                os.rename(entry, ".taken-%d" % taken, src_dir_fd=folder, dst_dir_fd=folder)
                own = os.open(entry, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666, dir_fd=folder)
                os.fchmod(own, 0o666)
                os.close(own)
                swapped += 1
        except OSError:
            pass
        finally:
            os.close(folder)
""" + WHILE_TOLD


def as_other_member(script, *arguments):
    """The command that runs the Python script as the other member of the team."""
    return ["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", f"--groups={TEAM_GROUP}",
            "/usr/bin/python3", "-c", script, *arguments]


class MemberProcess:
    """A process of the other member's, told what to do a line at a time."""

    def __init__(self, test, script, arguments, env):
        self.process = subprocess.Popen(as_other_member(script, *arguments),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        test.addCleanup(self.close)
        self.expect("ready")

    def line(self):
        # A guard against a process that hangs, not a measure of anything: it answers at once.
        if not select.select([self.process.stdout], [], [], 120)[0]:
            raise AssertionError("the other member's process did not answer")
        return self.process.stdout.readline().decode().rstrip("\n")

    def expect(self, answer):
        got = self.line()
        if got != answer:
            raise AssertionError(f"the other member's process answered {got!r}, not {answer!r}")

    def send(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class Renamer(MemberProcess):
    """The renamer process, run as the other member of the team."""

    def __init__(self, test, team, env):
        super().__init__(test, RENAMER, [team, "keep", str(CALLER)], env)

    def go(self, swap, delay, extra_names):
        self.send(" ".join(["go", swap, str(delay), *extra_names]))
        self.expect("going")

    def stop(self):
        self.send("stop")
        return json.loads(self.line())


class WhileToldProcess(MemberProcess):
    """A process of the other member's that acts over and over between go() and stop()."""

    def go(self):
        self.send("go")
        self.expect("going")

    def stop(self):
        """What it did since go(), as it tells it."""
        self.send("stop")
        return self.line()


class Toggler(WhileToldProcess):
    """The other member exchanging two names of the team folder over and over while told to."""

    def __init__(self, test, team, first, second, env):
        super().__init__(test, TOGGLER, [team, first, second, str(RENAME_EXCHANGE)], env)

    def stop(self):
        """The number of exchanges made since go()."""
        return int(super().stop())


class SetGroupIdToggler(WhileToldProcess):
    """The other member toggling set-group-id bits and swapping staged names while told to."""

    def __init__(self, test, team, env):
        super().__init__(test, SET_GROUP_ID_TOGGLER, [team], env)

    def stop(self):
        """The folders' bits toggled and the items swapped since go()."""
        return tuple(int(number) for number in super().stop().split())


def describe(actions):
    """What the renamer did in a round, in a few words."""
    if not actions:
        return "no name made"
    more = f", and {len(actions) - 2} more" if len(actions) > 2 else ""
    return "; ".join(actions[:2]) + more


def tree(folder):
    """Each item below and including the folder, by relative path: its inode, owner, mode and, for
    a file, its bytes."""
    found = {}
    for parent, folders, files in os.walk(folder):
        for name in ["", *folders, *files] if parent == folder else [*folders, *files]:
            path = os.path.join(parent, name)
            status = os.lstat(path)
            data = None
            if stat.S_ISREG(status.st_mode):
                with open(path, "rb") as handle:
                    data = handle.read()
            found[os.path.relpath(path, folder)] = (status.st_ino, status.st_uid, status.st_mode,
                                                    data)
    return found


def movie_title(path):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json",
                            path], capture_output=True, text=True)
    if probe.returncode != 0:
        return None
    return json.loads(probe.stdout)["format"].get("tags", {}).get("com.apple.quicktime.title")


class TeamFolderRenamerTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to act as two members of a team")
        self.use_plugin_copy()
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.open_scratch_to_other_users()
        # A temporary folder that is neither the caller's own nor sticky: staging goes beside the
        # file, in the team folder.
        shared_temporary = os.path.join(self.scratch, "shared temporary")
        os.mkdir(shared_temporary)
        os.chmod(shared_temporary, 0o777)
        self.env["TMPDIR"] = shared_temporary
        self.sources = self.path("sources")
        os.mkdir(self.sources)
        os.chmod(self.sources, 0o755)
        # Where find_keep() looks for keep/, and the names of the other member's that stand in the
        # team folder throughout (the run on a share sets both).
        self.searched = self.scratch
        self.others_standing = set()
        self.team = self.make_team_folder(self.path("team"))
        self.keep = os.path.join(self.team, "keep")
        self.make_caller_file("keep/precious.txt", b"precious, the caller's\n", 0o644)
        self.make_caller_file("keep/out.mov", b"the caller's own out.mov, no movie\n", 0o644)
        self.make_caller_file("keep/locked/inner.txt", b"inside a read-only folder\n", 0o644)
        os.chmod(os.path.join(self.keep, "locked"), 0o500)
        os.chmod(self.keep, 0o755)
        self.keep_tree = tree(self.keep)
        self.make_caller_file("notes.txt", SECRET + b" round 0\n", 0o600)
        self.renamer = Renamer(self, self.team, {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"})

    def make_team_folder(self, team):
        """Makes the team folder at `team` and answers where the caller reaches it."""
        os.mkdir(team)
        os.chown(team, 0, TEAM_GROUP)
        os.chmod(team, 0o2775)
        return team

    def names_in_team(self):
        """The names in the team folder but those the other member keeps there throughout."""
        return set(os.listdir(self.team)) - self.others_standing

    def make_caller_file(self, relative, data, mode):
        path = os.path.join(self.team, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
        os.chmod(path, mode)
        while path != self.team:
            os.chown(path, CALLER, TEAM_GROUP)
            path = os.path.dirname(path)
        return os.path.join(self.team, relative)

    def call(self, calculation, preload=(), extra_env=None, pass_fds=()):
        """The calculation's answer, evaluated by the caller with the team's group; with the seams
        `preload` loaded into tabrix alone (not into setpriv, which starts it), `extra_env` added
        to its environment and the descriptors `pass_fds` left open for it."""
        command = ["setpriv", f"--reuid={CALLER}", f"--regid={CALLER}", f"--groups={TEAM_GROUP}"]
        if preload:
            # After a sanitizer's runtimes, which must come first.
            libraries = [*self.env.get("LD_PRELOAD", "").split(), *preload]
            command += ["env", "LD_PRELOAD=" + " ".join(libraries)]
        command += [harness.TABRIX, "--plugins", self.plugins, "--api-version", "57", "eval",
                    calculation]
        result = subprocess.run(command, env=dict(self.env, **(extra_env or {})),
                                capture_output=True, timeout=120, pass_fds=pass_fds)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8", "replace").rstrip("\n")

    def find_keep(self):
        """Where the caller's keep/ is now, searched by its inode through the whole scratch (the
        share, where the team folder is on one)."""
        inode = self.keep_tree["."][0]
        for parent, folders, _ in os.walk(self.searched):
            for name in folders:
                path = os.path.join(parent, name)
                if os.lstat(path).st_ino == inode:
                    return path
        return None

    def rounds(self, calculation_of, calm, check, standing=(), extra_names=(), always_named=False):
        """Runs the call once with the renamer idle, where it must give `calm` (its answer and the
        names it leaves in the folder beside notes.txt, keep/ and the standing names), then ROUNDS
        times against the renamer; after each, checks the invariants and the row's own
        `check(round, answer, what)`, then puts keep/ back and takes away all the folder holds but
        notes.txt, keep/ and the standing names. With `always_named`, every call must make a name
        the renamer takes: the row tests nothing where the system makes its names elsewhere."""
        kept_names = {"notes.txt", "keep", *standing}
        for round_number in range(ROUNDS + 1):
            if round_number == 0:
                answer = self.call(calculation_of(round_number))
                what = f"the calm round, the renamer idle, answer {answer}"
                self.assertEqual((answer, self.names_in_team() - kept_names),
                                 (calm[0], set(calm[1])), what)
            else:
                swap = SWAPS[(round_number - 1) % len(SWAPS)]
                delay = DELAYS[(round_number - 1) // len(SWAPS) % len(DELAYS)]
                self.renamer.go(swap, delay, list(extra_names))
                answer = self.call(calculation_of(round_number))
                actions = self.renamer.stop()
                what = (f"round {round_number} of {ROUNDS}, the renamer putting {swap} after "
                        f"{delay} ms ({describe(actions)}), answer {answer}")
                if always_named and not actions:
                    self.fail(f"the call made no name in the team folder; {what}")
            found = self.find_keep()
            self.assertIsNotNone(found, f"keep/ was deleted; {what}")
            self.assertEqual(tree(found), self.keep_tree,
                             f"keep/ (now at {os.path.relpath(found, self.team)}) was changed; "
                             f"{what}")
            self.assert_nothing_reached_the_other_member(what)
            check(round_number, answer, what)
            self.put_keep_back_alone(standing, found)

    def put_keep_back_alone(self, standing=(), found=None):
        """keep/ back at its name (from `found`, where it is when known), and nothing in the team
        folder but it, notes.txt and the standing names."""
        found = found or self.find_keep()
        if found is not None and found != self.keep:
            os.rename(found, self.keep)
        for name in self.names_in_team() - {"notes.txt", "keep", *standing}:
            path = os.path.join(self.team, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)

    def assert_nothing_reached_the_other_member(self, what):
        """The other member's files still hold nothing, nothing of the caller's lies in the other
        member's folders, and the caller's secret stays in files only the caller may change."""
        others = set()
        for parent, folders, files in os.walk(self.team):
            in_others = parent in others
            for name in folders + files:
                path = os.path.join(parent, name)
                status = os.lstat(path)
                if status.st_uid == OTHER:
                    if stat.S_ISDIR(status.st_mode):
                        others.add(path)
                    else:
                        self.assertEqual(status.st_size, 0,
                                         f"the other member's {path} was written; {what}")
                elif in_others:
                    self.fail(f"{path}, not the other member's, lies in the other member's "
                              f"folder; {what}")
                if stat.S_ISREG(status.st_mode) and status.st_uid != OTHER:
                    with open(path, "rb") as handle:
                        if SECRET not in handle.read():
                            continue
                    self.assertEqual(status.st_uid, CALLER, f"{path}; {what}")
                    self.assertEqual(status.st_mode & 0o022, 0,
                                     f"{path} holds the caller's words and others may change it; "
                                     f"{what}")

    def read(self, path):
        with open(path, "rb") as handle:
            return handle.read()

    def test_substitute_staged_beside_the_file(self):
        notes = os.path.join(self.team, "notes.txt")

        def calculation(round_number):
            with open(notes, "wb") as handle:
                handle.write(SECRET + f" round {round_number}\n".encode())
            return (f'VnFile_Substitute(""; "{hfs(notes)}"; ""; "round {round_number}"; '
                    f'"round {round_number + 1}")')

        def check(round_number, answer, what):
            status = os.lstat(notes)
            self.assertTrue(stat.S_ISREG(status.st_mode), what)
            self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode)), (CALLER, 0o600), what)
            new = SECRET + f" round {round_number + 1}\n".encode()
            old = SECRET + f" round {round_number}\n".encode()
            self.assertIn(self.read(notes), (new,) if answer == "0" else (new, old), what)
            # Nothing readable by anyone but the caller holds its words.
            for parent, _, files in os.walk(self.team):
                for name in files:
                    path = os.path.join(parent, name)
                    if SECRET in self.read(path):
                        self.assertEqual(os.lstat(path).st_mode & 0o077, 0, f"{path}; {what}")

        self.rounds(calculation, ("0", []), check, always_named=True)

    def one_file_archive(self):
        archive = os.path.join(self.sources, "one.zip")
        with zipfile.ZipFile(archive, "w") as writer:
            info = zipfile.ZipInfo("unzipped.txt")
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            info.create_system = 3
            writer.writestr(info, SECRET + b" expanded\n")
        os.chmod(archive, 0o644)
        return archive

    def test_unzip_of_one_file_into_the_team_folder(self):
        archive = self.one_file_archive()
        expanded = os.path.join(self.team, "unzipped.txt")

        def check(round_number, answer, what):
            if answer == "0":
                self.assertTrue(os.path.lexists(expanded), what)
            if os.path.lexists(expanded):
                self.assertEqual(os.lstat(expanded).st_uid, CALLER, what)
                self.assertEqual(self.read(expanded), SECRET + b" expanded\n", what)

        self.rounds(lambda _: f'VnFile_UnZip(""; "{hfs(archive)}"; "{hfs(self.team)}")',
                    ("0", ["unzipped.txt"]), check, extra_names=["unzipped.txt"])

    def test_unzip_onto_a_name_that_is_there(self):
        archive = self.one_file_archive()
        there = self.make_caller_file("unzipped.txt", b"the caller's earlier file\n", 0o644)
        before = (os.lstat(there).st_ino, self.read(there))

        def check(round_number, answer, what):
            self.assertNotEqual(answer, "0", what)
            self.assertEqual((os.lstat(there).st_ino, self.read(there)), before, what)

        self.rounds(lambda _: f'VnFile_UnZip(""; "{hfs(archive)}"; "{hfs(self.team)}")',
                    ("$$-48", []), check, standing=["unzipped.txt"], extra_names=["unzipped.txt"])

    def test_an_undone_replacement_keeps_what_came_back(self):
        # UnZip -OverwriteExisting exchanges the archive's unzipped.txt with the caller's, and
        # exchanges back when what it took is not the file it looked at. The other member, told of
        # each exchange through the rename peer seam, puts keep/ in at the name just before the
        # first, and just after it takes the archive's file away: the exchange back then fails,
        # finds the name taken again, or brings a file of the other member's. Whatever came back
        # is put under a free name in the team folder, keep/ stays whole (its read-only folder
        # too, nothing of it removed with the work folder), the call answers -48, and the system
        # log names where the item that came back is kept.
        archive = self.one_file_archive()
        keep_in = {"before 1": [["rename", "unzipped.txt", "set aside.txt"],
                                ["rename", "keep", "unzipped.txt"]]}
        taken = ["rename", "unzipped.txt", "taken.txt"]
        # what; the other member's plan; where keep/ ends; the name the log gives; the names in
        # the team folder but notes.txt.
        rows = [
            ("the exchange back fails", dict(keep_in, **{"after 1": [taken]}),
             "unzipped.txt", "unzipped.txt", {"unzipped.txt", "set aside.txt", "taken.txt"}),
            ("the exchange back fails and the name is taken again",
             dict(keep_in, **{"after 1": [taken], "after 2": [["write", "unzipped.txt"]]}),
             "unzipped 2.txt", "unzipped 2.txt",
             {"unzipped.txt", "unzipped 2.txt", "set aside.txt", "taken.txt"}),
            ("the exchange back brings the other member's file",
             dict(keep_in, **{"after 1": [taken, ["write", "unzipped.txt"]]}),
             "unzipped.txt", "unzipped 2.txt",
             {"unzipped.txt", "unzipped 2.txt", "set aside.txt", "taken.txt"}),
        ]
        member_env = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"}
        # Where tabrix, run as the caller, writes what it sends to the system log.
        logs = os.path.join(self.scratch, "system logs")
        os.mkdir(logs)
        os.chmod(logs, 0o777)
        for number, (what, plan, keep_at, logged, names) in enumerate(rows):
            with self.subTest(what):
                self.put_keep_back_alone()
                self.make_caller_file("unzipped.txt", b"the caller's earlier file\n", 0o644)
                system_log = os.path.join(logs, f"{number}")
                requests_read, requests_write = os.pipe()
                answers_read, answers_write = os.pipe()
                peer = subprocess.Popen(
                    as_other_member(EXCHANGE_PEER, str(requests_read), str(answers_write),
                                    self.team, json.dumps(plan), str(RENAME_EXCHANGE)),
                    stdout=subprocess.PIPE, env=member_env,
                    pass_fds=(requests_read, answers_write))
                os.close(requests_read)
                os.close(answers_write)
                try:
                    answer = self.call(
                        f'VnFile_UnZip("-OverwriteExisting"; "{hfs(archive)}"; "{hfs(self.team)}")',
                        preload=(RENAME_PEER_SEAM, SYSTEM_LOG_SEAM),
                        extra_env={"TBX_TEST_RENAME_PEER_FDS": f"{requests_write},{answers_read}",
                                   "TBX_TEST_SYSTEM_LOG": system_log},
                        pass_fds=(requests_write, answers_read))
                finally:
                    os.close(requests_write)
                    os.close(answers_read)
                    # The peer ends with the requests, as tabrix has.
                    done = json.loads(peer.communicate(timeout=120)[0])
                what = f"the other member did {done}, answer {answer}"
                self.assertEqual(len(done), sum(len(actions) for actions in plan.values()), what)
                self.assertTrue(all(":" not in action for action in done), what)
                self.assertEqual(answer, "$$-48", what)
                self.assertEqual(tree(os.path.join(self.team, keep_at)), self.keep_tree, what)
                self.assertEqual(self.names_in_team(), {"notes.txt", *names}, what)
                self.assertEqual(self.read(os.path.join(self.team, "set aside.txt")),
                                 b"the caller's earlier file\n", what)
                self.assertEqual(self.read(os.path.join(self.team, "taken.txt")),
                                 SECRET + b" expanded\n", what)
                self.assertEqual(self.read(system_log).decode(),
                                 f"UnZip into {self.team}: another item was put under a name "
                                 f"being replaced, and is kept as {self.team}/{logged}\n", what)

    def test_copy_folder_against_an_exchange_toggled_in_a_loop(self):
        # The other member exchanges the name of the copy with the caller's private folder over
        # and over while the caller copies a folder there, 20 times with each engine. Whatever the
        # interleaving, the private folder keeps its mode and everything in it, and an answer of
        # 0 has a complete copy at its name, up to the exchanges the other member made since (at
        # the private folder's name then); a copy that answers an error leaves nothing of itself
        # but, where the other member kept it from its name, its folder emptied where it stands.
        source = os.path.join(self.sources, "tree")
        os.makedirs(source)
        for number in range(300):
            with open(os.path.join(source, f"{number}.txt"), "wb") as handle:
                handle.write(b"%d\n" % number)
            os.chmod(os.path.join(source, f"{number}.txt"), 0o644)
        os.chmod(source, 0o755)
        expected = {relative: (stat.S_IMODE(mode), data)
                    for relative, (_, _, mode, data) in tree(source).items()}
        private = self.make_caller_file("private/notes.txt", SECRET + b" kept private\n", 0o600)
        private = os.path.dirname(private)
        os.chmod(private, 0o700)
        private_tree = tree(private)
        names = ("copy", "private")
        toggler = Toggler(self, self.team, *names,
                          {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"})
        for switches in ("-UseCarbonCopy", ""):
            for run in range(20):
                toggler.go()
                answer = self.call(f'VnFile_CopyFolder("{switches}"; "{hfs(source)}"; '
                                   f'"{hfs(os.path.join(self.team, "copy"))}")')
                exchanged = toggler.stop()
                what = (f'VnFile_CopyFolder("{switches}"), run {run + 1} of 20, {exchanged} '
                        f'exchanges, answer {answer}')
                at = [name for name in names if os.path.lexists(os.path.join(self.team, name))
                      and os.lstat(os.path.join(self.team, name)).st_ino
                      == private_tree["."][0]]
                self.assertEqual(len(at), 1, f"the private folder is gone; {what}")
                self.assertEqual(tree(os.path.join(self.team, at[0])), private_tree,
                                 f"the private folder, now at {at[0]}, was changed; {what}")
                left = self.names_in_team() - {"notes.txt", "keep", at[0]}
                if answer == "0":
                    self.assertEqual(left, set(names) - set(at), what)
                    copy = os.path.join(self.team, left.pop())
                    self.assertEqual(os.lstat(copy).st_uid, CALLER, what)
                    self.assertEqual({relative: (stat.S_IMODE(mode), data)
                                      for relative, (_, _, mode, data) in tree(copy).items()},
                                     expected, what)
                    shutil.rmtree(copy)
                else:
                    # Emptied where it stands, when the other member kept it from the name
                    # the copy would be removed by.
                    self.assertIn(answer, ("$$-43", "$$-48"), what)
                    self.assertLessEqual(left, set(names) - set(at), what)
                    for name in left:
                        copy = os.path.join(self.team, name)
                        self.assertEqual(len(tree(copy)), 1, f"{name} holds a copy; {what}")
                        self.assertEqual(os.lstat(copy).st_uid, CALLER, what)
                        os.rmdir(copy)
                if at[0] != "private":
                    os.rename(os.path.join(self.team, at[0]), private)

    def copy_folder_rows(self, switches, calm_answer):
        source = os.path.join(self.sources, "tree")
        os.makedirs(os.path.join(source, "sub"))
        # Enough items that the copy is still at work when the renamer acts, wherever the walk
        # meets the item it fails on.
        items = [("a.txt", SECRET + b" copied\n")]
        items += [(f"sub/{number}.txt", b"%d\n" % number) for number in range(200)]
        for relative, data in items:
            with open(os.path.join(source, relative), "wb") as handle:
                handle.write(data)
            os.chmod(os.path.join(source, relative), 0o644)
        # An item the caller may not read, as the other member may put in a source it may change.
        unreadable = os.path.join(source, "unreadable.txt")
        with open(unreadable, "wb") as handle:
            handle.write(b"the other member's\n")
        os.chown(unreadable, OTHER, OTHER)
        os.chmod(unreadable, 0o600)
        for folder in (source, os.path.join(source, "sub")):
            os.chmod(folder, 0o755)
        destination = os.path.join(self.team, "backup")

        def check(round_number, answer, what):
            self.assertNotEqual(answer, "0", what)

        self.rounds(lambda _: (f'VnFile_CopyFolder("{switches}"; "{hfs(source)}"; '
                               f'"{hfs(destination)}")'),
                    (calm_answer, []), check, extra_names=["a.txt", "unreadable.txt"])

    def test_copy_folder_failing_on_an_unreadable_item(self):
        self.copy_folder_rows("", "$$-47")

    def test_catalogue_copy_folder_failing_on_an_unreadable_item(self):
        self.copy_folder_rows("-UseCarbonCopy", "$$-5000")

    def complete_copy_rows(self, switches):
        source = os.path.join(self.sources, "private tree")
        os.makedirs(os.path.join(source, "sub"))
        for relative, data in [("a.txt", SECRET + b" copied\n")] + [
                (f"sub/{number}.txt", b"%d\n" % number) for number in range(100)]:
            with open(os.path.join(source, relative), "wb") as handle:
                handle.write(data)
            os.chmod(os.path.join(source, relative), 0o600)
        os.chmod(os.path.join(source, "sub"), 0o700)
        # A mode that keep/ (0755) does not have: given to keep/ by name, it would show.
        os.chmod(source, 0o750)
        for parent, folders, files in os.walk(source):
            for name in ["", *folders, *files] if parent == source else [*folders, *files]:
                os.chown(os.path.join(parent, name), CALLER, CALLER)
        destination = os.path.join(self.team, "backup")
        expected = {relative: (stat.S_IMODE(mode), data)
                    for relative, (_, _, mode, data) in tree(source).items()}

        def check(round_number, answer, what):
            self.assertIn(answer, ("0", "$$-43", "$$-48"), what)
            if answer == "0":
                # Complete at its name when answered; the renamer may have moved it since.
                copies = [os.path.join(self.team, name) for name in os.listdir(self.team)
                          if name == "backup" or name.startswith(".moved-")]
                self.assertIn(expected, [
                    {relative: (stat.S_IMODE(mode), data)
                     for relative, (_, _, mode, data) in tree(copy).items()}
                    for copy in copies if os.path.isdir(copy) and os.lstat(copy).st_uid == CALLER
                    and os.lstat(copy).st_ino != self.keep_tree["."][0]], what)

        self.rounds(lambda _: (f'VnFile_CopyFolder("{switches}"; "{hfs(source)}"; '
                               f'"{hfs(destination)}")'),
                    ("0", ["backup"]), check, extra_names=["a.txt"])

    def test_copy_folder_that_completes(self):
        self.complete_copy_rows("")

    def test_catalogue_copy_folder_that_completes(self):
        self.complete_copy_rows("-UseCarbonCopy")

    def copy_file_rows(self, switches):
        source = os.path.join(self.sources, "words.txt")
        with open(source, "wb") as handle:
            handle.write(SECRET + b" copied\n" * 20000)
        os.chmod(source, 0o600)
        os.chown(source, CALLER, CALLER)
        destination = os.path.join(self.team, "copied.txt")

        def check(round_number, answer, what):
            self.assertIn(answer, ("0", "$$-43", "$$-48"), what)
            copies = [os.path.join(self.team, name) for name in os.listdir(self.team)
                      if name == "copied.txt" or name.startswith(".moved-")]
            copies = [copy for copy in copies if os.path.isfile(copy) and not os.path.islink(copy)]
            if answer == "0":
                # Complete at its name when answered; the renamer may have moved it since.
                self.assertIn(self.read(source), [self.read(copy) for copy in copies], what)
            else:
                # A copy renamed away holds nothing where it was put.
                for copy in copies:
                    self.assertEqual(os.path.getsize(copy), 0, f"{copy}; {what}")

        self.rounds(lambda _: (f'VnFile_CopyFile("{switches}"; "{hfs(source)}"; '
                               f'"{hfs(destination)}")'),
                    ("0", ["copied.txt"]), check, extra_names=["copied.txt"])

    def test_copy_file_into_the_team_folder(self):
        self.copy_file_rows("")

    def test_catalogue_copy_file_into_the_team_folder(self):
        self.copy_file_rows("-UseCarbonCopy")

    def test_a_readers_lock_held_past_the_wait(self):
        # The other member's file, which the caller may write but not replace: the new contents
        # are copied into it under its lock, which the other member holds as a reader.
        shared = os.path.join(self.team, "shared.txt")
        with open(shared, "wb") as handle:
            handle.write(b"the other member's text\n")
        os.chown(shared, OTHER, TEAM_GROUP)
        os.chmod(shared, 0o664)
        reader = subprocess.Popen(
            ["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", f"--groups={TEAM_GROUP}",
             "flock", "-s", shared, "-c", "echo held; exec sleep 60"],
            stdout=subprocess.PIPE, start_new_session=True)
        self.addCleanup(reader.stdout.close)
        self.addCleanup(reader.wait)
        # The whole group: the sleep that flock waits for holds the test's output open.
        self.addCleanup(os.killpg, reader.pid, signal.SIGKILL)
        self.assertTrue(select.select([reader.stdout], [], [], 60)[0], "the reader never locked")
        self.assertEqual(reader.stdout.readline(), b"held\n")
        self.env["TBX_FILE_LOCK_WAIT_MS"] = "300"
        answer = self.call(f'VnFile_SetContentsOfFile(""; "{hfs(shared)}"; "new text")')
        self.assertEqual(answer, "$$-47")
        self.assertEqual(self.read(shared), b"the other member's text\n")
        self.assertEqual(self.names_in_team(), {"notes.txt", "keep", "shared.txt"})

    def test_movie_metadata_written_into_the_team_folder(self):
        source = os.path.join(self.sources, "film.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x48:rate=10:duration=0.5", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-metadata", "title=Old Title", source], check=True)
        os.chmod(source, 0o644)
        destination = os.path.join(self.team, "out.mov")

        def calculation(round_number):
            return (f'VnFile_SetMovieMetaData("-SetTitle"; "{hfs(source)}"; '
                    f'"{hfs(destination)}"; "Title {round_number}")')

        def check(round_number, answer, what):
            if answer == "0":
                self.assertTrue(os.path.lexists(destination), what)
            if os.path.lexists(destination):
                self.assertEqual(os.lstat(destination).st_uid, CALLER, what)
                self.assertEqual(movie_title(destination), f"Title {round_number}", what)

        self.rounds(calculation, ("0", ["out.mov"]), check, extra_names=["out.mov"])


class TeamFolderOnAnOwnerKeepingShareTest(TeamFolderRenamerTest):
    """The same rows with the team folder on a share that keeps owners and has ordinary group
    rules, as an NFS or SMB share does: a root bindfs (allow_other, no forced owner) of a folder of
    the scratch. The other member made `.TemporaryItems.4242` there first (its own, 2777), and
    during every call toggles the set-group-id bit of each of its folders in the team folder (that
    one and those the renamer puts in place of the system's names) and swaps in a file of its own
    for each item of the caller's that appears in one of them."""

    def make_team_folder(self, team):
        if shutil.which("bindfs") is None:
            self.skipTest("bindfs is not installed")
        if not os.path.exists("/dev/fuse"):
            self.skipTest("/dev/fuse is missing")
        backing = self.path("backing")
        share = self.path("share")
        for folder in (backing, share):
            os.mkdir(folder)
            os.chmod(folder, 0o755)
        super().make_team_folder(os.path.join(backing, "team"))
        mounted = subprocess.run(["bindfs", "-o", "allow_other", backing, share],
                                 capture_output=True, text=True)
        self.assertEqual(mounted.returncode, 0, f"bindfs could not mount: {mounted.stderr}")
        # Let go of whatever the test leaves open, and before the scratch folder is removed.
        self.addCleanup(self.unmount, share)
        self.searched = share
        return os.path.join(share, "team")

    def unmount(self, share):
        if subprocess.run(["fusermount3", "-u", share], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", share], capture_output=True)
        with open("/proc/self/mounts") as mounts:
            self.assertNotIn(f" {share} ", mounts.read(), "the share is still mounted")

    def setUp(self):
        super().setUp()
        staging = os.path.join(self.team, f".TemporaryItems.{CALLER}")
        os.mkdir(staging)
        os.chown(staging, OTHER, TEAM_GROUP)
        os.chmod(staging, 0o2777)
        self.others_standing = {os.path.basename(staging)}
        self.toggler = SetGroupIdToggler(self, self.team,
                                         {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"})

    def call(self, calculation, preload=(), extra_env=None, pass_fds=()):
        self.toggler.go()
        try:
            answer = super().call(calculation, preload, extra_env, pass_fds)
        finally:
            toggled = self.toggler.stop()[0]
        # It went over the team folder once before the call: its own staging folder at least.
        self.assertGreater(toggled, 0, "the other member toggled no folder's set-group-id bit")
        return answer

    def skip_where_names_are_not_exchanged(self):
        """Skips a row built on exchanges of names where the share refuses them (bindfs takes no
        rename flags, as the Linux NFS client takes none): the row would test nothing there."""
        probe = os.path.join(self.team, "exchange probe")
        os.mkdir(probe)
        for name in ("a", "b"):
            os.close(os.open(os.path.join(probe, name), os.O_CREAT | os.O_WRONLY, 0o600))
        folder = os.open(probe, os.O_RDONLY | os.O_DIRECTORY)
        libc = ctypes.CDLL(None, use_errno=True)
        exchanged = libc.renameat2(folder, b"a", folder, b"b", RENAME_EXCHANGE) == 0
        failure = ctypes.get_errno()
        os.close(folder)
        shutil.rmtree(probe)
        if not exchanged:
            self.skipTest(f"the share refuses an exchange of names ({os.strerror(failure)})")

    def test_an_undone_replacement_keeps_what_came_back(self):
        # The other member acts around UnZip's exchange, which is never made on such a share.
        self.skip_where_names_are_not_exchanged()
        super().test_an_undone_replacement_keeps_what_came_back()

    def test_copy_folder_against_an_exchange_toggled_in_a_loop(self):
        self.skip_where_names_are_not_exchanged()
        super().test_copy_folder_against_an_exchange_toggled_in_a_loop()


if __name__ == "__main__":
    unittest.main()
