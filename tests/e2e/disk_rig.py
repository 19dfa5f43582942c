"""Disks of the kinds users keep their files on (NTFS and exFAT through FUSE on loop devices, FAT
through fusefat on an image, shares seen through bindfs with a forced owner and fixed permissions,
a share over ssh through sshfs, an archive through archivemount, and whatever kind a row of DISKS
describes), mounted for one run
of calls inside a mount and process namespace of their own, so that nothing outlives the run: when
the run ends, however it ends, the kernel ends every process of the namespace (the sshfs share's
ssh server and FUSE daemon among them) and lets its mounts go.

A disk kind is one entry of DISKS: the shell lines that make and mount it (run as root inside the
namespaces, with $IMAGE, $MOUNT, $BACKING, $CALLER and $SIZE_MB set; a disk that keeps owners
gives $MOUNT to $CALLER) and the environment its calls add (LD_PRELOAD of a shim, for instance).
full_disk() and read_only_disk() give the same kind full (a few kilobytes free, or as many as
asked) or read-only.
test_fileplugin_user_disks.py runs its table on every entry. run_calls() mounts it, makes a fresh folder on it for each
call, runs the call's calculation through tabrix as the caller, and answers for each call its
answer and everything the folder then holds, and what the disk holds outside those folders before
and after.

Run as a program, this file is the side inside the namespaces: it reads its job as JSON on its
input and writes its findings as JSON on its output; run as `disk_rig.py mount-lines KEY setup`
(or `teardown`; with a folder after them, FAT's image holds what it holds), it prints the shell
lines that mount the disk kind KEY (or let it go), for the bench rows that mount disks alike."""

import base64
import io
import json
import os
import shlex
import shutil
import stat
import subprocess
import sys
import zipfile

import harness

CALLER = 4242
# Another user, as a share's forced owner.
OTHER = 65534


def image_on_loop(make, mount):
    """Shell lines that make an image with `make` and mount it through a loop device with `mount`
    ($LOOP is the device), detached once the mount lets it go."""
    return ["truncate -s ${SIZE_MB}M \"$IMAGE\"", f"{make} \"$IMAGE\" >/dev/null 2>&1",
            "LOOP=$(losetup -f --show \"$IMAGE\")", f"{mount} \"$LOOP\" \"$MOUNT\"",
            "losetup -d \"$LOOP\""]


def forced_share(user, perms):
    """Shell lines that show $BACKING through bindfs with every item's owner and mode forced."""
    return ["mkdir -p \"$BACKING\"",
            f"bindfs --force-user={user} --force-group={user} --perms={perms} \"$BACKING\" "
            "\"$MOUNT\""]


# Every kind of disk the table runs on: its name, the key the tables name it by, the tools it
# needs, how it is made and mounted (its size in MB where it is an image), and what its calls add
# to their environment ("env").
DISKS = [
    {"name": "NTFS (ntfs-3g) uid=4242,umask=022", "key": "ntfs",
     "tools": ["mkntfs", "ntfs-3g", "losetup"], "size_mb": 64,
     "setup": image_on_loop("mkntfs -q -F -f", "ntfs-3g -o uid=$CALLER,umask=022")},
    {"name": "exFAT (exfat-fuse) uid=4242,umask=022", "key": "exfat",
     "tools": ["mkfs.exfat", "mount.exfat-fuse", "losetup"], "size_mb": 64,
     "setup": image_on_loop("mkfs.exfat", "mount.exfat-fuse -o uid=$CALLER,umask=022")},
    {"name": "exFAT (exfat-fuse) uid=4242,dmask=077,fmask=177", "key": "exfat-private",
     "tools": ["mkfs.exfat", "mount.exfat-fuse", "losetup"], "size_mb": 64,
     "setup": image_on_loop("mkfs.exfat", "mount.exfat-fuse -o uid=$CALLER,dmask=077,fmask=177")},
    {"name": "share, owner forced to another uid, perms 0777 (bindfs)", "key": "share-other-owner",
     "tools": ["bindfs"], "setup": forced_share(OTHER, "0777")},
    {"name": "share, owner forced to 4242, perms 0755 (bindfs)", "key": "share-caller-owner",
     "tools": ["bindfs"], "setup": forced_share("$CALLER", "0755")},
]

