"""Every file function of both plug-ins that works on a disk without a user at a dialog, on every
kind of disk of the disk rig (disk_rig.DISKS: NTFS and exFAT through FUSE, exFAT with the caller's
own user and group and private masks, FAT through fusefat, shares with a forced owner, a share
without attributes, a local disk seen as an NFS share, shares over ssh through sshfs, also one whose
server account has another uid than the caller and one mounted umask=022), run through tabrix as
the disk's user (uid 4242), each call in a fresh folder of its own: each gives its answer, leaves
its result (contents, links, dates and attributes read back by the next calculation of the call),
and leaves nothing
else on the disk, in HOME or in TMPDIR. Then the writers on a full disk (a few kilobytes free) and
on a read-only disk of each kind: each answers an error and keeps every name and byte that was
there, and on each kind of sshfs share with 4 kB and 48 kB free the rewrites that lengthen a file
of 40 kB to about 100 kB answer an error and keep it byte for byte, while one that fits answers 0.
The dialogs, drag and drop, mounting and ejecting need a user or a real mount, and the
calls about the machine rather than an item (special folders, the host's paths, the list of
volumes, text conversions, the shell) touch no disk of the rig: they are not in the table."""

import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import disk_rig  # noqa: E402
import harness  # noqa: E402
from harness import hfs  # noqa: E402

# A local disk (a tmpfs of the caller's), the table's own check: every row holds there.
LOCAL_DISK = {"name": "local disk (tmpfs)", "key": "local", "tools": ["mount"],
              "setup": ["mount -t tmpfs -o size=${SIZE_MB}m,mode=0755 tmpfs \"$MOUNT\"",
                        "chown $CALLER:$CALLER \"$MOUNT\""]}
TABLE_DISKS = [LOCAL_DISK, *disk_rig.DISKS]

EXFAT = ("exfat", "exfat-private", "exfat-caller-group")
# Disks that hold no symbolic links, and disks that hold no extended attributes (what an item
# keeps in them goes into its companion "._name").
WITHOUT_LINKS = (*EXFAT, "fat")
SSHFS = ("sshfs", "sshfs-server-account", "sshfs-umask")
WITHOUT_ATTRIBUTES = (*EXFAT, "fat", *SSHFS, "share-no-attributes")
BINDFS = ("share-other-owner", "share-caller-owner")

FINDER_INFO = b"TEXTttxt" + bytes(24)
RESOURCE_FORK = b"resource fork bytes " * 50
BIG = os.urandom(1 << 20)
# The file the lengthening rewrites find, and about the length they give it, in kilobytes.
OLD_KB, NEW_KB = 40, 100
TREE = {"tree/a.txt": b"a, at the top\n", "tree/sub/b.txt": b"b, one folder down\n"}
# On a full FAT disk: fusefat answers a write it has no room for with EPERM after lengthening the
# file to the end of the clusters it took, beyond what the write says it wrote, so that the
# append's own bytes cannot be told from another program's and are not taken back.
FUSEFAT_FULL_FAULTS = {
    "AppendToFile": "fusefat lengthens a file beyond a refused write",
}
# An archive whose entries stand at its top: unzipped, it makes a folder named after it (a folder
# just made, listed as it is filled), unless told not to.
FLAT = {"a.txt": b"flat a\n", "b.txt": b"flat b\n", "sub/": b"", "sub/c.txt": b"flat c\n"}
FLAT_TREE = {"a.txt": b"flat a\n", "b.txt": b"flat b\n", "sub": None, "sub/c.txt": b"flat c\n"}
# Items the administrator owns, which a copy cannot give to their owner.
ROOTS = {"roots/r.txt": b"the administrator's\n", "roots/sub/s.txt": b"s\n"}
# 2003-01-02 04:05:06, as the host's timestamps give it and the plug-in answers it.
STAMP = "Timestamp(Date(1;2;2003); Time(4;5;6))"
STAMP_TEXT = "1/2/2003 4:05:06"


def movie_title(data):
    """The title ffprobe reads in a movie's bytes, or None."""
    with tempfile.NamedTemporaryFile(suffix=".mov") as movie:
        movie.write(data)
        movie.flush()
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                                "json", movie.name], capture_output=True, text=True)
    if probe.returncode != 0:
        return None
    return json.loads(probe.stdout)["format"].get("tags", {}).get("com.apple.quicktime.title")


def files_of(tree):
    return {path: data for path, (kind, data) in tree.items() if kind == "file"}


def kinds_of(tree):
    return {path: kind for path, (kind, _) in tree.items()}


def snapshot(folder):
    """Every path below the folder (HOME, TMPDIR), to tell what a run left there."""
    found = set()
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(parent, name), folder))
    return found


