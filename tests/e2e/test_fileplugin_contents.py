"""The default file, creator and type, VnFile_GetContents, VnFile_CreateFile, VnFile_CreateFolder,
the text writers, VnFile_ExportToFile, VnFile_InsertContents and VnFile_Substitute with their
steps through tabrix: scripts over a scratch tree with every function and step, their files
checked byte for byte and with getfattr; and the FIFOs, devices and sockets that the readers of
files refuse."""

import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402

FINDER_INFO = "user.com.apple.FinderInfo"


def type_and_creator(path):
    """Bytes 0 to 7 of the Finder information as getfattr shows them, or None."""
    result = subprocess.run(["getfattr", "--absolute-names", "-n", FINDER_INFO, "-e", "hex", path],
                            capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.startswith(FINDER_INFO + "=0x"):
            return line.split("=0x", 1)[1][:16]
    return None


class FilepluginContentsTest(harness.FilePluginTestCase):

    def setUp(self):
        super().setUp()
        self.use_plugin_copy()

    def run_script(self, lines):
        script = os.path.join(self.scratch, "script.txt")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        result = subprocess.run([harness.TABRIX, "--plugins", self.plugins, "--api-version", "57",
                                 "run", script], env=self.env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        # tabrix prints a carriage return of a text as a line end.
        return result.stdout.decode("utf-8").split("\n")

    def read(self, *names):
        with open(self.path(*names), "rb") as handle:
            return handle.read()

    def test_a_script_runs_every_function_and_step(self):
        twelve = self.path("twelve.txt")
        with open(twelve, "wb") as handle:
            handle.write(b"0123456789AB")
        with open(self.path("lines.txt"), "wb") as handle:
            handle.write(b"a\r\nb\nc")
        default = self.path("made", "default.txt")
        lines = [
            f'VnFile_CreateFolder(""; "{hfs(self.path("made", "deeper"))}:")',
            f'Perform "Create Folder" (""; "{hfs(self.path("by step"))}")',
            f'VnFile_CreateFolder(""; "$$-43")',
            f'VnFile_CreateFile(""; "{hfs(default)}")',
            f'VnFile_CreateFile("-CreateFolders -NoCreator"; "{hfs(self.path("x", "y", "n.txt"))}")',
            f'VnFile_CreateFile(""; "{hfs(default)}")',
            f'Perform "Create File" (""; "{hfs(self.path("by step", "plain.txt"))}")',
            'VnFile_SetDefaultType(""; "Text files¶*.txt;*.text")',
            'VnFile_SetDefaultCreator(""; "ab")',
            'VnFile_SetDefaultCreator(""; "ABCDE")',
            'VnFile_SetDefaultType(""; "TEXT")',
            f'VnFile_CreateFile(""; "{hfs(self.path("abcd.txt"))}")',
            f'VnFile_SetDefaultFileSpec(""; "{hfs(default)}")',
            'VnFile_SetContents(""; "first¶")',
            'VnFile_AppendContents("-CRtoCRLF"; "second¶")',
            f'VnFile_SetContentsOfFile("-Encoding=BytesOnly"; "{hfs(self.path("abcd.txt"))}"; '
            '"é€")',
            f'VnFile_AppendToFile("-Encoding=ascii_mac"; "{hfs(self.path("abcd.txt"))}"; "é中")',
            f'Perform "Set Contents of File" (""; "{hfs(self.path("by step", "plain.txt"))}"; '
            '"é¶"; 1; 1)',
            f'Perform "Append to File" (""; "{hfs(self.path("by step", "plain.txt"))}"; "é"; 0; 0)',
            f'VnFile_SetContentsOfFile(""; "{hfs(self.path("missing.txt"))}"; "x")',
            f'VnFile_GetContents(""; "{hfs(twelve)}"; 10; 5)',
            f'VnFile_GetContents(""; "{hfs(twelve)}"; 12)',
            f'VnFile_GetContents("-ConvertToTbsLinebreaks"; "{hfs(self.path("lines.txt"))}")',
            f'VnFile_GetContents("-Encoding=utf8 -ConvertToTbsLinebreaks"; "{hfs(default)}")',
            f'VnFile_GetContents(""; "{hfs(self.path("missing.txt"))}")',
            'VnFile_Version("-RegisterExportToFileFunction")',
            f'VnFile_ExportToFile(""; "é€"; "{hfs(self.path("export.txt"))}")',
            f'VnFile_ExportToFile(""; "again"; "{hfs(self.path("export.txt"))}")',
            f'VnFile_ExportToFile("-OverwriteExisting"; "again"; "{hfs(self.path("made"))}")',
        ]
        output = self.run_script(lines)
        expected = [
            "0", "0", "error 0", "$$-43", "0", "0", "$$-48", "0", "error 0",
            "0", "0", "0", "$$-4269", "0", "0",
            "0", "0", "0", "0", "0", "error 0", "0", "error 0", "$$-43",
            "AB", "", "a", "b", "c", "first", "second", "", "$$-43",
        ]
        self.assertEqual(output[:len(expected)], expected)
        self.assertEqual(output[len(expected) + 1:], ["0", "$$-48", "$$-1302", ""])
        self.assertTrue(os.path.isdir(self.path("made", "deeper")))
        self.assertTrue(os.path.isdir(self.path("by step")))
        self.assertEqual(type_and_creator(self.path("x", "y", "n.txt")), "5445585400000000")
        self.assertIsNone(type_and_creator(self.path("by step", "plain.txt")))
        # The type list "Text files..." set 'Text'; "TEXT" alone was refused and kept it.
        self.assertEqual(type_and_creator(self.path("abcd.txt")), "5465787441424344")
        self.assertEqual(self.read("made", "default.txt"), b"first\rsecond\r\n")
        self.assertEqual(self.read("abcd.txt"), b"\xe9\x8e*")
        self.assertEqual(self.read("by step", "plain.txt"), b"\xc3\xa9\r\n\x8e")
        self.assertEqual(self.read("export.txt"), "é€".encode("utf-8"))
        self.assertFalse(os.path.exists(self.path("missing.txt")))

    def test_inserting_and_substituting_in_place_on_old_and_new_systems(self):
        for version in ("10.15", "10.12"):
            self.env["TBX_SYSTEM_VERSION"] = version
            name = "text " + version + ".txt"
            path = self.path(name)
            with open(path, "wb") as handle:
                handle.write(b"ABCDEF one two one")
            os.setxattr(path, FINDER_INFO, b"TEXTttxt" + bytes(24))
            os.setxattr(path, "user.com.apple.ResourceFork", b"fork")
            os.chmod(path, 0o640)
            # The original stays open, so that its inode cannot be freed and handed to one of the
            # files written in its place.
            original = os.open(path, os.O_RDONLY)
            self.addCleanup(os.close, original)
            inode = os.fstat(original).st_ino
            lines = [
                f'VnFile_InsertContents(""; "{hfs(path)}"; ""; "XY"; 3)',
                f'Perform "Insert in File" (""; "{hfs(path)}"; "{hfs(path)}"; "¶"; 0; 1; 1)',
                f'VnFile_Substitute("IgnoreCase"; "{hfs(path)}"; ""; "ONE"; "1")',
                f'Perform "Substitute in File" (""; "{hfs(path)}"; '
                f'"{hfs(self.path("copy " + name))}"; "two"; "2"; 0; 1)',
                f'VnFile_Substitute(""; "{hfs(path)}"; ""; ""; "x")',
            ]
            output = self.run_script(lines)
            self.assertEqual(output, ["0", "0", "error 0", "0", "0", "error 0", "$$-50", ""],
                             version)
            self.assertEqual(self.read(name), b"\r\nABCXYDEF 1 two 1")
            self.assertEqual(self.read("copy " + name), b"\r\nABCXYDEF 1 2 1")
            self.assertEqual(type_and_creator(path), "5445585474747874")
            self.assertEqual(os.getxattr(path, "user.com.apple.ResourceFork"), b"fork")
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)
            # Whatever the system, the new contents take the file's place in one step: the path
            # names a new inode.
            self.assertNotEqual(os.stat(path).st_ino, inode)
            leftovers = [entry for folder in (self.folder, self.env["TMPDIR"])
                         for entry in os.listdir(folder)
                         if entry.startswith(("_VARNELTMP", ".TemporaryItems"))]
            self.assertEqual(leftovers, [])

    def test_fifos_devices_and_sockets_are_refused_at_once(self):
        # A FIFO without a writer once held a reader for ever, and /dev/zero filled the memory:
        # the hash, the contents, the metadata and the thumbnail refuse them at once. (run_script's
        # time limit ends a call that waits.)
        os.mkfifo(self.path("photo.jpg"))
        os.mkfifo(self.path("clip.mov"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(self.path("socket.png"))
        specials = [self.path("photo.jpg"), self.path("clip.mov"), self.path("socket.png"),
                    "/dev/zero"]
        calls = [
            ('VnFile_GetFileHash("-MD5"; "{}")', "$$-23"),
            ('VnFile_GetContents(""; "{}")', "$$-23"),
            ('VnFile_GetMetaData("-GetImageDescription"; "{}")', "$$-23"),
            ('VnFile_GetMetaData("GetExif GetXMP"; "{}")', "$$-23"),
            ('VnFile_GetMetaData("-GetMovieDescription"; "{}")', "$$-23"),
            ('VnFile_GetMetaData("-GetPDFDescription"; "{}")', "$$-23"),
            # A thumbnail's item that is no file answers as a folder does.
            ('VnFile_CreateThumbnail(""; "{}")', "$$-43"),
            ('VnFile_CreateThumbnail("-GetFullSizeRawThumbnail"; "{}")', "$$-43"),
        ]
        output = self.run_script([call.format(hfs(special)) for special in specials
                                  for call, _ in calls])
        self.assertEqual(output[:-1], [answer for _ in specials for _, answer in calls])


if __name__ == "__main__":
    unittest.main()