# A share that keeps owners and modes but no extended attributes (NFSv3, sshfs, SMB without
# streams), as a root's bindfs --xattr-none shows $BACKING, a folder of the caller's: every item
# the user who made it, no rename flags, links kept, and each name's node of its own (a file
# renamed by a link shows two names until its cached status expires).
DISKS.append(
    {"name": "share without attributes (bindfs --xattr-none)", "key": "share-no-attributes",
     "tools": ["bindfs"],
     "setup": ["mkdir -p \"$BACKING\"", "chown $CALLER:$CALLER \"$BACKING\"",
               "bindfs --xattr-none -o allow_other \"$BACKING\" \"$MOUNT\""]})

# NFS cannot be mounted here: a local disk (a tmpfs of the caller's) through the network-share
# seam, which refuses every rename flag (EINVAL, as the Linux NFS client does) and every lock
# (ENOLCK, as NFSv3 without a lock manager does).
NETWORK_SHARE_SEAM = os.path.join(harness.BUILD_DIR, "lib", "test", "libtbx_network_share_seam.so")
DISKS.append(
    {"name": "local disk through the network-share seam (no rename flags, no locks)",
     "key": "network-share-seam", "tools": ["mount"], "files": [NETWORK_SHARE_SEAM],
     "setup": ["mount -t tmpfs -o size=${SIZE_MB}m,mode=0755 tmpfs \"$MOUNT\"",
               "chown $CALLER:$CALLER \"$MOUNT\""],
     "env": {"LD_PRELOAD": NETWORK_SHARE_SEAM}})

# A share on another machine over ssh, mounted as a machine mounts one for its users (root's sshfs
# mount with allow_other, as an fstab line makes it): $BACKING through an ssh server on the
# loopback port 2222 of a network namespace of the run's own (no other program can hold that port),
# which the server runs as its account `server` (the caller's uid unless another is given) and
# logs in as that account alone, with a host key and a user key made for the run in $SSH. Every
# item is the server's, made and checked as that account; the server's other accounts, `accounts`
# (name -> uid, each with a group of its own number), act on $BACKING directly, as users of the
# server, and `groups` are the server account's supplementary groups. The accounts have no entry
# in the machine's user list, which the server needs: the run's mount namespace sees a copy of the
# list with them. sshfs keeps the server's owners and modes (a server uid other than the caller's
# shows as it is: sshfs's idmap=none), takes no rename flags, numbers nodes by path, and reports a
# write the server refused only when the file is closed; `options` are added to its own, and the
# shell lines `before_mount` make what the share holds before sshfs first looks at it.
def sshfs_setup(server="$CALLER", options="", accounts=None, groups=None, before_mount=()):
    users = {"account": server, **(accounts or {})}
    entries = " ".join(f"\"{name}:x:{uid}:{uid}:a server account of the disk rig:"
                       f"$SSH/home:/bin/sh\"" for name, uid in users.items())
    membership = f"--groups={','.join(map(str, groups))}" if groups else "--clear-groups"
    return [
        "SSH=$SCRATCH/ssh",
        "mkdir -p \"$SSH/home\" \"$SSH/server\" \"$BACKING\"",
        "ip link set lo up",
        "ssh-keygen -q -t ed25519 -N '' -C host -f \"$SSH/server/host_key\"",
        "ssh-keygen -q -t ed25519 -N '' -C caller -f \"$SSH/user_key\"",
        "cp \"$SSH/user_key.pub\" \"$SSH/server/authorized_keys\"",
        "echo \"[127.0.0.1]:2222 $(cat \"$SSH/server/host_key.pub\")\" > \"$SSH/known_hosts\"",
        "printf '%s\\n' 'ListenAddress 127.0.0.1' 'Port 2222' \"HostKey $SSH/server/host_key\" "
        "'PidFile none' \"AuthorizedKeysFile $SSH/server/authorized_keys\" 'StrictModes no' "
        "'UsePAM no' 'PasswordAuthentication no' 'KbdInteractiveAuthentication no' "
        "'Subsystem sftp internal-sftp' > \"$SSH/server/sshd_config\"",
        "cp /etc/passwd \"$SSH/passwd\"",
        f"printf '%s\\n' {entries} >> \"$SSH/passwd\"",
        "mount --bind \"$SSH/passwd\" /etc/passwd",
        f"chown -R {server}:{server} \"$SSH/server\" \"$SSH/home\" \"$BACKING\"",
        *before_mount,
        # The server in the foreground of a child of the run, its log in a file (a pipe of the
        # set-up left open would hold the rig); ready once it says it listens, failed if it ends
        # first.
        f"setpriv --reuid={server} --regid={server} {membership} /usr/sbin/sshd -D -e "
        "-f \"$SSH/server/sshd_config\" > \"$SSH/sshd.log\" 2>&1 < /dev/null &",
        "echo $! > \"$SSH/sshd.pid\"",
        "until grep -q 'Server listening' \"$SSH/sshd.log\"; do"
        " kill -0 $(cat \"$SSH/sshd.pid\") 2>/dev/null || { cat \"$SSH/sshd.log\" >&2; exit 1; };"
        " sleep 0.05; done",
        "sshfs -o port=2222,IdentityFile=\"$SSH/user_key\",UserKnownHostsFile=\"$SSH/known_hosts\","
        f"StrictHostKeyChecking=yes,BatchMode=yes,allow_other{options} "
        "account@127.0.0.1:\"$BACKING\" \"$MOUNT\" > \"$SSH/sshfs.log\" 2>&1 < /dev/null "
        "|| { cat \"$SSH/sshfs.log\" \"$SSH/sshd.log\" >&2; exit 1; }",
    ]