class EveryDiskTable(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        disk_rig.use_both_plugins(self)
        self.sources = self.path("sources")
        for relative, data in TREE.items():
            self.write_source(relative, data)
        self.write_source("big.bin", BIG)
        self.write_source("big folder/big.bin", BIG)
        self.write_source("big.txt", b"words " * 20000)
        self.write_source("one-folder.zip",
                          disk_rig.zip_of({"docs/": b"", "docs/a.txt": b"one a\n",
                                           "docs/inner/b.txt": b"one b\n"}))
        self.write_source("flat.zip", disk_rig.zip_of(FLAT))
        self.write_source("linked.zip",
                          disk_rig.zip_with_link({"linked/a.txt": b"linked a\n"}, "linked/to-a",
                                                 "a.txt"))
        self.write_source("link-alone.zip", disk_rig.zip_with_link({}, "to-a", "a.txt"))
        self.write_source("big.zip",
                          disk_rig.zip_of({"big/1.bin": BIG, "big/2.bin": BIG[::-1]}))
        typed = self.write_source("typed.txt", b"typed words\n")
        os.setxattr(typed, "user.com.apple.FinderInfo", FINDER_INFO)
        os.setxattr(typed, "user.com.apple.ResourceFork", RESOURCE_FORK)
        subprocess.run(["convert", "-size", "16x12", "xc:#3366cc",
                        os.path.join(self.sources, "photo.jpg")], check=True)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=64x48:rate=10:duration=0.5", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", "-metadata", "title=Old Title",
                        os.path.join(self.sources, "film.mov")], check=True)
        # What the desktop's opener is handed by Launch and Reveal: it succeeds only when given
        # the item the call names ($OPENED), found there.
        self.opener = self.write_source(
            "opener", b'#!/bin/sh\n[ "$#" = 1 ] && [ "$1" = "$OPENED" ] && [ -e "$1" ]\n')
        self.local_answers = {}
        self.open_scratch_to_other_users()
        # The caller copies files of its own, and a file and a folder the administrator owns,
        # which the caller may read but not give to anyone.
        for folder, folders, files in os.walk(self.sources):
            for name in [folder] + [os.path.join(folder, item) for item in files]:
                os.chown(name, disk_rig.CALLER, disk_rig.CALLER)
        for relative, data in ROOTS.items():
            os.chmod(self.write_source(relative, data), 0o644)
        os.chmod(os.path.join(self.sources, "roots"), 0o755)
        os.chmod(self.opener, 0o755)
        self.disk_key = None

    def write_source(self, relative, data):
        path = os.path.join(self.sources, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def source(self, relative):
        return hfs(os.path.join(self.sources, relative))

    # The rows: (key, calculation or calculations of the call's folder (HFS path, POSIX path),
    # files made there first, the answer (text, a function of the POSIX path, or None for any
    # answer without an error on any line), a check of what the folder then holds, which must hold
    # nothing else, and what the call adds to its environment, if anything).

    def rows(self):
        disk = self.disk_key
        no_links = disk in WITHOUT_LINKS
        no_attributes = disk in WITHOUT_ATTRIBUTES
        a = {"a.txt": b"alpha\n"}
        owned_times = 1 if disk == "share-other-owner" else 4


        def same(prepared):
            return lambda tree: self.assertEqual(files_of(tree), prepared)

        def only(expected):
            return lambda tree: self.assertEqual(
                {path: data for path, (kind, data) in tree.items()}, expected)

        def copied_tree(top):
            def check(tree):
                self.assertEqual({path: kind for path, kind in kinds_of(tree).items()},
                                 {top: "folder", top + "/a.txt": "file", top + "/sub": "folder",
                                  top + "/sub/b.txt": "file"})
                self.assertEqual(tree[top + "/a.txt"][1], TREE["tree/a.txt"])
                self.assertEqual(tree[top + "/sub/b.txt"][1], TREE["tree/sub/b.txt"])
            return check

        def zipped(tree):
            self.assertEqual(set(tree), {"out.zip"})
            with zipfile.ZipFile(io.BytesIO(tree["out.zip"][1])) as archive:
                self.assertEqual({name: archive.read(name) for name in archive.namelist()
                                  if not name.endswith("/")}, TREE)

        def typed_copy(tree):
            self.assertEqual(files_of(tree).get("typed.txt"), b"typed words\n")
            self.assertEqual(set(tree) - {"typed.txt"},
                             {"._typed.txt"} if no_attributes else set())

        def jpeg(name):
            def check(tree):
                self.assertEqual(set(tree), {"photo.jpg", name} - {None})
                for image in set(tree):
                    self.assertTrue(tree[image][1].startswith(b"\xff\xd8"), image)
            return check

        tree_source = self.source("tree")
        return [
            # Contents.
            ("GetContents", lambda h, p: f'VnFile_GetContents(""; "{h}:a.txt")', a,
             "alpha", same(a)),
            ("SetContentsOfFile",
             lambda h, p: [f'VnFile_SetContentsOfFile(""; "{h}:a.txt"; "new words")',
                           f'VnFile_GetContents(""; "{h}:a.txt")'],
             a, "0\nnew words", same({"a.txt": b"new words"})),
            ("AppendToFile", lambda h, p: f'VnFile_AppendToFile(""; "{h}:a.txt"; "more")', a,
             "0", same({"a.txt": b"alpha\nmore"})),
            ("SetContents of the default file",
             lambda h, p: [f'VnFile_SetDefaultFileSpec(""; "{h}:a.txt")',
                           'VnFile_SetContents(""; "first")', 'VnFile_AppendContents(""; "+")'],
             a, "0\n0\n0", same({"a.txt": b"first+"})),
            ("ExportToFile", lambda h, p: f'VnFile_ExportToFile(""; "text"; "{h}:out.txt")', {},
             "0", same({"out.txt": b"text"})),
            ("Substitute", lambda h, p: f'VnFile_Substitute(""; "{h}:a.txt"; ""; "alpha"; "beta")',
             a, "0", same({"a.txt": b"beta\n"})),
            ("Substitute into a new file",
             lambda h, p: f'VnFile_Substitute(""; "{h}:a.txt"; "{h}:b.txt"; "alpha"; "beta")',
             a, "0", same({"a.txt": b"alpha\n", "b.txt": b"beta\n"})),
            ("InsertContents",
             lambda h, p: f'VnFile_InsertContents(""; "{h}:a.txt"; ""; "X"; 2)', a, "0",
             same({"a.txt": b"alXpha\n"})),
            # Items.
            ("Exists", lambda h, p: [f'VnFile_Exists(""; "{h}:a.txt")',
                                     f'VnFile_Exists(""; "{h}:none.txt")'], a, "1\n0", same(a)),
            # The file size counts what the disk gives the file (its blocks), which differs by disk.
            ("Sizes", lambda h, p: [f'VnFile_GetDataSize(""; "{h}:a.txt")',
                                    f'VnFile_GetResForkSize(""; "{h}:a.txt")',
                                    f'VnFile_GetFolderSize(""; "{h}")'], a, "6\n0\n6", same(a)),
            ("GetTypeOfItem", lambda h, p: [f'VnFile_GetTypeOfItem(""; "{h}:a.txt")',
                                            f'VnFile_GetTypeOfItem(""; "{h}")'], a,
             "file\nfolder", same(a)),
            # A disk that refuses every lock (NFSv3 without a lock manager) cannot tell that no
            # other program holds the file.
            ("IsFree", lambda h, p: f'VnFile_IsFree(""; "{h}:a.txt")', a,
             "0" if disk == "network-share-seam" else "1", same(a)),
            ("GetExtension", lambda h, p: f'VnFile_GetExtension(""; "{h}:a.txt")', a, "txt",
             same(a)),
            ("GetFileHash", lambda h, p: f'VnFile_GetFileHash("-MD5"; "{h}:a.txt")', a,
             "9f9f90dbe3e5ee1218c86b8839db1995", same(a)),
            # A new file's type and creator go into its companion where the disk keeps no
            # attributes.
            ("CreateFile", lambda h, p: f'VnFile_CreateFile(""; "{h}:new.txt")', {}, "0",
             lambda tree: (self.assertEqual(files_of(tree).get("new.txt"), b""),
                           self.assertEqual(set(tree) - {"new.txt"},
                                            {"._new.txt"} if no_attributes else set()))),
            ("CreateFolder", lambda h, p: f'VnFile_CreateFolder(""; "{h}:made")', {}, "0",
             only({"made": None})),
            ("DeleteFile", lambda h, p: f'VnFile_DeleteFile(""; "{h}:a.txt")',
             {**a, "b.txt": b"b\n"}, "0", same({"b.txt": b"b\n"})),
            ("DeleteFolder of a tree",
             lambda h, p: f'VnFile_DeleteFolder("-deleteAllSubFoldersAndAllContents noWarning"; '
                          f'"{h}:doomed")',
             {"doomed/a.txt": b"a\n", "doomed/sub/b.txt": b"b\n", "kept.txt": b"k\n"}, "0",
             only({"kept.txt": b"k\n"})),
            # Attributes, comments and dates, read back.
            ("SetFileAttribute",
             lambda h, p: [f'VnFile_SetFileAttribute("-lock"; "{h}:a.txt")',
                           f'VnFile_GetFileAttribute("-lockAttr"; "{h}:a.txt")',
                           f'VnFile_SetFileAttribute("-unlock"; "{h}:a.txt")',
                           f'VnFile_GetFileAttribute("-lockAttr"; "{h}:a.txt")'],
             a, "0\n1\n0\n0",
             lambda tree: self.assertEqual(files_of(tree).get("a.txt"), b"alpha\n")),
            ("Type and creator",
             lambda h, p: [f'VnFile_SetFileAttribute("-filetype"; "{h}:a.txt"; "TEXT")',
                           f'VnFile_SetFileAttribute("-creator"; "{h}:a.txt"; "ttxt")',
                           f'VnFile_GetFileType(""; "{h}:a.txt")',
                           f'VnFile_GetFileCreator(""; "{h}:a.txt")'],
             a, "0\n0\nTEXT\nttxt",
             lambda tree: self.assertEqual(files_of(tree).get("a.txt"), b"alpha\n")),
            ("SetFinderComment",
             lambda h, p: f'VnFile_SetFinderComment(""; "{h}:a.txt"; "minutes")', a, "0",
             lambda tree: self.assertEqual(files_of(tree).get("a.txt"), b"alpha\n")),
            # Only an item's owner may set its times, and a share's forced owner may be another
            # user: there the date is refused (as touch finds), never answered as set.
            ("SetTimestampModified",
             lambda h, p: [f'VnFile_SetTimestampModified(""; "{h}:a.txt"; {STAMP})',
                           f'VnFile_GetTimestampModified(""; "{h}:a.txt")',
                           f'VnFile_GetDateModified(""; "{h}:a.txt")',
                           f'VnFile_GetTimeModified(""; "{h}:a.txt")'][:owned_times],
             a, f"0\n{STAMP_TEXT}\n1/2/2003\n4:05:06" if owned_times == 4 else "$$-1426",
             same(a)),
            ("SetTimestampCreated",
             lambda h, p: [f'VnFile_SetTimestampCreated(""; "{h}:a.txt"; {STAMP})',
                           f'VnFile_GetTimestampCreated(""; "{h}:a.txt")'],
             a, f"0\n{STAMP_TEXT}",
             lambda tree: self.assertEqual(files_of(tree).get("a.txt"), b"alpha\n")),
            ("CreateAlias",
             lambda h, p: [f'VnFile_CreateAlias(""; "{h}:a.txt"; "{h}:alias")',
                           f'VnFile_ResolveAlias(""; "{h}:alias")'],
             a, lambda p: f"0\n{hfs(p)}:a.txt",
             lambda tree: self.assertEqual(files_of(tree).get("a.txt"), b"alpha\n")),
            # Copies and moves.
            ("CopyFile", lambda h, p: f'VnFile_CopyFile(""; "{self.source("big.bin")}"; "{h}:c")',
             {}, "0", same({"c": BIG})),
            ("CopyFile -UseCarbonCopy",
             lambda h, p: f'VnFile_CopyFile("-UseCarbonCopy"; "{self.source("big.bin")}"; "{h}:c")',
             {}, "0", same({"c": BIG})),
            ("CopyFile of a file with Finder information and a fork",
             lambda h, p: f'VnFile_CopyFile(""; "{self.source("typed.txt")}"; "{h}:typed.txt")',
             {}, "0", typed_copy),
            ("GetResForkSize of a fork kept in ._name",
             lambda h, p: [f'VnFile_CopyFile("-UseCarbonCopy"; "{self.source("typed.txt")}"; '
                           f'"{h}:typed.txt")', f'VnFile_GetResForkSize(""; "{h}:typed.txt")'],
             {}, f"0\n{len(RESOURCE_FORK)}", typed_copy),
            # A copy of another user's item is the caller's where the disk refuses to give it away
            # (EPERM; EACCES from an sftp server; ENOSYS from FAT through fusefat), as cp -p.
            ("CopyFile of another user's file",
             lambda h, p: f'VnFile_CopyFile(""; "{self.source("roots/r.txt")}"; "{h}:c")', {},
             "0", same({"c": ROOTS["roots/r.txt"]})),
            ("CopyFile -UseCarbonCopy of another user's file",
             lambda h, p: f'VnFile_CopyFile("-UseCarbonCopy"; "{self.source("roots/r.txt")}"; '
                          f'"{h}:c")', {}, "0", same({"c": ROOTS["roots/r.txt"]})),
            ("CopyFolder of another user's folder",
             lambda h, p: f'VnFile_CopyFolder(""; "{self.source("roots")}"; "{h}:c")', {}, "0",
             same({"c/r.txt": ROOTS["roots/r.txt"], "c/sub/s.txt": ROOTS["roots/sub/s.txt"]})),
            ("CopyFolder -UseCarbonCopy of another user's folder",
             lambda h, p: f'VnFile_CopyFolder("-UseCarbonCopy"; "{self.source("roots")}"; '
                          f'"{h}:c")', {}, "0",
             same({"c/r.txt": ROOTS["roots/r.txt"], "c/sub/s.txt": ROOTS["roots/sub/s.txt"]})),
            ("Mailvane_File_Copy of another user's file",
             lambda h, p: f'Mailvane_File_Copy("{os.path.join(self.sources, "roots", "r.txt")}"; '
                          f'"{p}/c")', {},
             lambda p: f"Copied: {os.path.join(self.sources, 'roots', 'r.txt')} to: {p}/c",
             same({"c": ROOTS["roots/r.txt"]})),
            ("CopyFolder", lambda h, p: f'VnFile_CopyFolder(""; "{tree_source}"; "{h}:copy")', {},
             "0", copied_tree("copy")),
            ("CopyFolder -UseCarbonCopy",
             lambda h, p: f'VnFile_CopyFolder("-UseCarbonCopy"; "{tree_source}"; "{h}:copy")', {},
             "0", copied_tree("copy")),
            ("MoveFile to a free name",
             lambda h, p: f'VnFile_MoveFile(""; "{h}:a.txt"; "{h}:moved.txt")', a, "0",
             only({"moved.txt": b"alpha\n"})),
            # The Finder information goes with the file, in its companion where the disk keeps
            # no attributes, by whichever way the disk renames.
            ("MoveFile of a file with Finder information",
             lambda h, p: [f'VnFile_CopyFile(""; "{self.source("typed.txt")}"; "{h}:t.txt")',
                           f'VnFile_MoveFile(""; "{h}:t.txt"; "{h}:typed.txt")',
                           f'VnFile_GetFileType(""; "{h}:typed.txt")'],
             {}, "0\n0\nTEXT", typed_copy),
            ("MoveFile onto a name that is there",
             lambda h, p: f'VnFile_MoveFile(""; "{h}:a.txt"; "{h}:b.txt")',
             {**a, "b.txt": b"b\n"}, "$$-48", only({**a, "b.txt": b"b\n"})),
            ("MoveFolder to a free name",
             lambda h, p: f'VnFile_MoveFolder(""; "{h}:f"; "{h}:g")', {"f/a.txt": b"a\n"}, "0",
             only({"g": None, "g/a.txt": b"a\n"})),
            ("ExchangeFiles",
             lambda h, p: f'VnFile_ExchangeFiles(""; "{h}:one.txt"; "{h}:two.txt")',
             {"one.txt": b"one\n", "two.txt": b"two\n"}, "0",
             only({"one.txt": b"two\n", "two.txt": b"one\n"})),
            # Folders.
            ("ListFolder", lambda h, p: f'VnFile_ListFolder("files"; "{h}")',
             {"a.txt": b"a\n", "b.txt": b"b\n"}, "a.txt\nb.txt",
             same({"a.txt": b"a\n", "b.txt": b"b\n"})),
            ("Search", lambda h, p: f'VnFile_Search("-Files"; "{h}:"; "deep.txt")',
             {"x/y/deep.txt": b"d\n"}, lambda p: f"{hfs(p)}:x:y:deep.txt",
             same({"x/y/deep.txt": b"d\n"})),
            # Archives.
            # fusefat refuses a write at a file's end once the file was written into its middle, as
            # zip does with each entry's header ("zip I/O error: Operation not permitted" there
            # too): the call answers the I/O error and leaves nothing.
            ("CreateZip", lambda h, p: f'VnFile_CreateZip(""; "{tree_source}"; "{h}:out.zip")', {},
             "$$-36" if disk == "fat" else "0", only({}) if disk == "fat" else zipped),
            ("GetZipInfo", lambda h, p: f'VnFile_GetZipInfo(""; "{self.source("one-folder.zip")}")',
             {}, None, only({})),
            ("UnZip", lambda h, p: f'VnFile_UnZip(""; "{self.source("one-folder.zip")}"; "{h}")',
             {}, "0", only({"docs": None, "docs/a.txt": b"one a\n", "docs/inner": None,
                            "docs/inner/b.txt": b"one b\n"})),
            ("UnZip of a flat archive",
             lambda h, p: f'VnFile_UnZip(""; "{self.source("flat.zip")}"; "{h}")', {}, "0",
             only({"flat": None, **{"flat/" + path: data for path, data in FLAT_TREE.items()}})),
            ("UnZip -DontCreateArchiveFolder",
             lambda h, p: f'VnFile_UnZip("-DontCreateArchiveFolder"; "{self.source("flat.zip")}"; '
                          f'"{h}")', {}, "0", only(FLAT_TREE)),
            # exFAT holds no links: unzip leaves the link out without a word, and the call says
            # that an entry was left out.
            ("UnZip of a folder with a link",
             lambda h, p: f'VnFile_UnZip(""; "{self.source("linked.zip")}"; "{h}")', {},
             "$$-4282" if no_links else "0",
             only({"linked": None, "linked/a.txt": b"linked a\n",
                   **({} if no_links else {"linked/to-a": b"a.txt"})})),
            # A link alone is moved into place by itself: where the disk refuses links, the file
            # unzip may write in its place (fusefat) is no entry of the archive, and goes.
            ("UnZip of a link alone",
             lambda h, p: f'VnFile_UnZip(""; "{self.source("link-alone.zip")}"; "{h}")', {},
             "$$-4282" if no_links else "0", only({} if no_links else {"to-a": b"a.txt"})),
            # Images and movies.
            ("SetMetaData into a new file",
             lambda h, p: f'VnFile_SetMetaData("-SetImageURL"; "{h}:photo.jpg"; "{h}:out.jpg"; '
                          '"https://example.com/p")',
             {"photo.jpg": self.photo()}, "0", jpeg("out.jpg")),
            ("CreateThumbnail",
             lambda h, p: f'VnFile_CreateThumbnail("-size=8"; "{h}:photo.jpg"; "small.jpg")',
             {"photo.jpg": self.photo()}, "small.jpg", jpeg(None)),
            ("SetMetaData in place",
             lambda h, p: [f'VnFile_SetMetaData("-SetImageURL"; "{h}:photo.jpg"; ""; '
                           '"https://example.com/p")',
                           f'VnFile_GetMetaData("GetImageURL"; "{h}:photo.jpg")'],
             {"photo.jpg": self.photo()}, "0\nhttps://example.com/p", jpeg(None)),
            ("GetMetaData of an image",
             lambda h, p: f'VnFile_GetMetaData("-GetImageDescription"; "{h}:photo.jpg")',
             {"photo.jpg": self.photo()},
             self.local_answer(f'VnFile_GetMetaData("-GetImageDescription"; '
                               f'"{self.source("photo.jpg")}")'),
             same({"photo.jpg": self.photo()})),
            ("GetIcon", lambda h, p: f'VnFile_GetIcon("-size=32"; "{h}:a.txt"; "icon.png")', a,
             "icon.png", same(a)),
            ("GetCodeSignInfo", lambda h, p: f'VnFile_GetCodeSignInfo(""; "{h}:a.txt")', a,
             "Sign status: Not signed, no code signing information found.", same(a)),
            ("Movie structure and duration",
             lambda h, p: [f'VnFile_GetFileStructure("-GetMovieBoxes"; "{h}:film.mov")',
                           f'VnFile_GetMetaData("-GetMovieDuration"; "{h}:film.mov")'],
             {"film.mov": self.movie()},
             self.local_answer(f'VnFile_GetFileStructure("-GetMovieBoxes"; '
                               f'"{self.source("film.mov")}")') + "\n" +
             self.local_answer(f'VnFile_GetMetaData("-GetMovieDuration"; '
                               f'"{self.source("film.mov")}")'),
             same({"film.mov": self.movie()})),
            # A movie is written as zip writes an archive, its header last: fusefat refuses that,
            # and the call answers so with the movie as it was.
            ("SetMovieMetaData into a new file",
             lambda h, p: f'VnFile_SetMovieMetaData("-SetTitle"; "{h}:film.mov"; "{h}:out.mov"; '
                          '"New Title")', {"film.mov": self.movie()},
             "$$-54" if disk == "fat" else "0",
             same({"film.mov": self.movie()}) if disk == "fat" else
             lambda tree: (self.assertEqual(set(tree), {"film.mov", "out.mov"}),
                           self.assertEqual(tree["film.mov"][1], self.movie()),
                           self.assertEqual(movie_title(tree["out.mov"][1]), "New Title"))),
            ("SetMovieMetaData in place",
             lambda h, p: f'VnFile_SetMovieMetaData("-SetTitle"; "{h}:film.mov"; ""; "New Title")',
             {"film.mov": self.movie()}, "$$-54" if disk == "fat" else "0",
             same({"film.mov": self.movie()}) if disk == "fat" else
             lambda tree: (self.assertEqual(set(tree), {"film.mov"}),
                           self.assertEqual(movie_title(tree["film.mov"][1]), "New Title"))),
            # Dates: the created date read back in its parts, the last access as the disk has it.
            ("Last accessed dates",
             lambda h, p: [f'VnFile_GetDateLastAccessed(""; "{h}:a.txt")',
                           f'VnFile_GetTimeLastAccessed(""; "{h}:a.txt")',
                           f'VnFile_GetTimeStampLastAccessed(""; "{h}:a.txt")'],
             a, None,
             lambda tree: self.assertEqual(files_of(tree).get("a.txt"), b"alpha\n")),
            ("Created date in its parts",
             lambda h, p: [f'VnFile_SetTimestampCreated(""; "{h}:a.txt"; {STAMP})',
                           f'VnFile_GetDateCreated(""; "{h}:a.txt")',
                           f'VnFile_GetTimeCreated(""; "{h}:a.txt")'],
             a, "0\n1/2/2003\n4:05:06",
             lambda tree: self.assertEqual(files_of(tree).get("a.txt"), b"alpha\n")),
            # The size of the file as the disk keeps it (its blocks), which differs by disk.
            ("GetFileSize", lambda h, p: f'VnFile_GetFileSize(""; "{h}:a.txt")', a, None,
             same(a)),
            # New files take the default type and creator.
            ("SetDefaultType and SetDefaultCreator",
             lambda h, p: ['VnFile_SetDefaultType(""; "WXYZ" & Char(13))',
                           'VnFile_SetDefaultCreator(""; "ABCD")',
                           f'VnFile_CreateFile(""; "{h}:new.bin")',
                           f'VnFile_GetFileType(""; "{h}:new.bin")',
                           f'VnFile_GetFileCreator(""; "{h}:new.bin")'],
             {}, "0\n0\n0\nWXYZ\nABCD",
             lambda tree: (self.assertEqual(files_of(tree).get("new.bin"), b""),
                           self.assertEqual(set(tree) - {"new.bin"},
                                            {"._new.bin"} if no_attributes else set()))),
            # The desktop's opener is handed the file (Launch) or its folder (Reveal).
            ("Launch", lambda h, p: f'VnFile_Launch(""; "{h}:a.txt")', a, "0", same(a),
             {"TBX_DESKTOP_OPENER": self.opener, "OPENED": "$CASE/a.txt"}),
            ("Reveal", lambda h, p: f'VnFile_Reveal(""; "{h}:a.txt")', a, "0", same(a),
             {"TBX_DESKTOP_OPENER": self.opener, "OPENED": "$CASE"}),
            # Obsolete calls answer their fixed errors and touch nothing.
            ("Obsolete calls",
             lambda h, p: [f'VnFile_FileSpecToFullPath(""; "{h}:a.txt")',
                           f'VnFile_FullPathToFileSpec(""; "{h}:a.txt")',
                           f'VnFile_ReferenceToClip(""; "{h}:a.txt")'],
             a, "$$-4266\n$$-4266\n$$-4221", same(a)),
            # The e-mail plug-in's file functions: POSIX paths, answers that name them.
            ("Mailvane_Folder_Create", lambda h, p: f'Mailvane_Folder_Create("{p}/made")', {},
             lambda p: f"Created: {p}/made", only({"made": None})),
            ("Mailvane_Folder_Delete", lambda h, p: f'Mailvane_Folder_Delete("{p}/f"; 1)',
             {"f/a.txt": b"a\n", "k.txt": b"k\n"}, lambda p: f"Deleted: {p}/f",
             only({"k.txt": b"k\n"})),
            ("Mailvane_Folder_Rename", lambda h, p: f'Mailvane_Folder_Rename("{p}/f"; "g")',
             {"f/a.txt": b"a\n"}, lambda p: f"Renamed: {p}/f to: g",
             only({"g": None, "g/a.txt": b"a\n"})),
            ("Mailvane_Folder_Exists", lambda h, p: f'Mailvane_Folder_Exists("{p}/f")',
             {"f/a.txt": b"a\n"}, "1", only({"f": None, "f/a.txt": b"a\n"})),
            ("Mailvane_Folder_List", lambda h, p: f'Mailvane_Folder_List("{p}")',
             {"a.txt": b"a\n"}, None, same({"a.txt": b"a\n"})),
            ("Mailvane_File_Write a new file",
             lambda h, p: f'Mailvane_File_Write("new"; "{p}/x.txt")', {},
             lambda p: f"Wrote to file: {p}/x.txt", same({"x.txt": b"new"})),
            ("Mailvane_File_Write over a file that is there",
             lambda h, p: f'Mailvane_File_Write("new"; "{p}/x.txt"; "Overwrite")',
             {"x.txt": b"old\n"}, lambda p: f"Wrote to file: {p}/x.txt", same({"x.txt": b"new"})),
            ("Mailvane_File_Write -Backup over a file that is there",
             lambda h, p: f'Mailvane_File_Write("new"; "{p}/x.txt"; "Backup")',
             {"x.txt": b"old\n"}, lambda p: f"Wrote to file: {p}/x.txt",
             same({"x.txt": b"new", "x Backup.txt": b"old\n"})),
            ("Mailvane_File_Write Append onto a file that is there",
             lambda h, p: f'Mailvane_File_Write("more"; "{p}/a.txt"; "Append")', a,
             lambda p: f"Wrote to file: {p}/a.txt", same({"a.txt": b"alpha\nmore"})),
            ("Mailvane_File_Read", lambda h, p: f'Mailvane_File_Read("{p}/a.txt")', a, "alpha",
             same(a)),
            ("Mailvane_File_Exists and Size",
             lambda h, p: [f'Mailvane_File_Exists("{p}/a.txt")',
                           f'Mailvane_File_Size("{p}/a.txt")'],
             a, "1\n6", same(a)),
            ("Mailvane_File_Copy", lambda h, p: f'Mailvane_File_Copy("{p}/a.txt"; "{p}/b.txt")', a,
             lambda p: f"Copied: {p}/a.txt to: {p}/b.txt", same({**a, "b.txt": b"alpha\n"})),
            ("Mailvane_File_Move", lambda h, p: f'Mailvane_File_Move("{p}/a.txt"; "{p}/b.txt")', a,
             lambda p: f"Moved: {p}/a.txt to: {p}/b.txt", only({"b.txt": b"alpha\n"})),
            ("Mailvane_File_Rename", lambda h, p: f'Mailvane_File_Rename("{p}/a.txt"; "b.txt")', a,
             lambda p: f"Renamed: {p}/a.txt to: b.txt", only({"b.txt": b"alpha\n"})),
            ("Mailvane_File_Delete", lambda h, p: f'Mailvane_File_Delete("{p}/a.txt")',
             {**a, "k.txt": b"k\n"}, lambda p: f"Deleted: {p}/a.txt", only({"k.txt": b"k\n"})),
            ("Mailvane_File_Export", lambda h, p: f'Mailvane_File_Export("text"; "{p}"; "out.txt")',
             {}, lambda p: f"Exported file to: {p}", same({"out.txt": b"text"})),
            ("Mailvane_File_Timestamp", lambda h, p: f'Mailvane_File_Timestamp("{p}/a.txt")', a,
             None, same(a)),
            # Where the caller may set the date, the e-mail plug-in reads back exactly that.
            ("Mailvane_File_Timestamp of a date set",
             lambda h, p: [f'VnFile_SetTimestampModified(""; "{h}:a.txt"; {STAMP})',
                           f'Mailvane_File_Timestamp("{p}/a.txt")'][owned_times == 1:],
             a, None if owned_times == 1 else f"0\n{STAMP_TEXT}", same(a)),
            ("Mailvane_File_Import",
             lambda h, p: [f'Mailvane_File_Import("{p}/a.txt")',
                           f'Mailvane_File_Import("{p}/a.txt"; 1)',
                           f'Mailvane_File_Import("{p}/none.txt")'],
             a, lambda p: f"a.txt\nfilemac:/Macintosh HD{p}/a.txt\n"
                          "ERROR: File_Import: File does not exist.", same(a)),
        ]

    def local_answer(self, calculation):
        """What the calculation answers of the sources, on the local disk."""
        if calculation not in self.local_answers:
            # tabrix ends each answer with a line break of its own.
            self.local_answers[calculation] = self.tabrix(
                "--api-version", "57", "eval", calculation).stdout.removesuffix("\n")
        return self.local_answers[calculation]

    def movie(self):
        with open(os.path.join(self.sources, "film.mov"), "rb") as handle:
            return handle.read()

    def photo(self):
        with open(os.path.join(self.sources, "photo.jpg"), "rb") as handle:
            return handle.read()

    # The writers on a full disk and on a read-only disk: (key, calculation, files made first,
    # whether the call writes data beyond what a full disk holds). Each must answer an error and
    # leave the folder as it was.
    def writers(self):
        big_text = f'VnFile_GetContents(""; "{self.source("big.txt")}")'
        a = {"a.txt": b"alpha\n"}
        return [
            ("CopyFile", lambda h, p: f'VnFile_CopyFile(""; "{self.source("big.bin")}"; "{h}:c")',
             {}, True),
            ("CopyFile -UseCarbonCopy",
             lambda h, p: f'VnFile_CopyFile("-UseCarbonCopy"; "{self.source("big.bin")}"; '
                          f'"{h}:c")', {}, True),
            ("CopyFolder",
             lambda h, p: f'VnFile_CopyFolder(""; "{self.source("big folder")}"; "{h}:c")', {},
             True),
            ("CopyFolder -UseCarbonCopy",
             lambda h, p: f'VnFile_CopyFolder("-UseCarbonCopy"; "{self.source("big folder")}"; '
                          f'"{h}:c")', {}, True),
            ("SetContentsOfFile",
             lambda h, p: f'VnFile_SetContentsOfFile(""; "{h}:a.txt"; {big_text})', a, True),
            ("AppendToFile", lambda h, p: f'VnFile_AppendToFile(""; "{h}:a.txt"; {big_text})', a,
             True),
            ("ExportToFile", lambda h, p: f'VnFile_ExportToFile(""; {big_text}; "{h}:out.txt")',
             {}, True),
            ("Substitute into a new file",
             lambda h, p: f'VnFile_Substitute(""; "{self.source("big.txt")}"; "{h}:out.txt"; '
                          '"words"; "verses")', {}, True),
            ("CreateZip",
             lambda h, p: f'VnFile_CreateZip(""; "{self.source("big folder")}"; "{h}:out.zip")',
             {}, True),
            ("UnZip", lambda h, p: f'VnFile_UnZip(""; "{self.source("big.zip")}"; "{h}")', {},
             True),
            ("Mailvane_File_Write a new file",
             lambda h, p: f'Mailvane_File_Write({big_text}; "{p}/x.txt")', {}, True),
            ("Mailvane_File_Write over a file that is there",
             lambda h, p: f'Mailvane_File_Write({big_text}; "{p}/a.txt"; "Overwrite")', a, True),
            ("Mailvane_File_Copy",
             lambda h, p: f'Mailvane_File_Copy("{os.path.join(self.sources, "big.bin")}"; '
                          f'"{p}/c")', {}, True),
            ("CreateFolder", lambda h, p: f'VnFile_CreateFolder(""; "{h}:made")', {}, False),
            ("CreateFile", lambda h, p: f'VnFile_CreateFile(""; "{h}:new.txt")', {}, False),
            ("DeleteFile", lambda h, p: f'VnFile_DeleteFile(""; "{h}:a.txt")', a, False),
            ("DeleteFolder of a tree",
             lambda h, p: f'VnFile_DeleteFolder("-deleteAllSubFoldersAndAllContents noWarning"; '
                          f'"{h}:doomed")', {"doomed/sub/b.txt": b"b\n"}, False),
            ("MoveFile to a free name",
             lambda h, p: f'VnFile_MoveFile(""; "{h}:a.txt"; "{h}:moved.txt")', a, False),
            ("MoveFolder to a free name",
             lambda h, p: f'VnFile_MoveFolder(""; "{h}:f"; "{h}:g")', {"f/a.txt": b"a\n"}, False),
            ("ExchangeFiles",
             lambda h, p: f'VnFile_ExchangeFiles(""; "{h}:one.txt"; "{h}:two.txt")',
             {"one.txt": b"one\n", "two.txt": b"two\n"}, False),
            ("SetTimestampModified",
             lambda h, p: f'VnFile_SetTimestampModified(""; "{h}:a.txt"; {STAMP})', a, False),
            ("SetFileAttribute", lambda h, p: f'VnFile_SetFileAttribute("-lock"; "{h}:a.txt")', a,
             False),
            ("Mailvane_Folder_Create", lambda h, p: f'Mailvane_Folder_Create("{p}/made")', {},
             False),
            ("Mailvane_File_Delete", lambda h, p: f'Mailvane_File_Delete("{p}/a.txt")', a, False),
            ("Mailvane_File_Rename", lambda h, p: f'Mailvane_File_Rename("{p}/a.txt"; "b.txt")', a,
             False),
            ("Mailvane_File_Export",
             lambda h, p: f'Mailvane_File_Export({big_text}; "{p}"; "out.txt")', {}, True),
            ("Mailvane_File_Move", lambda h, p: f'Mailvane_File_Move("{p}/a.txt"; "{p}/b.txt")', a,
             False),
            ("Mailvane_Folder_Delete", lambda h, p: f'Mailvane_Folder_Delete("{p}/f"; 1)',
             {"f/a.txt": b"a\n"}, False),
            ("InsertContents", lambda h, p: f'VnFile_InsertContents(""; "{h}:a.txt"; ""; "X"; 2)',
             a, False),
            ("SetMetaData into a new file",
             lambda h, p: f'VnFile_SetMetaData("-SetImageURL"; "{h}:photo.jpg"; "{h}:out.jpg"; '
                          '"https://example.com/p")', {"photo.jpg": self.photo()}, False),
            ("SetMovieMetaData in place",
             lambda h, p: f'VnFile_SetMovieMetaData("-SetTitle"; "{h}:film.mov"; ""; "New Title")',
             {"film.mov": self.movie()}, False),
            ("SetTimestampCreated",
             lambda h, p: f'VnFile_SetTimestampCreated(""; "{h}:a.txt"; {STAMP})', a, False),
            ("SetFinderComment",
             lambda h, p: f'VnFile_SetFinderComment(""; "{h}:a.txt"; "minutes")', a, False),
            ("CreateAlias", lambda h, p: f'VnFile_CreateAlias(""; "{h}:a.txt"; "{h}:alias")', a,
             False),
        ]

    def run_on(self, disk, calls):
        why = disk_rig.why_no_disks(disk)
        if why:
            self.skipTest(why)
        home, temporary = self.env["HOME"], self.env["TMPDIR"]
        # The plug-ins' own first-run files (the e-mail plug-in's preferences and certificates)
        # are made before the run, by a first call of each on no disk.
        disk_rig.as_caller([harness.TABRIX, "--plugins", self.plugins, "eval",
                            'VnFile_Version("")', 'Mailvane_Folder_Exists("/")'], env=self.env)
        before = (snapshot(home), snapshot(temporary))
        found = disk_rig.run_calls(disk, self.scratch, harness.TABRIX, self.plugins, self.env,
                                   calls, timeout=1200)
        if "skip" in found:
            self.skipTest(found["skip"])
        self.assertEqual((snapshot(home), snapshot(temporary)), before,
                         "the calls left items in HOME or TMPDIR")
        self.assertEqual(found["after"], found["before"], "the calls left items on the disk")
        return found["calls"]

    def run_table(self, disk):
        self.disk_key = disk["key"]
        rows = self.rows()
        calls = []
        for number, (_, calculation, prepare, _, _, *environment) in enumerate(rows):
            case = disk_rig.case_folder(self.scratch, number)
            calls.append({"calculation": calculation(hfs(case), case), "prepare": prepare,
                          "env": environment[0] if environment else {}})
        found = self.run_on(disk, calls)
        for number, ((key, _, _, answer, check, *_), call) in enumerate(zip(rows, found)):
            case = disk_rig.case_folder(self.scratch, number)
            with self.subTest(call=key, disk=disk["name"]):
                def both():
                    expected = answer(case) if callable(answer) else answer
                    if expected is not None:
                        self.assertEqual(call["answer"], expected, call["errors"])
                    elif any(line.startswith(("$$-", "ERROR"))
                             for line in call["answer"].splitlines()):
                        self.fail(f"answered {call['answer']}: {call['errors']}")
                    check(call["tree"])
                both()

    def run_writers(self, disk, full):
        self.disk_key = disk["key"]
        rows = [row for row in self.writers() if row[3] or not full]
        calls = []
        for number, (_, calculation, prepare, _) in enumerate(rows):
            case = disk_rig.case_folder(self.scratch, number)
            calls.append({"calculation": calculation(hfs(case), case), "prepare": prepare})
        found = self.run_on(disk, calls)
        for (key, _, prepare, _), call in zip(rows, found):
            with self.subTest(call=key, disk=disk["name"]):
                if full and disk["key"] == "fat-full" and key in FUSEFAT_FULL_FAULTS:
                    self.skipTest(FUSEFAT_FULL_FAULTS[key])

                def kept():
                    answer = call["answer"]
                    if key.startswith("Mailvane_"):
                        self.assertFalse(answer.startswith(("Created", "Wrote", "Copied",
                                                            "Deleted", "Renamed")),
                                         f"answered {answer!r}")
                    elif full:
                        self.assertTrue(answer.startswith("$$-"), f"answered {answer!r}")
                    else:
                        # CreateAlias answers the error of the bookmark call as it comes:
                        # Foundation's own for a read-only volume.
                        self.assertEqual(answer, "$$642" if key == "CreateAlias" else "$$-44",
                                         call["errors"])
                    self.assertEqual(files_of(call["tree"]),
                                     {path: data for path, data in prepare.items()})
                kept()


    def run_lengthening_rewrites(self, disk, free_kb):
        """Each rewrite that lengthens a file of OLD_KB to about NEW_KB on a share with `free_kb`
        free beside it answers an error and leaves it byte for byte as it was, whichever write,
        sync or close the share reports its server's refusal at; one that fits answers 0. The
        caller's temporary folder is its own, as a user's is, so that the new contents are staged
        there and the file is rewritten in place."""
        private = os.path.join(self.scratch, "caller's temporary folder")
        os.mkdir(private, 0o700)
        os.chown(private, disk_rig.CALLER, disk_rig.CALLER)
        self.env["TMPDIR"] = private
        old = (b"grow " * (OLD_KB * 1024 // 5 + 1))[:OLD_KB * 1024]
        fitting = old + b"a few more words\n" * 100
        self.write_source("grown.txt", b"n" * NEW_KB * 1024)
        self.write_source("inserted.txt", b"i" * (NEW_KB - OLD_KB) * 1024)
        self.write_source("fitting.txt", fitting)
        grown, inserted = (f'VnFile_GetContents(""; "{self.source(name)}")'
                           for name in ("grown.txt", "inserted.txt"))
        rows = [
            ("SetContentsOfFile",
             lambda h, p: f'VnFile_SetContentsOfFile(""; "{h}:a.txt"; {grown})'),
            ("Substitute lengthening every word",
             lambda h, p: f'VnFile_Substitute(""; "{h}:a.txt"; ""; "grow"; "grow longer")'),
            ("InsertContents",
             lambda h, p: f'VnFile_InsertContents(""; "{h}:a.txt"; ""; {inserted}; 2)'),
            ("ExportToFile -OverwriteExisting",
             lambda h, p: f'VnFile_ExportToFile("-OverwriteExisting"; {grown}; "{h}:a.txt")'),
            ("Mailvane_File_Write Overwrite",
             lambda h, p: f'Mailvane_File_Write({grown}; "{p}/a.txt"; "Overwrite")'),
        ]
        fits = ("SetContentsOfFile that fits",
                lambda h, p: f'VnFile_SetContentsOfFile(""; "{h}:a.txt"; '
                             f'VnFile_GetContents(""; "{self.source("fitting.txt")}"))')
        calls = []
        for number, (_, calculation) in enumerate([*rows, fits]):
            case = disk_rig.case_folder(self.scratch, number)
            calls.append({"calculation": calculation(hfs(case), case), "prepare": {"a.txt": old}})
        found = self.run_on(disk_rig.full_disk(disk, free_kb, OLD_KB), calls)
        for (key, _), call in zip(rows, found):
            with self.subTest(call=key, disk=disk["name"], free_kb=free_kb):
                answer = call["answer"]
                if key.startswith("Mailvane_"):
                    self.assertFalse(answer.startswith("Wrote"), f"answered {answer!r}")
                else:
                    self.assertTrue(answer.startswith("$$-"), f"answered {answer!r}")
                left = {path: len(data) for path, data in files_of(call["tree"]).items()}
                self.assertTrue(files_of(call["tree"]) == {"a.txt": old},
                                f"{key} answered {answer!r} and left files of {left} bytes")
        with self.subTest(call=fits[0], disk=disk["name"], free_kb=free_kb):
            self.assertEqual(found[-1]["answer"], "0", found[-1]["errors"])
            self.assertTrue(files_of(found[-1]["tree"]) == {"a.txt": fitting})


# One test a kind of disk for the table, and for its writers full and read-only.
for _disk in TABLE_DISKS:
    _name = _disk["key"].replace("-", "_")
    setattr(EveryDiskTable, "test_every_function_on_" + _name,
            lambda self, disk=_disk: self.run_table(disk))
    setattr(EveryDiskTable, "test_writers_on_a_full_" + _name,
            lambda self, disk=_disk: self.run_writers(disk_rig.full_disk(disk), True))
    setattr(EveryDiskTable, "test_writers_on_a_read_only_" + _name,
            lambda self, disk=_disk: self.run_writers(disk_rig.read_only_disk(disk), False))

# Rewrites that lengthen a file on each kind of sshfs share with a few kilobytes free, and with
# nearly what the growth needs.
for _disk in (disk_rig.DISKS_BY_KEY[key] for key in SSHFS):
    for _free in (4, 48):
        _name = f"{_disk['key'].replace('-', '_')}_with_{_free}_kb_free"
        setattr(EveryDiskTable, "test_lengthening_rewrites_on_" + _name,
                lambda self, disk=_disk, free=_free: self.run_lengthening_rewrites(disk, free))


if __name__ == "__main__":
    unittest.main()
