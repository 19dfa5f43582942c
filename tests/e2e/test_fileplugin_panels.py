"""The file and folder panels through tabrix: a script of every panel function and step answered by
--ui-script, a PNG of each panel from --ui-snapshots, and every one refused on a host without a user
interface."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import hfs  # noqa: E402


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class PanelsTest(harness.SandboxedTestCase):
    def setUp(self):
        super().setUp()
        self.env["TBX_ROOT_VOLUME_NAME"] = "Macintosh HD"
        self.work = os.path.realpath(os.path.join(self.scratch, "work"))
        os.makedirs(os.path.join(self.work, "Folder é"))
        self.files = {}
        for name, data in (("a.txt", b"one\r\ntwo\n"), ("b.txt", b"caf\x8e"),
                           ("c.txt", "café\n".encode())):
            self.files[name] = os.path.join(self.work, name)
            with open(self.files[name], "wb") as handle:
                handle.write(data)

    def write(self, name, lines):
        path = os.path.join(self.scratch, name)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        return path

    def test_script_of_every_function_and_step(self):
        work, a, b, c = self.work, self.files["a.txt"], self.files["b.txt"], self.files["c.txt"]
        folder = os.path.join(work, "Folder é")
        actions = [
            f'"Open" choose-files {quoted(a)} {quoted(b)}',
            '"Open" cancel',
            f'"Choose a Folder" choose-files {quoted(folder)}',
            f'"Save" browse {quoted(folder)}',
            '"Save" choose-files "new.txt"',
            f'"Open" choose-files {quoted(a)}',
            f'"Open" choose-files {quoted(b)}',
            f'"Choose a Folder" choose-files {quoted(work)}',
            '"Save" cancel',
            f'"Open" choose-files {quoted(c)}',
        ]
        lines = [
            f'VnFile_SelectFileDialog("-AllowMultipleFiles"; "Two files"; "{hfs(work)}")',
            f'Perform "Show Select File Dialog" (""; ""; "{hfs(work)}"; 0; 1; 0; 0)',
            f'VnFile_SelectFolderDialog(""; "A folder"; "{hfs(work)}")',
            f'VnFile_SaveFileDialog(""; ""; "Report.txt"; "{hfs(work)}")',
            f'VnFile_ContentsDialog("-ConvertToTbsLinebreaks"; "Contents"; "{hfs(work)}")',
            'VnFile_ContentsDialog("")',
            f'Perform "Show Select Folder Dialog" (""; ""; "{hfs(work)}")',
            'Perform "Show Save File Dialog" (""; ""; "x.txt"; "")',
            'Perform "Get File Contents with Dialog" (""; ""; ""; 1; 1)',
        ]
        script = self.write("script.txt", lines)
        shots = os.path.join(self.scratch, "shots")
        result = self.tabrix("--api-version", "57", "--ui-script", self.write("ui.txt", actions),
                             "--ui-snapshots", shots, "run", script)
        # tabrix prints the host's CR line ends as LF.
        output = result.stdout.split("\n")
        self.assertEqual(output, [
            hfs(a), hfs(b),
            "$$-1", "error 0",
            hfs(folder) + ":",
            hfs(os.path.join(folder, "new.txt")),
            "one", "two", "",
            "caf\u00e9",
            hfs(work) + ":", "error 0",
            "$$-1", "error 0",
            "caf\u00e9", "", "error 0",
            ""])
        self.assertEqual(result.stderr, "")
        pictures = sorted(os.listdir(shots))
        self.assertEqual(len(pictures), 9)
        self.assertEqual(sorted({name[4:] for name in pictures}),
                         ["Choose_a_Folder.png", "Open.png", "Save.png"])
        for picture in pictures:
            subprocess.run(["pngcheck", "-q", os.path.join(shots, picture)], check=True,
                           capture_output=True)

    def test_a_refused_choice_is_reported_and_cancels(self):
        actions = [f'"Choose a Folder" choose-files {quoted(self.files["a.txt"])}']
        lines = ['VnFile_SelectFolderDialog(""; "")']
        result = self.tabrix("--api-version", "57", "--ui-script",
                             self.write("ui.txt", actions), "run", self.write("s.txt", lines))
        self.assertEqual(result.stdout, "$$-1\n")
        self.assertIn("the action", result.stderr)
        self.assertIn("does not let", result.stderr)

    def test_a_host_without_user_interface_refuses_every_panel(self):
        lines = ['VnFile_SelectFileDialog(""; "")', 'VnFile_SelectFolderDialog(""; "")',
                 'VnFile_SaveFileDialog(""; "")', 'VnFile_ContentsDialog("")',
                 'Perform "Show Select File Dialog" (""; ""; ""; 0; 1; 0; 0)',
                 'Perform "Show Select Folder Dialog" (""; ""; "")',
                 'Perform "Show Save File Dialog" (""; ""; ""; "")',
                 'Perform "Get File Contents with Dialog" (""; ""; ""; 1; 1)']
        shots = os.path.join(self.scratch, "shots")
        result = self.tabrix("--api-version", "57", "--product", "3", "--ui-snapshots", shots,
                             "run", self.write("s.txt", lines))
        self.assertEqual(result.stdout.split("\n"),
                         ["$$-4251"] * 4 + ["$$-4251", "error 0"] * 4 + [""])
        self.assertFalse(os.path.exists(shots) and os.listdir(shots))


if __name__ == "__main__":
    unittest.main()