SSHFS_SETUP = sshfs_setup()
SSHFS_TEARDOWN = ["fusermount3 -u \"$MOUNT\"", "kill $(cat \"$SCRATCH/ssh/sshd.pid\")"]
SSHFS_TOOLS = ["sshfs", "sshd", "ssh-keygen", "ip", "fusermount3"]
# The server's account for the caller where it has another uid than the caller's.
SERVER_ACCOUNT = 4646
DISKS.append(
    {"name": "share over ssh (sshfs, a local ssh server)", "key": "sshfs",
     "tools": SSHFS_TOOLS, "own_network": True,
     "setup": SSHFS_SETUP, "teardown": SSHFS_TEARDOWN})
DISKS.append(
    {"name": "share over ssh whose account has another uid than the caller (sshfs)",
     "key": "sshfs-server-account", "tools": SSHFS_TOOLS, "own_network": True,
     "setup": sshfs_setup(server=SERVER_ACCOUNT), "teardown": SSHFS_TEARDOWN})
DISKS.append(
    {"name": "share over ssh mounted umask=022 (sshfs)", "key": "sshfs-umask",
     "tools": SSHFS_TOOLS, "own_network": True,
     "setup": sshfs_setup(options=",umask=022"), "teardown": SSHFS_TEARDOWN})
# exFAT with the caller's own group as well as its user, files 0600: a new file shows as the
# caller's private file, as on a disk that keeps owners, and the disk is still one without owners,
# links or case.
DISKS.append(
    {"name": "exFAT (exfat-fuse) uid=4242,gid=4242,dmask=077,fmask=177",
     "key": "exfat-caller-group", "tools": ["mkfs.exfat", "mount.exfat-fuse", "losetup"],
     "size_mb": 64,
     "setup": image_on_loop("mkfs.exfat",
                            "mount.exfat-fuse -o uid=$CALLER,gid=$CALLER,dmask=077,fmask=177")})

# FAT, as an old USB stick or a camera's card holds it, through fusefat (writing is on only with
# its rw+ option): every item the caller's, with the mode the mount's umask gives it; no links,
# no attributes, no owners or modes of its own, and dates to the two seconds FAT keeps.
FAT_IMAGE = ["truncate -s ${SIZE_MB}M \"$IMAGE\"", "mkfs.vfat \"$IMAGE\" >/dev/null"]
FAT_MOUNT = ("fusefat -o rw+,allow_other,uid=$CALLER,gid=$CALLER,umask=022 \"$IMAGE\" "
             "\"$MOUNT\" >/dev/null 2>&1")
DISKS.append(
    {"name": "FAT (fusefat) uid=4242,gid=4242,umask=022", "key": "fat",
     "tools": ["mkfs.vfat", "fusefat"], "size_mb": 64, "setup": [*FAT_IMAGE, FAT_MOUNT]})


def fat_filled_with(folder):
    """The FAT disk with the case folders that `folder` holds (case-0, ...) written into its image
    by mtools before fusefat mounts it, as a card is filled by a camera: fusefat makes each entry
    of a folder in a time that grows with the folder, a thousand in tens of minutes. mtools keeps
    a name that fits 8.3 in one entry, shown in capitals (CASE-0), which FAT finds in any case."""
    fat = DISKS_BY_KEY["fat"]
    return {**fat, "tools": [*fat["tools"], "mcopy"],
            "setup": [*FAT_IMAGE, f"mcopy -i \"$IMAGE\" -s -Q {shlex.quote(folder)}/* ::/",
                      FAT_MOUNT]}

