"""Disks of the kinds users keep their files on (NTFS and exFAT through FUSE on loop devices, shares
seen through bindfs with a forced owner and fixed permissions, and whatever kind a row of DISKS
describes), mounted for one run of calls inside a mount and process namespace of their own, so that
nothing outlives the run.

A disk kind is one entry of DISKS: the shell lines that make and mount it (run as root inside the
namespaces, with $IMAGE, $MOUNT, $BACKING, $CALLER and $SIZE_MB set; a disk that keeps owners
gives $MOUNT to $CALLER) and the environment its calls add (LD_PRELOAD of a shim, for instance).
test_fileplugin_user_disks.py runs its table on every entry. run_calls() mounts it, makes a fresh folder on it for each
call, runs the call's calculation through tabrix as the caller, and answers for each call its
answer and everything the folder then holds, and what the disk holds outside those folders before
and after.

Run as a program, this file is the side inside the namespaces: it reads its job as JSON on its
input and writes its findings as JSON on its output."""

import base64
import json
import os
import shutil
import subprocess
import sys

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

DISKS_BY_KEY = {disk["key"]: disk for disk in DISKS}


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
    if any(tool in ("ntfs-3g", "mount.exfat-fuse", "bindfs") for tool in disk.get("tools", [])):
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
    {"before": [...], "after": [...], "calls": [{"answer", "errors", "tree"}]}, a tree mapping each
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
        ["unshare", "--mount", "--pid", "--fork", "--propagation", "private", "--mount-proc",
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


def case_folder(scratch, number):
    """The folder on the disk where call `number` runs (as run_calls makes it)."""
    return os.path.join(scratch, "disk", f"case-{number}")


# The side inside the namespaces.

def listing(folder):
    """Every item below the folder by relative path, a file with its bytes."""
    found = {}
    for parent, folders, files in os.walk(folder):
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
                 "SIZE_MB": str(disk.get("size_mb", 64))}
    setup = subprocess.run(["/bin/sh", "-ec", "\n".join(disk["setup"])],
                           env={**os.environ, **variables}, capture_output=True)
    if setup.returncode != 0:
        return {"skip": f"cannot mount {disk['name']} here: "
                        f"{setup.stderr.decode(errors='replace').strip()}"}
    try:
        before = sorted(listing(mount))
        calls = []
        for number, call in enumerate(job["calls"]):
            folder = os.path.join(mount, f"case-{number}")
            made = as_caller(["mkdir", folder])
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
            command = call["command"] or [job["tabrix"], "--plugins", job["plugins"],
                                          "--api-version", "57", "eval", call["calculation"]]
            ran = as_caller([part.replace("$CASE", folder) for part in command],
                            env={**job["env"], **{name: value.replace("$CASE", folder)
                                                  for name, value in call["env"].items()}})
            calls.append({"answer": ran.stdout.decode(errors="replace").rstrip("\n"),
                          "errors": ran.stderr.decode(errors="replace"),
                          "tree": listing(folder)})
            shutil.rmtree(folder, ignore_errors=True)
        after = sorted(listing(mount))
        return {"before": before, "after": after, "calls": calls}
    finally:
        subprocess.run(["umount", mount], capture_output=True)


if __name__ == "__main__":
    json.dump(inside(json.load(sys.stdin)), sys.stdout)