# An archive mounted read-write through archivemount (an empty tar, written back when the disk is
# let go): every item shown as the caller's, no links, no attributes, no rename flags; a folder
# renamed to a free name keeps its contents and one renamed over an empty folder loses them, as mv
# finds there. Not among DISKS: the tests of folder renames run on it.
ARCHIVEMOUNT = {
    "name": "tar archive (archivemount) uid=4242,gid=4242,umask=022", "key": "archivemount",
    "tools": ["tar", "archivemount"],
    "setup": ["tar cf \"$IMAGE\" -T /dev/null",
              "archivemount -o allow_other,uid=$CALLER,gid=$CALLER,umask=022 \"$IMAGE\" "
              "\"$MOUNT\" >/dev/null 2>&1"]}

# A disk whose status of a file shows half its length while its reads give the file whole, as a
# share's client shows the length it last learned of a file its server has since made longer
# (tests/support/shortstatusdisk): only a reader that reads until a read answers nothing reads a
# file whole there, as cat does. Not among DISKS: the tests of readers run on it.
SHORT_STATUS_DISK = os.path.join(harness.BUILD_DIR, "tests", "bin", "short-status-disk")
SHORT_STATUS = {
    "name": "disk whose status shows half of each file (short-status-disk)", "key": "short-status",
    "tools": ["fusermount3"], "files": [SHORT_STATUS_DISK],
    "setup": ["mkdir -p \"$BACKING\"", "chown $CALLER:$CALLER \"$BACKING\"",
              f"\"{SHORT_STATUS_DISK}\" \"$BACKING\" \"$MOUNT\""],
    "teardown": ["fusermount3 -u \"$MOUNT\""]}

DISKS_BY_KEY = {disk["key"]: disk for disk in [*DISKS, ARCHIVEMOUNT, SHORT_STATUS]}

# What a full disk still has free, in kilobytes.
FULL_DISK_FREE_KB = 64


def full_disk(disk, free_kb=FULL_DISK_FREE_KB, held_kb=0):
    """The same kind of disk with `free_kb` kilobytes free beside `held_kb` for the files each call
    prepares (whole 4 kB pages of them, one call's at a time): an image as small as the kind
    allows, a share whose backing folder is a small tmpfs, or a tmpfs of that size, then filled by
    the caller with a file at its top (.filler, there before and after the calls) up to what is
    left free."""
    room = free_kb + held_kb
    setup = [line.replace("size=${SIZE_MB}m", f"size={room + 256}k") for line in disk["setup"]]
    if any("$BACKING" in line for line in setup):
        setup = ["mkdir -p \"$BACKING\"",
                 f"mount -t tmpfs -o size={room}k,mode=0755 tmpfs \"$BACKING\"", *setup]
    else:
        setup += ["setpriv --reuid=$CALLER --regid=$CALLER --clear-groups /bin/sh -c "
                  "'dd if=/dev/zero of=\"$1/.filler\" bs=16k 2>/dev/null;"
                  f" truncate -s -{room}K \"$1/.filler\"' sh \"$MOUNT\""]
    free = "" if (free_kb, held_kb) == (FULL_DISK_FREE_KB, 0) else f"-{free_kb}k"
    return dict(disk, key=disk["key"] + "-full" + free,
                name=disk["name"] + (", full" if not free else f", full to {free_kb} kB"),
                size_mb=min(disk.get("size_mb", 8), 8), setup=setup)


def read_only_disk(disk):
    """The same kind of disk, read-only once each call's files are made: a read-only view of the
    mount over it (writes there fail with EROFS, as on a disk mounted read-only)."""
    return dict(disk, key=disk["key"] + "-read-only", name=disk["name"] + ", read-only",
                read_only=True)


def why_no_disks(disk):
    """Why the disk cannot be mounted here, or None."""
    if os.geteuid() != 0:
        return "mounting a disk needs root"
    for tool in ("unshare", "setpriv", *disk.get("tools", [])):
        if shutil.which(tool) is None and not os.path.exists(os.path.join("/usr/sbin", tool)):
            return f"{tool} is not installed"
    for path in disk.get("files", []):
        if not os.path.exists(path):
            return f"{path} is not built"
    if any(tool in ("ntfs-3g", "mount.exfat-fuse", "bindfs", "sshfs", "fusefat", "archivemount",
                    "fusermount3")
           for tool in disk.get("tools", [])):
        if not os.path.exists("/dev/fuse"):
            return "/dev/fuse is missing"
    return None


def run_calls(disk, scratch, tabrix, plugins, env, calls, timeout=600):
    """Mounts `disk` at scratch/disk (its image and backing folder in scratch) in namespaces of its
    own and runs `calls` there, each a dict with "calculation" (call number n works in its own
    folder case_folder(scratch, n) on the disk) and "prepare" (relative path in that folder ->
    bytes of a file, or None for a folder, made as the caller before the call). In place of a
    calculation a call may give a whole "command" to run, and it may add "env" to the environment;
    "$CASE" in either stands for the call's folder. Answers the findings: {"skip": reason}, or
    {"before": [...], "after": [...], "calls": [{"answer", "errors", "tree"}]} (a call of several
    calculations answers one line each), a tree mapping each
    relative path to ("folder", None) or ("file", bytes)."""
    job = {
        "disk": disk,
        "scratch": scratch,
        "tabrix": tabrix,
        "plugins": plugins,
        "env": harness.with_preloaded(env, disk.get("env", {})),
        "calls": [{"calculation": call.get("calculation"), "command": call.get("command"),
                   "env": call.get("env", {}),
                   "prepare": {path: None if data is None else base64.b64encode(data).decode()
                               for path, data in call.get("prepare", {}).items()}}
                  for call in calls],
    }
    result = subprocess.run(
        ["unshare", "--mount", "--pid", "--fork", "--kill-child", "--propagation", "private",
         "--mount-proc", *(["--net"] if disk.get("own_network") else []),
         "/usr/bin/python3", os.path.abspath(__file__)],
        input=json.dumps(job).encode(), capture_output=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"the disk rig failed ({result.returncode}): "
                             f"{result.stderr.decode(errors='replace')}")
    found = json.loads(result.stdout)
    for call in found.get("calls", []):
        call["tree"] = {path: (kind, None if data is None else base64.b64decode(data))
                        for path, (kind, data) in call["tree"].items()}
    return found


def use_both_plugins(test):
    """Lets a disk test (a harness.FilePluginTestCase) run both plug-ins from copies in its scratch
    folder, which the caller reaches, without the runtime folder of the user who runs the tests."""
    test.use_plugin_copy()
    shutil.copytree(os.path.join(harness.PLUGINS_DIR, "Mailvane_Plus.tbplugin"),
                    os.path.join(test.plugins, "Mailvane_Plus.tbplugin"), symlinks=True)
    test.env.pop("XDG_RUNTIME_DIR", None)


def zip_of(entries):
    """A zip archive's bytes holding `entries` (name -> bytes, a name ending in / a folder)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as writer:
        for name, data in entries.items():
            writer.writestr(name, data)
    return buffer.getvalue()


def zip_with_link(entries, link, target):
    """A zip archive of `entries` and a symbolic link `link` -> `target`, as zip -y stores one made
    on Unix."""
    buffer = io.BytesIO(zip_of(entries))
    with zipfile.ZipFile(buffer, "a") as writer:
        info = zipfile.ZipInfo(link)
        info.create_system = 3
        info.external_attr = (stat.S_IFLNK | 0o777) << 16
        writer.writestr(info, target)
    return buffer.getvalue()


def tree_of(files):
    """The tree a folder shows holding `files` (relative path -> bytes, None for a folder): each
    file with its bytes and each folder."""
    tree = {}
    for path, data in files.items():
        tree[path] = ("folder", None) if data is None else ("file", data)
        parent = os.path.dirname(path)
        while parent:
            tree[parent] = ("folder", None)
            parent = os.path.dirname(parent)
    return tree


def case_folder(scratch, number):
    """The folder on the disk where call `number` runs (as run_calls makes it)."""
    return os.path.join(scratch, "disk", f"case-{number}")


# The side inside the namespaces.

def listing(folder, leave_out=lambda name: False):
    """Every item below the folder by relative path, a file with its bytes, but for the entries of
    the folder itself that `leave_out` names and what they hold."""
    found = {}
    for parent, folders, files in os.walk(folder):
        if parent == folder:
            folders[:] = [name for name in folders if not leave_out(name)]
            files = [name for name in files if not leave_out(name)]
        for name in folders + files:
            path = os.path.join(parent, name)
            relative = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[relative] = ("link", base64.b64encode(os.readlink(path).encode()).decode())
            elif os.path.isdir(path):
                found[relative] = ("folder", None)
            elif not os.path.isfile(path):
                found[relative] = ("special", None)
            else:
                with open(path, "rb") as handle:
                    found[relative] = ("file", base64.b64encode(handle.read()).decode())
    return found


def as_caller(command, env=None):
    return subprocess.run(["setpriv", f"--reuid={CALLER}", f"--regid={CALLER}", "--clear-groups",
                           *command], env=env, capture_output=True)


def inside(job):
    scratch = job["scratch"]
    disk = job["disk"]
    mount = os.path.join(scratch, "disk")
    os.makedirs(mount, exist_ok=True)
    variables = {"IMAGE": os.path.join(scratch, "disk.img"), "MOUNT": mount,
                 "BACKING": os.path.join(scratch, "backing"), "CALLER": str(CALLER),
                 "SCRATCH": scratch, "SIZE_MB": str(disk.get("size_mb", 64))}
    setup = subprocess.run(["/bin/sh", "-ec", "\n".join(disk["setup"])],
                           env={**os.environ, **variables}, capture_output=True)
    viewed = False
    try:
        if setup.returncode != 0:
            return {"skip": f"cannot mount {disk['name']} here: "
                            f"{setup.stderr.decode(errors='replace').strip()}"}
        # The calls' folders go with them, also those a disk comes with (fat_filled_with).
        before = sorted(listing(mount, lambda name: name.lower().startswith("case-")))
        calls = []
        for number, call in enumerate(job["calls"]):
            folder = os.path.join(mount, f"case-{number}")
            made = as_caller(["mkdir", "-p", folder])
            if made.returncode != 0:
                return {"skip": f"the caller cannot make a folder on {disk['name']}: "
                                f"{made.stderr.decode(errors='replace').strip()}"}
            for relative, data in sorted(call["prepare"].items()):
                path = os.path.join(folder, relative)
                if data is None:
                    as_caller(["mkdir", "-p", path])
                else:
                    as_caller(["mkdir", "-p", os.path.dirname(path)])
                    write = subprocess.run(
                        ["setpriv", f"--reuid={CALLER}", f"--regid={CALLER}", "--clear-groups",
                         "/bin/sh", "-c", 'cat > "$1"', "sh", path],
                        input=base64.b64decode(data), capture_output=True)
                    if write.returncode != 0:
                        raise RuntimeError(f"cannot write {path}: {write.stderr!r}")
            if disk.get("read_only"):
                subprocess.run(["mount", "--bind", mount, mount], check=True)
                viewed = True
                subprocess.run(["mount", "-o", "remount,bind,ro", mount], check=True)
            calculations = call["calculation"]
            if isinstance(calculations, str):
                calculations = [calculations]
            command = call["command"] or [job["tabrix"], "--plugins", job["plugins"],
                                          "--api-version", "57", "eval", *calculations]
            ran = as_caller([part.replace("$CASE", folder) for part in command],
                            env={**job["env"], **{name: value.replace("$CASE", folder)
                                                  for name, value in call["env"].items()}})
            calls.append({"answer": ran.stdout.decode(errors="replace").rstrip("\n"),
                          "errors": ran.stderr.decode(errors="replace"),
                          "tree": listing(folder)})
            if viewed:
                subprocess.run(["umount", mount], check=True)
                viewed = False
            shutil.rmtree(folder, ignore_errors=True)
        after = sorted(listing(mount))
        return {"before": before, "after": after, "calls": calls}
    finally:
        # The read-only view, if a call left it, then the disk: a mount the set-up made below the
        # disk (a share's backing tmpfs) goes with the namespace.
        if viewed:
            subprocess.run(["umount", mount], capture_output=True)
        subprocess.run(["/bin/sh", "-c", "\n".join(disk.get("teardown", []))],
                       env={**os.environ, **variables}, capture_output=True)
        subprocess.run(["umount", mount], capture_output=True)


def print_mount_lines(key, part, filled=None):
    """Prints the shell lines that mount the disk kind `key` (`part` "setup") or let it go
    ("teardown"), for a script that mounts it in namespaces of its own (bench/fileplugin rows)
    with $IMAGE, $MOUNT, $BACKING, $CALLER, $SCRATCH and $SIZE_MB set; the FAT disk ("fat") with
    what the folder `filled` holds, where it is given (fat_filled_with)."""
    disk = fat_filled_with(filled) if filled and key == "fat" else DISKS_BY_KEY[key]
    print("\n".join(disk.get(part, [])))


if __name__ == "__main__":
    if sys.argv[1:2] == ["mount-lines"]:
        print_mount_lines(*sys.argv[2:5])
    else:
        json.dump(inside(json.load(sys.stdin)), sys.stdout)
